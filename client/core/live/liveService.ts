import { apiRequest } from '../api/client';
import { asObject, isObject, toNumberOr } from '../json';
import type { PageResult } from '../catalog/title';
import { formEncode } from '../query';

export interface LiveCategory {
  id: string;
  slug: string;
  /** The Persian display name when the table knows the category, else the service's name. */
  name: string;
}

export interface LiveStream {
  id: string;
  quality: string | null;
  label: string | null;
  isPrimary: boolean;
}

export interface LiveChannel {
  id: string;
  slug: string;
  name: string;
  logoUrl: string | null;
  countryCode: string | null;
  isFeatured: boolean;
  categories: LiveCategory[];
  streams: LiveStream[];
}

export interface LiveChannelsQuery {
  category?: string;
  search?: string;
  page?: number;
}

export const LIVE_CHANNELS_PER_PAGE = 48;

export const LIVE_MESSAGES = {
  invalidAnswer: 'پاسخ تلویزیون معتبر نیست.',
  invalidCategoriesOrStreams: 'دستهبندی یا پخشهای شبکه معتبر نیست.',
  invalidField: (field: string) => `فیلد ${field} شبکه معتبر نیست.`,
} as const;

export const LIVE_CATEGORY_NAMES: ReadonlyMap<string, string> = new Map([
  ['animation', 'انیمیشن'],
  ['auto', 'خودرو'],
  ['business', 'اقتصاد'],
  ['classic', 'کلاسیک'],
  ['comedy', 'کمدی'],
  ['cooking', 'آشپزی'],
  ['culture', 'فرهنگ'],
  ['documentary', 'مستند'],
  ['education', 'آموزشی'],
  ['entertainment', 'سرگرمی'],
  ['family', 'خانواده'],
  ['general', 'عمومی'],
  ['interactive', 'تعاملی'],
  ['kids', 'کودک'],
  ['children', 'کودک'],
  ['travel', 'گردشگری'],
  ['legislative', 'مجلس'],
  ['lifestyle', 'سبک زندگی'],
  ['movies', 'فیلم'],
  ['movie', 'فیلم'],
  ['music', 'موسیقی'],
  ['news', 'اخبار'],
  ['outdoor', 'فضای باز'],
  ['public', 'سراسری'],
  ['relax', 'آرامش'],
  ['religious', 'مذهبی'],
  ['science', 'علمی'],
  ['series', 'سریال'],
  ['shop', 'خرید'],
  ['sports', 'ورزشی'],
  ['sport', 'ورزشی'],
  ['weather', 'هواشناسی'],
]);

/** Lower case, every run of underscores and white space turned into one "-". */
export function liveCategoryKey(text: string): string {
  return text.toLowerCase().replace(/[_\s]+/g, '-');
}

const optionalText = (value: unknown): string | null => (typeof value === 'string' ? value : null);

function requireText(object: Record<string, unknown>, member: string, field = member): string {
  const value = object[member];
  if (typeof value !== 'string') throw new Error(LIVE_MESSAGES.invalidField(field));
  return value;
}

export function mapLiveCategory(value: unknown): LiveCategory {
  if (!isObject(value)) throw new Error(LIVE_MESSAGES.invalidAnswer);
  const slug = requireText(value, 'slug');
  const name = requireText(value, 'name');
  const id = requireText(value, 'id');
  const displayName =
    LIVE_CATEGORY_NAMES.get(liveCategoryKey(slug)) ??
    LIVE_CATEGORY_NAMES.get(liveCategoryKey(name)) ??
    name;
  return { id, slug, name: displayName };
}

function mapLiveStream(value: unknown): LiveStream {
  if (!isObject(value)) throw new Error(LIVE_MESSAGES.invalidAnswer);
  return {
    id: requireText(value, 'id', 'stream.id'),
    quality: optionalText(value.quality),
    label: optionalText(value.label),
    isPrimary: value.is_primary === true,
  };
}

export function mapLiveChannel(value: unknown): LiveChannel {
  if (!isObject(value)) throw new Error(LIVE_MESSAGES.invalidAnswer);
  if (!Array.isArray(value.categories) || !Array.isArray(value.streams)) {
    throw new Error(LIVE_MESSAGES.invalidCategoriesOrStreams);
  }
  const id = requireText(value, 'id');
  const slug = requireText(value, 'slug');
  const name = requireText(value, 'name');
  return {
    id,
    slug,
    name,
    logoUrl: optionalText(value.logo_url),
    countryCode: optionalText(value.country_code),
    isFeatured: value.is_featured === true,
    categories: value.categories.map(mapLiveCategory),
    streams: value.streams.map(mapLiveStream),
  };
}

export async function getLiveChannels(
  query: LiveChannelsQuery = {},
): Promise<PageResult<LiveChannel>> {
  const requestedPage = query.page ?? 1;
  const search = formEncode([
    ['page', requestedPage],
    ['per_page', LIVE_CHANNELS_PER_PAGE],
    ['category', query.category],
    ['q', query.search],
  ]);
  const { data, meta: rawMeta } = await apiRequest(`live-channels?${search}`);
  if (!Array.isArray(data)) throw new Error(LIVE_MESSAGES.invalidAnswer);
  // Paging sits directly in meta here, each member with its default when meta or the
  // member is missing; "has more" follows the page numbers only.
  const meta = asObject(rawMeta);
  const currentPage = toNumberOr(meta.current_page, requestedPage);
  const lastPage = toNumberOr(meta.last_page, currentPage);
  return {
    items: data.map(mapLiveChannel),
    pagination: {
      currentPage,
      perPage: LIVE_CHANNELS_PER_PAGE,
      lastPage,
      total: toNumberOr(meta.total, 0),
      hasMore: currentPage < lastPage,
    },
  };
}

export async function getLiveCategories(): Promise<LiveCategory[]> {
  const { data } = await apiRequest('live-channels/categories');
  if (!Array.isArray(data)) throw new Error(LIVE_MESSAGES.invalidAnswer);
  return data.map(mapLiveCategory);
}

export async function getLiveChannel(slug: string): Promise<LiveChannel> {
  const { data } = await apiRequest(`live-channels/${encodeURIComponent(slug)}`);
  return mapLiveChannel(data);
}

// Rules of the live television list: texts, query keys, paging, the category icons,
// the footer line of a card and what the list shows when it has no channels.
import type { LiveChannel, LiveChannelsQuery, PageResult } from '../../core';
import {
  AirplaneIcon,
  AtomIcon,
  BabyIcon,
  BookOpenIcon,
  BriefcaseIcon,
  CarIcon,
  CloudSunIcon,
  CookingPotIcon,
  FilmSlateIcon,
  GameControllerIcon,
  GlobeIcon,
  HeartIcon,
  HouseIcon,
  MusicNotesIcon,
  NewspaperIcon,
  ShoppingBagIcon,
  SoccerBallIcon,
  SparkleIcon,
  TelevisionSimpleIcon,
  UsersThreeIcon,
} from './icons';
import type { Icon } from './icons';
import { endInReach } from '../../ui/grid/gridMetrics';

export const LIVE_LIST_TEXTS = {
  heading: 'تلویزیون',
  searchPlaceholder: 'جستوجوی شبکه…',
  searchLabel: 'جستوجوی شبکه تلویزیونی',
  clearSearchLabel: 'پاک کردن جستوجوی شبکه',
  allChip: 'همه',
  loading: 'در حال دریافت شبکهها…',
  loadingMore: 'در حال دریافت بیشتر…',
  noMatch: 'شبکهای با این نام پیدا نشد.',
  noChannels: 'شبکه فعالی پیدا نشد.',
  liveBadge: 'زنده',
  noCategories: 'شبکه تلویزیونی',
} as const;

export const chipLabel = (name: string) => `دستهبندی ${name}`;
export const cardLabel = (name: string) => `پخش زنده ${name}`;

/** Typing waits this long after the last keystroke before the list asks again. */
export const SEARCH_DEBOUNCE_MS = 350;

export const liveListKeys = {
  categories: ['live-tv-categories'] as const,
  channels: (category: string | undefined, search: string) =>
    ['live-channels', category, search] as const,
};

/** The box's text as the list searches for it. */
export function effectiveSearch(boxText: string): string {
  return boxText.trim();
}

/** One page request: the category and the search text go only when they are not empty. */
export function channelsRequest(
  category: string | undefined,
  search: string,
  page: number,
): LiveChannelsQuery {
  return {
    page,
    ...(category ? { category } : {}),
    ...(search ? { search } : {}),
  };
}

/** The page after the last one fetched, while the service says there are more. */
export function nextPageParam(last: PageResult<LiveChannel>): number | undefined {
  return last.pagination.hasMore ? last.pagination.currentPage + 1 : undefined;
}

export interface EndApproach {
  /** Distance from the bottom of the visible area to the end of the list. */
  distanceToEnd: number;
  viewHeight: number;
  hasNextPage: boolean;
  fetchingNextPage: boolean;
}

export function shouldFetchNextPage(state: EndApproach): boolean {
  return (
    state.hasNextPage &&
    !state.fetchingNextPage &&
    endInReach(state.distanceToEnd, state.viewHeight)
  );
}

const CATEGORY_ICONS: ReadonlyMap<string, Icon> = new Map([
  ['animation', SparkleIcon],
  ['auto', CarIcon],
  ['business', BriefcaseIcon],
  ['classic', FilmSlateIcon],
  ['comedy', SparkleIcon],
  ['cooking', CookingPotIcon],
  ['culture', BookOpenIcon],
  ['documentary', GlobeIcon],
  ['education', BookOpenIcon],
  ['entertainment', GameControllerIcon],
  ['family', UsersThreeIcon],
  ['general', TelevisionSimpleIcon],
  ['interactive', GameControllerIcon],
  ['kids', BabyIcon],
  ['legislative', BriefcaseIcon],
  ['lifestyle', HeartIcon],
  ['movies', FilmSlateIcon],
  ['music', MusicNotesIcon],
  ['news', NewspaperIcon],
  ['outdoor', GlobeIcon],
  ['public', HouseIcon],
  ['relax', HeartIcon],
  ['religious', SparkleIcon],
  ['science', AtomIcon],
  ['series', FilmSlateIcon],
  ['shop', ShoppingBagIcon],
  ['sports', SoccerBallIcon],
  ['travel', AirplaneIcon],
  ['weather', CloudSunIcon],
]);

/** The icon of a category chip, by the slug exactly as sent; null is the "all" chip. */
export function categoryIcon(slug: string | null): Icon {
  return (slug === null ? undefined : CATEGORY_ICONS.get(slug)) ?? TelevisionSimpleIcon;
}

/** The card's footer: its category names, or the plain word for a channel without any. */
export function channelFooter(channel: Pick<LiveChannel, 'categories'>): string {
  if (channel.categories.length === 0) return LIVE_LIST_TEXTS.noCategories;
  return channel.categories.map((category) => category.name).join(' · ');
}

export type ListBody =
  | { kind: 'grid' }
  | { kind: 'loading' }
  | { kind: 'error'; message: string }
  | { kind: 'empty'; line: string };

export interface ListState {
  channelCount: number;
  /** The first page has not arrived yet. */
  pending: boolean;
  /** The latest fetch failed after its retries. */
  failed: boolean;
  errorMessage: string;
  search: string;
}

/**
 * What sits under the header. Channels already shown win: a failed later page is
 * silent. Without channels the first page's fetch, then a failure, then the line.
 */
export function listBody(state: ListState): ListBody {
  if (state.channelCount > 0) return { kind: 'grid' };
  if (state.pending) return { kind: 'loading' };
  if (state.failed) return { kind: 'error', message: state.errorMessage };
  return {
    kind: 'empty',
    line: state.search !== '' ? LIVE_LIST_TEXTS.noMatch : LIVE_LIST_TEXTS.noChannels,
  };
}

import { apiRequest } from '../api/client';
import { hasOwn, isNumber, isObject, listOf } from '../json';
import type { JsonObject } from '../json';
import { serializeCatalogQuery } from './catalogQuery';
import type { CatalogQuery } from './catalogQuery';
import { mapPagination, mapTitle } from './title';
import type { PageResult, Title } from './title';

export interface FilterOptions {
  /** Entries with a text slug and name, passed on as the service sent them. */
  genres: (JsonObject & { slug: string; name: string })[];
  countries: string[];
  ageRatings: string[];
  yearMin: number;
  yearMax: number;
}

export interface Slide {
  bannerUrl: string | null;
  title: Title;
}

export type CategoryKind = 'collection' | 'genre';

export interface Category {
  key: string;
  title: string;
  defaultTitle: string;
  kind: CategoryKind;
  /** A catalogue address whose query string describes the category's filters. */
  url: string;
  imageUrl: string | null;
  itemsCount: number;
}

/** Collections are taken as the service sends them. */
export interface CollectionItem {
  id: string;
  title: string;
  type: string;
  slug: string;
  posterUrl: string | null;
  note: string | null;
}

export interface Collection {
  id: string;
  name: string;
  kind: string;
  itemsCount: number;
  items: CollectionItem[];
}

export const CATALOG_MESSAGES = {
  filterOptionsInvalid: 'گزینههای فیلتر جستوجو معتبر نیستند.',
  categoriesInvalid: 'پاسخ دستهبندیها معتبر نیست.',
  categoryInvalid: 'دستهبندی معتبر نیست.',
  categoryShapeInvalid: 'ساختار دستهبندی معتبر نیست.',
  catalogInvalid: 'پاسخ فهرست عنوانها معتبر نیست.',
  slidesInvalid: 'اسلایدهای صفحه اصلی معتبر نیستند.',
  collectionsInvalid: 'فهرست مجموعهها معتبر نیست.',
  collectionInvalid: 'اطلاعات مجموعه معتبر نیست.',
  favoritesInvalid: 'فهرست علاقهمندیها معتبر نیست.',
  favoriteStateInvalid: 'وضعیت علاقهمندی معتبر نیست.',
} as const;

const isText = (value: unknown): value is string => typeof value === 'string';

function fail(message: string): never {
  throw new Error(message);
}

export async function getCatalog(query: CatalogQuery = {}): Promise<PageResult<Title>> {
  const { data, meta } = await apiRequest(`movies?${serializeCatalogQuery(query)}`);
  // An answer without a meta object is not a catalogue page; inside it, each paging
  // member that is missing or mistyped takes its default.
  if (!isObject(meta)) fail(CATALOG_MESSAGES.catalogInvalid);
  return { items: listOf(data).map(mapTitle), pagination: mapPagination(meta.pagination) };
}

export async function getCatalogFilterOptions(): Promise<FilterOptions> {
  const { data } = await apiRequest('movies/filter-options');
  if (
    !isObject(data) ||
    !Array.isArray(data.genres) ||
    !Array.isArray(data.countries) ||
    !Array.isArray(data.age_ratings) ||
    !isNumber(data.year_min) ||
    !isNumber(data.year_max)
  ) {
    fail(CATALOG_MESSAGES.filterOptionsInvalid);
  }
  return {
    genres: data.genres.filter(
      (genre): genre is JsonObject & { slug: string; name: string } =>
        isObject(genre) && isText(genre.slug) && isText(genre.name),
    ),
    countries: data.countries.filter(isText),
    ageRatings: data.age_ratings.filter(isText),
    yearMin: data.year_min,
    yearMax: data.year_max,
  };
}

export async function getTitle(slug: string): Promise<Title> {
  const { data } = await apiRequest(`movies/${encodeURIComponent(slug)}`, { cache: 'no-store' });
  return mapTitle(data);
}

export async function getSlides(): Promise<Slide[]> {
  const { data } = await apiRequest('homepage-slides');
  if (!Array.isArray(data)) fail(CATALOG_MESSAGES.slidesInvalid);
  return data.map((entry) => {
    if (!isObject(entry)) fail(CATALOG_MESSAGES.slidesInvalid);
    return {
      bannerUrl: isText(entry.banner_url) ? entry.banner_url : null,
      title: mapTitle(entry.movie),
    };
  });
}

function mapCategory(value: unknown): Category {
  if (!isObject(value)) fail(CATALOG_MESSAGES.categoryInvalid);
  const { key, title, default_title, kind, url, image_url, items_count } = value;
  if (
    !isText(key) ||
    !isText(title) ||
    !isText(default_title) ||
    (kind !== 'collection' && kind !== 'genre') ||
    !isText(url) ||
    !hasOwn(value, 'image_url') ||
    (image_url !== null && !isText(image_url)) ||
    !isNumber(items_count)
  ) {
    fail(CATALOG_MESSAGES.categoryShapeInvalid);
  }
  return {
    key,
    title,
    defaultTitle: default_title,
    kind,
    url,
    imageUrl: image_url,
    itemsCount: items_count,
  };
}

export async function getCategories(): Promise<Category[]> {
  const { data } = await apiRequest('categories');
  if (!Array.isArray(data)) fail(CATALOG_MESSAGES.categoriesInvalid);
  return data.map(mapCategory);
}

function mapCollectionItem(value: unknown): CollectionItem {
  if (!isObject(value)) fail(CATALOG_MESSAGES.collectionInvalid);
  return {
    id: value.id as string,
    title: value.title as string,
    type: value.type as string,
    slug: value.slug as string,
    posterUrl: (value.poster_url ?? null) as string | null,
    note: (value.note ?? null) as string | null,
  };
}

function mapCollection(value: unknown): Collection {
  if (!isObject(value)) fail(CATALOG_MESSAGES.collectionInvalid);
  const items = value.items ?? [];
  if (!Array.isArray(items)) fail(CATALOG_MESSAGES.collectionInvalid);
  return {
    id: value.id as string,
    name: value.name as string,
    kind: value.kind as string,
    itemsCount: value.items_count as number,
    items: items.map(mapCollectionItem),
  };
}

export async function getCollections(): Promise<Collection[]> {
  const { data } = await apiRequest('collections', { authenticated: true });
  if (!Array.isArray(data)) fail(CATALOG_MESSAGES.collectionsInvalid);
  return data.map(mapCollection);
}

export async function getCollection(id: string): Promise<Collection> {
  const { data } = await apiRequest(`collections/${encodeURIComponent(id)}`, {
    authenticated: true,
  });
  return mapCollection(data);
}

export async function getFavorites(): Promise<Title[]> {
  const { data } = await apiRequest('favorites', { authenticated: true });
  if (!Array.isArray(data)) fail(CATALOG_MESSAGES.favoritesInvalid);
  return data.map((entry) => {
    if (!isObject(entry)) fail(CATALOG_MESSAGES.favoritesInvalid);
    return mapTitle(entry);
  });
}

function favoriteState(data: unknown): boolean {
  if (!isObject(data) || typeof data.is_favorite !== 'boolean') {
    fail(CATALOG_MESSAGES.favoriteStateInvalid);
  }
  return data.is_favorite;
}

// The slug is encoded like every other path segment, so a slug can never
// reach another endpoint ("../" or "?" in it stay inside the segment).
function favoritePath(slug: string): string {
  return `favorites/${encodeURIComponent(slug)}`;
}

/** Whether the title is a favourite, as the service reports it. */
export async function getFavorite(slug: string): Promise<boolean> {
  const { data } = await apiRequest(favoritePath(slug), { authenticated: true });
  return favoriteState(data);
}

/** Turns a favourite on or off; yields the state the service reports afterwards. */
export async function setFavorite(slug: string, on: boolean): Promise<boolean> {
  const { data } = await apiRequest(favoritePath(slug), {
    method: on ? 'POST' : 'DELETE',
    authenticated: true,
  });
  return favoriteState(data);
}

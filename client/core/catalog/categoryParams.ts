// The catalogue filters a category carries in its address, and the sort keys the
// catalogue understands.
import type { CatalogQuery, CatalogSort } from './catalogQuery';

/** Every sort key, in the order the filters sheet lists them. */
export const CATALOG_SORT_KEYS: readonly CatalogSort[] = [
  '-published_at',
  '-release_date',
  'release_date',
  '-imdb_rating',
  '-imdb_votes',
  'title',
  '-title',
];

export const DEFAULT_CATALOG_SORT: CatalogSort = '-published_at';

export function isCatalogSort(value: unknown): value is CatalogSort {
  return typeof value === 'string' && (CATALOG_SORT_KEYS as readonly string[]).includes(value);
}

/** The base filters of a category's catalogue. */
export interface CategoryCatalogQuery extends CatalogQuery {
  type: 'movie' | 'series';
  genres: string[];
  sort: CatalogSort;
}

function positiveWhole(text: string | null): number | undefined {
  if (text === null || text.trim() === '') return undefined;
  const value = Number(text);
  return Number.isInteger(value) && value > 0 ? value : undefined;
}

/** The text between the first "?" and a second one, if any; empty without a "?". */
function queryPart(url: string): string {
  const start = url.indexOf('?');
  if (start < 0) return '';
  const rest = url.slice(start + 1);
  const end = rest.indexOf('?');
  return end < 0 ? rest : rest.slice(0, end);
}

/** Reads a category's `url` into catalogue filters; anything unknown falls back. */
export function categoryCatalogParams(url: string): CategoryCatalogQuery {
  const query = new URLSearchParams(queryPart(url));
  const sort = query.get('sort');
  const yearFrom = positiveWhole(query.get('year_from'));
  const yearTo = positiveWhole(query.get('year_to'));
  return {
    type: query.get('type') === 'series' ? 'series' : 'movie',
    ...(query.get('collection') === 'top-250' ? { collection: 'top-250' } : {}),
    genres: [...query.getAll('genres[]'), ...query.getAll('genres')],
    sort: isCatalogSort(sort) ? sort : DEFAULT_CATALOG_SORT,
    ...(yearFrom !== undefined ? { yearFrom } : {}),
    ...(yearTo !== undefined ? { yearTo } : {}),
  };
}

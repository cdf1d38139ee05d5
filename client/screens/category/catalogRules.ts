// Rules of a category's catalogue: texts, page requests and what the body shows.
import type { CatalogQuery, PageResult } from '../../core';
import { DEFAULT_CATALOG_SORT } from '../../core/catalog/categoryParams';

export const CATALOG_TEXTS = {
  subtitle: 'فیلمهای این دستهبندی',
  loadingMore: 'در حال دریافت بیشتر…',
  empty: 'عنوانی پیدا نشد.',
  notFound: 'این دستهبندی پیدا نشد.',
} as const;

/** Page n of a catalogue: every base field, the page and the sort; no page size. */
export function catalogPageQuery(base: CatalogQuery, page: number): CatalogQuery {
  return { ...base, page, sort: base.sort ?? DEFAULT_CATALOG_SORT };
}

/** The page after the last one fetched, while the service says there are more. */
export function nextCatalogPage(last: PageResult<unknown>): number | undefined {
  return last.pagination.hasMore ? last.pagination.currentPage + 1 : undefined;
}

export type CatalogBody =
  { kind: 'loading' } | { kind: 'error'; message: string } | { kind: 'empty' } | { kind: 'grid' };

/** Any failed fetch replaces the grid; the header stays. */
export function catalogBody(state: {
  hasData: boolean;
  failed: boolean;
  errorMessage: string;
  itemCount: number;
}): CatalogBody {
  if (state.failed) return { kind: 'error', message: state.errorMessage };
  if (!state.hasData) return { kind: 'loading' };
  return state.itemCount === 0 ? { kind: 'empty' } : { kind: 'grid' };
}

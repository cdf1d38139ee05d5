// Query-cache keys of the browsing screens, written once.
import type { CatalogQuery } from './catalogQuery';

export const catalogKeys = {
  categories: ['categories'] as const,
  /** The paged catalogue of a category, by its base filters. */
  catalog: (base: CatalogQuery) => ['catalog', 'all', base] as const,
  /** Search results: the term only while it is searchable, else the empty text. */
  search: (term: string, filters: CatalogQuery) => ['search', term, filters] as const,
  filterOptions: ['catalog-filter-options'] as const,
  collection: (id: string) => ['collection', id] as const,
};

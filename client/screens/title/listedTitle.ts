import type { QueryClient } from '@tanstack/react-query';
import type { Title } from '../../core';

// Lists hold full title records (a page's `items`, the pages of a paged list, a plain
// list), so the card that opened a title page already knew its name, poster and year.
const SEARCH_DEPTH = 4;

function isTitleRecord(value: unknown, slug: string): value is Title {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Partial<Record<keyof Title, unknown>>;
  return (
    record.slug === slug &&
    typeof record.title === 'string' &&
    Array.isArray(record.genres) &&
    Array.isArray(record.actors) &&
    Array.isArray(record.downloads)
  );
}

function findIn(value: unknown, slug: string, depth: number): Title | undefined {
  if (isTitleRecord(value, slug)) return value;
  if (depth === 0 || typeof value !== 'object' || value === null) return undefined;
  const children = Array.isArray(value) ? value : Object.values(value);
  for (const child of children) {
    const found = findIn(child, slug, depth - 1);
    if (found) return found;
  }
  return undefined;
}

/** The record of `slug` as some cached list holds it, to show while the title loads. */
export function findListedTitle(queryClient: QueryClient, slug: string): Title | undefined {
  if (!slug) return undefined;
  for (const query of queryClient.getQueryCache().getAll()) {
    // The title's own entry is the real thing, not a placeholder for it.
    if (query.queryKey[0] === 'title') continue;
    const found = findIn(query.state.data, slug, SEARCH_DEPTH);
    if (found) return found;
  }
  return undefined;
}

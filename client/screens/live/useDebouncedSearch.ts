import { useEffect, useState } from 'react';
import { SEARCH_DEBOUNCE_MS, effectiveSearch } from './liveRules';

/**
 * The search text the list uses: the box's text, trimmed, once it has rested for
 * SEARCH_DEBOUNCE_MS. Every change restarts the wait; leaving the screen cancels it.
 */
export function useDebouncedSearch(boxText: string): string {
  const [search, setSearch] = useState(() => effectiveSearch(boxText));
  useEffect(() => {
    const timer = setTimeout(() => setSearch(effectiveSearch(boxText)), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [boxText]);
  return search;
}

import type { QueryClient } from '@tanstack/react-query';
import { getCatalog, getSlides } from '../../core';
import { sharedKeys } from '../../core/queryKeys';
import { HOME_PAGE_SIZE } from './homeRules';

// The home tab's two entries, shared by the screen and the start-up, which asks for
// them before the first frame is drawn.
export const homeCatalogQuery = {
  queryKey: sharedKeys.homeCatalog,
  queryFn: () => getCatalog({ sort: '-published_at', perPage: HOME_PAGE_SIZE }),
};

export const slidesQuery = { queryKey: sharedKeys.slides, queryFn: getSlides };

/** Starts both requests now; the screen joins them when it mounts. */
export function prefetchHome(queryClient: QueryClient): void {
  void queryClient.prefetchQuery(homeCatalogQuery);
  void queryClient.prefetchQuery(slidesQuery);
}

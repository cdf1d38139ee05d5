import type { CardTitle } from '../../ui/mediaCardText';

export const HOME_PAGE_SIZE = 12;
export const FILMS_HEADING = 'آخرین فیلمها';
export const SERIES_HEADING = 'آخرین سریالها';

/** The two rails come from one catalogue page, each keeping the page's order. */
export function splitRails<T extends Pick<CardTitle, 'type'>>(
  items: readonly T[],
): { films: T[]; series: T[] } {
  return {
    films: items.filter((item) => item.type === 'movie'),
    series: items.filter((item) => item.type === 'series'),
  };
}

export interface FeaturedTitle {
  title: string;
  persianTitle?: string | null;
  backdropUrl?: string | null;
}

/** The name the featured block shows and announces. */
export function featuredName(title: FeaturedTitle): string {
  return title.persianTitle || title.title;
}

/** The featured picture: the slide's banner, else the title's backdrop, else none. */
export function featuredPicture(
  bannerUrl: string | null | undefined,
  title: FeaturedTitle,
): string | null {
  return bannerUrl || title.backdropUrl || null;
}

// Texts of the poster card, kept apart from the widget so the rules read plainly.

/** The fields of a `Title` record that a poster card reads. */
export interface CardTitle {
  slug: string;
  title: string;
  type: 'movie' | 'series';
  persianTitle?: string | null;
  releaseDate?: string | null;
  imdbRating?: number | null;
  posterUrl?: string | null;
}

export const DEFAULT_CARD_WIDTH = 142;

/** The name shown on screen: the Persian title when there is one. */
export function displayName(record: Pick<CardTitle, 'title' | 'persianTitle'>): string {
  return record.persianTitle || record.title;
}

/** The accessible name always uses the record's `title` field. */
export function cardAccessibleName(record: Pick<CardTitle, 'title'>): string {
  return `مشاهده ${record.title}`;
}

/** The year part of a release date ("2023-05-01" gives "2023"). */
export function releaseYear(releaseDate: string | null | undefined): string {
  return releaseDate ? releaseDate.slice(0, 4) : '';
}

/** "2023 · فیلم"; a record without a release date shows "—" as its year. */
export function cardMetaLine(record: Pick<CardTitle, 'releaseDate' | 'type'>): string {
  const year = releaseYear(record.releaseDate) || '—';
  return `${year} · ${record.type === 'movie' ? 'فیلم' : 'سریال'}`;
}

/** The badge shows exactly one decimal (8 gives "8.0"); no rating, no badge. */
export function ratingBadgeText(rating: number | null | undefined): string | null {
  return typeof rating === 'number' && Number.isFinite(rating) ? rating.toFixed(1) : null;
}

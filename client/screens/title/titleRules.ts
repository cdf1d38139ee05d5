import { releaseYear } from '../../ui/mediaCardText';

export const META_SEPARATOR = ' · ';
export const NO_SYNOPSIS = 'خلاصهای ثبت نشده است.';
export const NO_GENRES = '—';
export const FAVORITE_LABEL = 'علاقهمندی';
export const PLAY_LABEL = 'تماشا';
export const SEASONS_HEADING = 'فصلها و قسمتها';
export const GENRES_HEADING = 'ژانرها';
export const CAST_HEADING = 'بازیگران';

export interface MetaFields {
  releaseDate?: string | null;
  imdbRating?: number | null;
  durationMinutes?: number | null;
}

/** Year, rating and length, each left out when empty or zero. */
export function titleMetaParts(fields: MetaFields): string[] {
  const parts: string[] = [];
  const year = releaseYear(fields.releaseDate);
  if (year) parts.push(year);
  // The rating prints as the number does: 7.5 stays 7.5, 8 stays 8.
  if (fields.imdbRating) parts.push(`IMDb ${String(fields.imdbRating)}`);
  if (fields.durationMinutes) parts.push(`${String(fields.durationMinutes)} دقیقه`);
  return parts;
}

export function joinNames(items: readonly { name: string }[]): string {
  return items.map((item) => item.name).join('، ');
}

export function genresLine(genres: readonly { name: string }[]): string {
  return genres.length > 0 ? joinNames(genres) : NO_GENRES;
}

export function synopsisText(overview: string | null | undefined): string {
  return overview || NO_SYNOPSIS;
}

export function seasonLabel(season: number): string {
  return `فصل ${String(season)}`;
}

export function episodeLabel(episode: number): string {
  return `قسمت ${String(episode)}`;
}

export function episodeAccessibleName(episode: number): string {
  return `پخش قسمت ${String(episode)}`;
}

/** Only a film with something to play gets the top play button. */
export function showsPlayButton(record: { type: string; downloads: readonly unknown[] }): boolean {
  return record.type === 'movie' && record.downloads.length > 0;
}

/** The press asks for the opposite of what the entry holds; not loaded counts as false. */
export function favoriteRequest(current: boolean | undefined): boolean {
  return !(current ?? false);
}

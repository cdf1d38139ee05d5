import { formEncode } from '../query';
import type { QueryValue } from '../query';

export type CatalogSort =
  | '-published_at'
  | '-release_date'
  | 'release_date'
  | '-imdb_rating'
  | '-imdb_votes'
  | 'title'
  | '-title';

/** The filters of a catalogue page; every field is optional. */
export interface CatalogQuery {
  type?: 'movie' | 'series';
  collection?: string;
  genres?: string[];
  countries?: string[];
  ageRatings?: string[];
  yearFrom?: number;
  yearTo?: number;
  minImdbRating?: number;
  hasDub?: boolean;
  hasSubtitle?: boolean;
  sort?: CatalogSort;
  page?: number;
  perPage?: number;
  search?: string;
}

/** Fields that travel under another parameter name; the rest keep their own. */
const PARAMETER_NAMES: Partial<Record<keyof CatalogQuery, string>> = {
  ageRatings: 'age_ratings',
  yearFrom: 'year_from',
  yearTo: 'year_to',
  minImdbRating: 'min_imdb_rating',
  hasDub: 'has_dub',
  hasSubtitle: 'has_subtitle',
  perPage: 'per_page',
};

/** The query string of a catalogue request, parameters in the order the fields were set. */
export function serializeCatalogQuery(query: CatalogQuery): string {
  const parameters = Object.entries(query).map(
    ([field, value]) =>
      [PARAMETER_NAMES[field as keyof CatalogQuery] ?? field, value as QueryValue] as const,
  );
  return formEncode(parameters);
}

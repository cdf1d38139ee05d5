// Rules of the search tab: texts, the filter record and its count, the filter sheet's
// choices, when a term is searched and what the body shows.
import type { CatalogQuery, CatalogSort } from '../../core';
import { CATALOG_SORT_KEYS, DEFAULT_CATALOG_SORT } from '../../core/catalog/categoryParams';

export const SEARCH_TEXTS = {
  heading: 'جستوجو',
  placeholder: 'نام فیلم، سریال یا بازیگر…',
  inputLabel: 'عبارت جستوجو',
  clearLabel: 'پاک کردن عبارت جستوجو',
  filtersButton: 'فیلتر و مرتبسازی',
  filtersButtonLabel: 'نمایش فیلترهای پیشرفته جستوجو',
  historyTitle: 'جستوجوهای اخیر',
  historyClear: 'پاک کردن',
  historyClearLabel: 'پاک کردن تاریخچه جستوجو',
  searching: 'در حال جستوجو…',
  noResults: 'نتیجهای پیدا نشد؛ عبارت دیگری امتحان کنید.',
  tooShort: 'برای جستوجوی سریع بیش از سه حرف وارد کنید.',
  prompt: 'چه چیزی میخواهید تماشا کنید؟',
} as const;

export const historyChipLabel = (entry: string) => `جستوجوی دوباره ${entry}`;

export const FILTER_TEXTS = {
  title: 'فیلترهای پیشرفته',
  closeLabel: 'بستن فیلترها',
  loading: 'در حال دریافت فیلترها…',
  type: 'نوع محتوا',
  sort: 'مرتبسازی',
  rating: 'حداقل امتیاز IMDb',
  year: 'سال ساخت',
  persian: 'نسخه فارسی',
  age: 'رده سنی',
  genre: 'ژانر',
  country: 'کشور سازنده',
  allTypes: 'همه',
  movie: 'فیلم',
  series: 'سریال',
  allRatings: 'همه امتیازها',
  dub: 'دوبله فارسی',
  subtitle: 'زیرنویس فارسی',
  yearFromLabel: 'سال ساخت از',
  yearToLabel: 'سال ساخت تا',
  reset: 'پاک کردن',
  resetLabel: 'پاک کردن تمام فیلترها',
  show: 'نمایش نتایج',
  showLabel: 'نمایش نتایج فیلترشده',
} as const;

export const SORT_LABELS: Readonly<Record<CatalogSort, string>> = {
  '-published_at': 'تازهترینهای نورالوکس',
  '-release_date': 'جدیدترین تاریخ انتشار',
  release_date: 'قدیمیترین تاریخ انتشار',
  '-imdb_rating': 'بالاترین امتیاز IMDb',
  '-imdb_votes': 'بیشترین رأی IMDb',
  title: 'عنوان از الف تا ی',
  '-title': 'عنوان از ی تا الف',
};

export const SORT_CHOICES = CATALOG_SORT_KEYS.map((key) => ({ key, label: SORT_LABELS[key] }));

export const RATING_STEPS = [5, 6, 7, 8, 9] as const;

const faNumber = new Intl.NumberFormat('fa-IR', { useGrouping: false });
export const faDigits = (value: number) => faNumber.format(value);
export const ratingChipLabel = (n: number) => `${faDigits(n)} به بالا`;

/** The filter record of the search tab. */
export interface SearchFilters {
  type?: 'movie' | 'series';
  genres: string[];
  countries: string[];
  ageRatings: string[];
  yearFrom?: number;
  yearTo?: number;
  minImdbRating?: number;
  hasDub?: true;
  hasSubtitle?: true;
  sort: CatalogSort;
}

export const DEFAULT_SEARCH_FILTERS: Readonly<SearchFilters> = Object.freeze({
  genres: [],
  countries: [],
  ageRatings: [],
  sort: DEFAULT_CATALOG_SORT,
});

export function freshFilters(): SearchFilters {
  return { ...DEFAULT_SEARCH_FILTERS, genres: [], countries: [], ageRatings: [] };
}

const counts = (value: unknown) => (value !== undefined && value !== null && value !== 0 ? 1 : 0);

export function activeSearchFilterCount(filters: SearchFilters): number {
  return (
    counts(filters.type) +
    filters.genres.length +
    filters.countries.length +
    filters.ageRatings.length +
    counts(filters.yearFrom) +
    counts(filters.yearTo) +
    counts(filters.minImdbRating) +
    (filters.hasDub === true ? 1 : 0) +
    (filters.hasSubtitle === true ? 1 : 0) +
    (filters.sort !== DEFAULT_CATALOG_SORT ? 1 : 0)
  );
}

/** Typing waits this long after the last keystroke before the term changes. */
export const SEARCH_DEBOUNCE_MS = 350;

/** The term is searchable from 4 characters once trimmed. */
export const MIN_TERM_LENGTH = 4;

export function isSearchable(term: string): boolean {
  return term.trim().length >= MIN_TERM_LENGTH;
}

/** The text a submit would search for, or null when it is too short to submit. */
export function submittedTerm(text: string): string | null {
  const term = text.trim();
  return term.length >= MIN_TERM_LENGTH ? term : null;
}

/** The term as the cache key carries it: only while it is searchable. */
export function keyTerm(term: string): string {
  return isSearchable(term) ? term : '';
}

export const SEARCH_PAGE_SIZE = 30;

/** The one page of results: every filter field, the term when searchable, 30 a page. */
export function searchQuery(term: string, filters: SearchFilters): CatalogQuery {
  const query: CatalogQuery = { ...filters, page: 1, perPage: SEARCH_PAGE_SIZE };
  if (isSearchable(term)) query.search = term;
  return query;
}

/** Removes the value when present, else appends it at the end. */
export function toggled(list: readonly string[], value: string): string[] {
  return list.includes(value) ? list.filter((entry) => entry !== value) : [...list, value];
}

/**
 * A year box's text as a year: empty removes the field, and so does text that is
 * not a whole number, so no NaN reaches the service.
 */
export function yearFromText(text: string): number | undefined {
  const trimmed = text.trim();
  if (trimmed === '') return undefined;
  if (!/^\d+$/.test(trimmed)) return undefined;
  return Number(trimmed);
}

/** The record with one field replaced; an absent value removes the field. */
export function withField<K extends keyof SearchFilters>(
  filters: SearchFilters,
  field: K,
  value: SearchFilters[K] | undefined,
): SearchFilters {
  const entries = Object.entries(filters).filter(([name]) => name !== field);
  if (value !== undefined) entries.push([field, value]);
  return Object.fromEntries(entries) as unknown as SearchFilters;
}

export type SearchBody =
  | { kind: 'history' }
  | { kind: 'loading' }
  | { kind: 'error'; message: string }
  | { kind: 'results' }
  | { kind: 'empty' }
  | { kind: 'prompt'; line: string };

export function searchBody(state: {
  term: string;
  historyCount: number;
  filterCount: number;
  pending: boolean;
  failed: boolean;
  errorMessage: string;
  resultCount: number;
}): SearchBody {
  const active = isSearchable(state.term) || state.filterCount > 0;
  if (state.term === '' && state.historyCount > 0 && state.filterCount === 0) {
    return { kind: 'history' };
  }
  if (active && state.pending) return { kind: 'loading' };
  if (active && state.failed) return { kind: 'error', message: state.errorMessage };
  if (active) return state.resultCount > 0 ? { kind: 'results' } : { kind: 'empty' };
  return {
    kind: 'prompt',
    line: state.term === '' ? SEARCH_TEXTS.prompt : SEARCH_TEXTS.tooShort,
  };
}

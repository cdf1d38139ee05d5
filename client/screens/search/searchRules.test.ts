import { describe, expect, it } from 'vitest';
import { serializeCatalogQuery } from '../../core';
import {
  activeSearchFilterCount,
  freshFilters,
  keyTerm,
  ratingChipLabel,
  searchBody,
  searchQuery,
  submittedTerm,
  toggled,
  withField,
  yearFromText,
} from './searchRules';
import type { SearchFilters } from './searchRules';

const filters = (extra: Partial<SearchFilters> = {}): SearchFilters => ({
  ...freshFilters(),
  ...extra,
});

describe('active filter count', () => {
  it.each([
    ['defaults', {}, 0],
    ['only the sort by title, descending', { sort: '-title' }, 1],
    ['two genres and one country', { genres: ['a', 'b'], countries: ['ایران'] }, 3],
    ['a type and an age rating', { type: 'series', ageRatings: ['PG-13'] }, 2],
    [
      'years, rating and both Persian versions',
      { yearFrom: 1990, yearTo: 2000, minImdbRating: 7, hasDub: true, hasSubtitle: true },
      5,
    ],
    ['years of 0 count nothing', { yearFrom: 0, yearTo: 0 }, 0],
  ] as const)('%s', (_name, extra, count) => {
    expect(activeSearchFilterCount(filters(extra as Partial<SearchFilters>))).toBe(count);
  });

  it('drops by one when the content type goes back to all', () => {
    const typed = filters({ type: 'movie', genres: ['drama'] });
    expect(activeSearchFilterCount(withField(typed, 'type', undefined))).toBe(1);
  });
});

describe('search request', () => {
  it('sends every one of the eight groups with the term, 30 on the first page', () => {
    const record = filters({
      type: 'series',
      genres: ['drama', 'crime'],
      countries: ['ایران'],
      ageRatings: ['R'],
      yearFrom: 1990,
      yearTo: 2020,
      minImdbRating: 8,
      hasDub: true,
      hasSubtitle: true,
      sort: '-imdb_votes',
    });
    const query = new URLSearchParams(serializeCatalogQuery(searchQuery('  باران ', record)));
    expect(Object.fromEntries([...query.keys()].map((key) => [key, query.getAll(key)]))).toEqual({
      type: ['series'],
      'genres[]': ['drama', 'crime'],
      'countries[]': ['ایران'],
      'age_ratings[]': ['R'],
      year_from: ['1990'],
      year_to: ['2020'],
      min_imdb_rating: ['8'],
      has_dub: ['true'],
      has_subtitle: ['true'],
      sort: ['-imdb_votes'],
      page: ['1'],
      per_page: ['30'],
      search: ['  باران '],
    });
  });

  it('leaves out a term of three characters and the unset filters', () => {
    expect(serializeCatalogQuery(searchQuery('abc', filters({ sort: '-title' })))).toBe(
      'sort=-title&page=1&per_page=30',
    );
    expect(keyTerm('abc')).toBe('');
    expect(keyTerm('abcd')).toBe('abcd');
  });
});

describe('filter sheet edits', () => {
  it('toggles a value out of a list, or onto its end', () => {
    expect(toggled(['a', 'b'], 'a')).toEqual(['b']);
    expect(toggled(['a', 'b'], 'c')).toEqual(['a', 'b', 'c']);
  });

  it('replaces one field and keeps the old record', () => {
    const before = filters({ yearFrom: 19 });
    const after = withField(before, 'yearFrom', undefined);
    expect(after).not.toHaveProperty('yearFrom');
    expect(before.yearFrom).toBe(19);
    expect(withField(before, 'sort', 'title')).toEqual({ ...before, sort: 'title' });
  });

  it.each([
    ['19', 19],
    ['2024', 2024],
    ['', undefined],
    ['  ', undefined],
    ['19a', undefined],
    ['1e3', undefined],
    ['-5', undefined],
    ['۱۹', undefined],
  ])('year box text %j reads as %j', (text, year) => {
    expect(yearFromText(text)).toBe(year);
  });

  it('labels the rating steps in Persian digits', () => {
    expect(ratingChipLabel(7)).toBe('۷ به بالا');
  });

  it('resets to a fresh copy each time', () => {
    const first = freshFilters();
    first.genres.push('x');
    expect(freshFilters().genres).toEqual([]);
  });
});

describe('search terms and body', () => {
  it.each([
    ['abc', null],
    ['  abc  ', null],
    ['  abcd ', 'abcd'],
    ['جنگ ستارگان', 'جنگ ستارگان'],
  ])('submitting %j searches for %j', (text, term) => {
    expect(submittedTerm(text)).toBe(term);
  });

  const state = {
    term: '',
    historyCount: 0,
    filterCount: 0,
    pending: false,
    failed: false,
    errorMessage: '',
    resultCount: 0,
  };
  it.each([
    ['history while empty', { historyCount: 2 }, 'history'],
    [
      'no history while a filter is active',
      { historyCount: 2, filterCount: 1, resultCount: 3 },
      'results',
    ],
    ['loading', { term: 'abcd', pending: true }, 'loading'],
    ['failed', { term: 'abcd', failed: true, errorMessage: 'x' }, 'error'],
    ['nothing found', { term: 'abcd' }, 'empty'],
    ['a short term', { term: 'ab', historyCount: 2 }, 'prompt'],
    ['an empty term without history', {}, 'prompt'],
  ])('%s', (_name, extra, kind) => {
    expect(searchBody({ ...state, ...extra }).kind).toBe(kind);
  });
});

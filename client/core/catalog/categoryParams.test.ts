import { describe, expect, it } from 'vitest';
import { serializeCatalogQuery } from './catalogQuery';
import { categoryCatalogParams } from './categoryParams';

const base = 'http://localhost:8080/api/v1/movies';

describe('category catalogue filters from its address', () => {
  it.each([
    ['no query at all', base, { type: 'movie', genres: [], sort: '-published_at' }],
    [
      'series, both genre spellings, an unknown sort',
      `${base}?type=series&genres[]=drama&genres=crime&sort=rating`,
      { type: 'series', genres: ['drama', 'crime'], sort: '-published_at' },
    ],
    [
      'encoded brackets, top-250, known sort and years',
      `${base}?genres%5B%5D=sci-fi&collection=top-250&sort=-imdb_rating&year_from=2001&year_to=2015`,
      {
        type: 'movie',
        collection: 'top-250',
        genres: ['sci-fi'],
        sort: '-imdb_rating',
        yearFrom: 2001,
        yearTo: 2015,
      },
    ],
    [
      'another collection, a type that is not exactly series',
      `${base}?collection=top-100&type=Series`,
      { type: 'movie', genres: [], sort: '-published_at' },
    ],
    [
      'only the text up to a second question mark',
      `${base}?type=series?sort=title`,
      { type: 'series', genres: [], sort: '-published_at' },
    ],
  ])('%s', (_name, url, expected) => {
    expect(categoryCatalogParams(url)).toEqual(expected);
  });

  it.each(['0', 'abc', '1999.5', '-3', ''])('a year_from of %j is left out', (year) => {
    const query = categoryCatalogParams(`${base}?year_from=${year}&year_to=${year}`);
    expect(query).not.toHaveProperty('yearFrom');
    expect(query).not.toHaveProperty('yearTo');
  });

  it('travels to the service under the catalogue parameter names', () => {
    const query = categoryCatalogParams(`${base}?genres[]=drama&year_from=1990&sort=title`);
    expect(serializeCatalogQuery({ ...query, page: 2 })).toBe(
      'type=movie&genres%5B%5D=drama&sort=title&year_from=1990&page=2',
    );
  });
});

import { describe, expect, it } from 'vitest';
import {
  META_SEPARATOR,
  favoriteRequest,
  genresLine,
  joinNames,
  showsPlayButton,
  synopsisText,
  titleMetaParts,
} from './titleRules';

describe('title meta line', () => {
  it.each([
    [
      { releaseDate: '2021-10-22', imdbRating: 8, durationMinutes: 155 },
      '2021 · IMDb 8 · 155 دقیقه',
    ],
    [{ releaseDate: '2021-10-22', imdbRating: 7.5, durationMinutes: null }, '2021 · IMDb 7.5'],
    [{ releaseDate: null, imdbRating: 6.1, durationMinutes: 90 }, 'IMDb 6.1 · 90 دقیقه'],
    [{ releaseDate: '2020', imdbRating: 0, durationMinutes: 0 }, '2020'],
    [{ releaseDate: '', imdbRating: null, durationMinutes: null }, ''],
  ])('%o gives "%s"', (fields, line) => {
    expect(titleMetaParts(fields).join(META_SEPARATOR)).toBe(line);
  });
});

describe('title texts', () => {
  it('joins names with the Persian comma; no genres shows a dash', () => {
    expect(joinNames([{ name: 'درام' }, { name: 'جنایی' }])).toBe('درام، جنایی');
    expect(genresLine([])).toBe('—');
  });

  it.each([
    [null, 'خلاصهای ثبت نشده است.'],
    ['', 'خلاصهای ثبت نشده است.'],
    ['داستان', 'داستان'],
  ])('synopsis of %j', (overview, text) => {
    expect(synopsisText(overview)).toBe(text);
  });

  it.each([
    [{ type: 'movie', downloads: [{}] }, true],
    [{ type: 'movie', downloads: [] }, false],
    [{ type: 'series', downloads: [{}] }, false],
  ])('play button for %o: %s', (record, shown) => {
    expect(showsPlayButton(record)).toBe(shown);
  });

  it('asks to add while the favourite state is not loaded', () => {
    expect(favoriteRequest(undefined)).toBe(true);
    expect(favoriteRequest(false)).toBe(true);
    expect(favoriteRequest(true)).toBe(false);
  });
});

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { login, logout } from '../../client/core/auth/authService';
import {
  getCatalog,
  getCatalogFilterOptions,
  getCategories,
  getCollection,
  getCollections,
  getFavorite,
  getFavorites,
  getSlides,
  getTitle,
  setFavorite,
} from '../../client/core/catalog/catalogService';
import { DEMO_USER, control, useService } from './service';

beforeAll(async () => {
  useService();
  await control('reset');
});

describe('catalogue against the service', () => {
  it('pages the catalogue with filters', async () => {
    const options = await getCatalogFilterOptions();
    expect(options.genres.length).toBeGreaterThan(0);
    expect(options.yearMin).toBeLessThanOrEqual(options.yearMax);

    const first = await getCatalog({ sort: '-published_at', page: 1, perPage: 2 });
    expect(first.items).toHaveLength(2);
    expect(first.pagination).toMatchObject({ currentPage: 1, perPage: 2 });
    expect(first.pagination.total).toBeGreaterThan(2);
    expect(first.pagination.hasMore).toBe(true);
    for (const title of first.items) expect(title.slug).not.toBe('');

    const genre = options.genres[0]?.slug ?? '';
    const filtered = await getCatalog({ genres: [genre], type: 'movie', perPage: 50 });
    expect(filtered.items.length).toBeGreaterThan(0);
    for (const title of filtered.items) {
      expect(title.type).toBe('movie');
      expect(title.genres.map((g) => g.slug)).toContain(genre);
    }

    const rated = await getCatalog({ minImdbRating: 8, sort: '-imdb_rating', perPage: 50 });
    for (const title of rated.items) expect(title.imdbRating ?? 0).toBeGreaterThanOrEqual(8);
  });

  it('searches with Persian text and blanks', async () => {
    const sample = (await getCatalog({ perPage: 1 })).items[0];
    const word = (sample?.title ?? '').split(' ')[0] ?? '';
    const found = await getCatalog({ search: word, perPage: 50 });
    expect(found.items.map((t) => t.slug)).toContain(sample?.slug);
  });

  it('reads a series with its seasons and episodes', async () => {
    const series = (await getCatalog({ type: 'series', perPage: 1 })).items[0];
    expect(series?.type).toBe('series');
    const title = await getTitle(series?.slug ?? '');
    expect(title.type).toBe('series');
    if (title.type !== 'series') return;
    expect(title.downloads.length).toBeGreaterThan(0);
    const season = title.downloads[0];
    expect(season?.season).toBeGreaterThan(0);
    const episode = season?.episodes[0];
    expect(episode?.episode).toBeGreaterThan(0);
    const file = episode?.audioVariants[0]?.qualities[0]?.titles[0]?.files[0];
    expect(file?.downloadUrl).toMatch(/^https?:\/\//);
  });

  it('reads a film with its files and subtitles', async () => {
    const film = (await getCatalog({ type: 'movie', perPage: 1 })).items[0];
    const title = await getTitle(film?.slug ?? '');
    expect(title.type).toBe('movie');
    if (title.type !== 'movie') return;
    const files = title.downloads.flatMap((v) =>
      v.qualities.flatMap((q) => q.titles.flatMap((t) => t.files)),
    );
    expect(files.length).toBeGreaterThan(0);
    const subtitles = files.flatMap((f) => f.subtitles);
    for (const track of subtitles) expect(track.playbackUrl).not.toBe('');
  });

  it('answers an unknown title with not-found', async () => {
    await expect(getTitle('no-such-title-here')).rejects.toMatchObject({
      kind: 'not-found',
      status: 404,
    });
  });

  it('reads slides and strictly valid categories', async () => {
    const slides = await getSlides();
    expect(slides.length).toBeGreaterThan(0);
    for (const slide of slides) expect(slide.title.slug).not.toBe('');
    const categories = await getCategories();
    expect(categories.length).toBeGreaterThan(0);
    for (const category of categories) expect(['collection', 'genre']).toContain(category.kind);
  });
});

describe('collections and favourites against the service', () => {
  beforeAll(() => login(DEMO_USER.email, DEMO_USER.password));
  afterAll(() => logout());

  it('lists collections and opens one', async () => {
    const collections = await getCollections();
    expect(collections.length).toBeGreaterThan(0);
    const first = collections[0];
    const opened = await getCollection(String(first?.id));
    expect(opened.id).toEqual(first?.id);
    expect(Array.isArray(opened.items)).toBe(true);
  });

  it('turns a favourite on and off', async () => {
    const slug = (await getCatalog({ perPage: 1, sort: 'title' })).items[0]?.slug ?? '';
    expect(await setFavorite(slug, true)).toBe(true);
    expect(await getFavorite(slug)).toBe(true);
    expect((await getFavorites()).map((t) => t.slug)).toContain(slug);
    expect(await setFavorite(slug, false)).toBe(false);
    expect(await getFavorite(slug)).toBe(false);
  });
});

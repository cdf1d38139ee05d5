import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { tokenStore } from '../auth/tokenStore';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { serializeCatalogQuery } from './catalogQuery';
import type { CatalogQuery } from './catalogQuery';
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
} from './catalogService';
import { mapPagination, mapTitle } from './title';

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.set('tk');
});
afterEach(() => vi.unstubAllGlobals());

const file = (subtitles: unknown[] = []) => ({
  id: 'f1',
  download_url: 'https://api.noralux.test/media/1.mkv',
  size_bytes: 1024,
  subtitles,
});
const variant = (audio_type: unknown) => ({
  audio_type,
  qualities: [{ quality: '1080p', titles: [{ title: 'نسخه اصلی', files: [file()] }] }],
});

describe('mapTitle', () => {
  it('maps a complete film', () => {
    const title = mapTitle({
      id: 't1',
      slug: 'the-film',
      type: 'movie',
      title: 'فیلم',
      persian_title: 'فیلم فارسی',
      original_title: 'The Film',
      tagline: 'x',
      overview: 'y',
      release_date: '2020-01-01',
      duration_minutes: 120,
      imdb_rating: 7.5,
      imdb_votes: 1000,
      age_rating: 'PG-13',
      countries: ['Iran', 3, null, 'France'],
      has_persian_dub: true,
      has_persian_subtitle: 'true',
      poster_url: 'p.jpg',
      backdrop_url: 'b.jpg',
      genres: [{ slug: 'drama', name: 'درام' }, 'junk'],
      actors: [
        {
          id: 'a',
          slug: 'a',
          name: 'بازیگر',
          original_name: 'Actor',
          image_url: 'i',
          role: 'actor',
          character_name: 'C',
        },
      ],
      directors: [{ id: 9 }],
      writers: null,
      downloads: [variant('dubbed')],
    });
    expect(title).toMatchObject({
      id: 't1',
      type: 'movie',
      persianTitle: 'فیلم فارسی',
      durationMinutes: 120,
      countries: ['Iran', 'France'],
      hasPersianDub: true,
      hasPersianSubtitle: false,
      genres: [
        { slug: 'drama', name: 'درام' },
        { slug: '', name: '' },
      ],
      actors: [
        { id: 'a', originalName: 'Actor', imageUrl: 'i', role: 'actor', characterName: 'C' },
      ],
      directors: [
        {
          id: '',
          slug: '',
          name: '',
          originalName: null,
          imageUrl: null,
          role: null,
          characterName: null,
        },
      ],
      writers: [],
    });
    expect(title.downloads).toEqual([
      {
        audioType: 'dubbed',
        qualities: [
          {
            quality: '1080p',
            titles: [
              {
                title: 'نسخه اصلی',
                files: [
                  {
                    id: 'f1',
                    downloadUrl: 'https://api.noralux.test/media/1.mkv',
                    sizeBytes: 1024,
                    subtitles: [],
                  },
                ],
              },
            ],
          },
        ],
      },
    ]);
  });

  it.each([null, undefined, 42, 'x', []])('maps %j to the defaults without failing', (value) => {
    expect(mapTitle(value)).toEqual({
      id: '',
      slug: '',
      type: 'movie',
      title: '',
      persianTitle: null,
      originalTitle: null,
      tagline: null,
      overview: null,
      releaseDate: null,
      durationMinutes: null,
      imdbRating: null,
      imdbVotes: null,
      ageRating: null,
      countries: [],
      hasPersianDub: false,
      hasPersianSubtitle: false,
      posterUrl: null,
      backdropUrl: null,
      genres: [],
      actors: [],
      directors: [],
      writers: [],
      downloads: [],
    });
  });

  it.each([
    ['missing', undefined, 'movie'],
    ['another word', 'show', 'movie'],
    ['capitalised', 'Series', 'movie'],
    ['exactly series', 'series', 'series'],
  ])('type %s maps to %s', (_, type, expected) => {
    expect(mapTitle({ type }).type).toBe(expected);
  });

  it('reads downloads by the mapped type', () => {
    const seasons = [
      { episodes: [{ audio_variants: [variant('subtitled')] }] },
      { season: 2, episodes: [{ episode: 4 }] },
    ];
    const series = mapTitle({ type: 'series', downloads: seasons });
    expect(series.type === 'series' && series.downloads).toEqual([
      {
        season: 0,
        episodes: [
          { episode: 0, audioVariants: [expect.objectContaining({ audioType: 'subtitled' })] },
        ],
      },
      { season: 2, episodes: [{ episode: 4, audioVariants: [] }] },
    ]);
    // The same member read as a film: season records become audio variants.
    const asFilm = mapTitle({ type: 'Series', downloads: seasons });
    expect(asFilm.downloads).toEqual([
      { audioType: 'original', qualities: [] },
      { audioType: 'original', qualities: [] },
    ]);
  });

  it.each([
    ['dubbed', 'dubbed'],
    ['subtitled', 'subtitled'],
    ['DUBBED', 'original'],
    ['original', 'original'],
    [undefined, 'original'],
  ])('audio_type %s maps to %s', (audioType, expected) => {
    const film = mapTitle({ downloads: [{ audio_type: audioType }] });
    expect(film.type === 'movie' && film.downloads[0]?.audioType).toBe(expected);
  });

  it('fills subtitle defaults and falls back to the download address', () => {
    const film = mapTitle({
      downloads: [
        {
          qualities: [
            {
              titles: [
                {
                  files: [
                    file([
                      { id: 's1', download_url: '/subs/1.vtt' },
                      {
                        id: 's2',
                        label: 'English',
                        language: 'en',
                        playback_url: 'p.vtt',
                        download_url: 'd.vtt',
                        is_default: true,
                        offset_ms: -500,
                      },
                      { label: 5, is_default: 'yes', offset_ms: '100' },
                    ]),
                  ],
                },
              ],
            },
          ],
        },
      ],
    });
    const subtitles =
      film.type === 'movie' ? film.downloads[0]?.qualities[0]?.titles[0]?.files[0]?.subtitles : [];
    expect(subtitles).toEqual([
      {
        id: 's1',
        label: 'زیرنویس',
        language: 'fa',
        playbackUrl: '/subs/1.vtt',
        isDefault: false,
        offsetMs: 0,
      },
      {
        id: 's2',
        label: 'English',
        language: 'en',
        playbackUrl: 'p.vtt',
        isDefault: true,
        offsetMs: -500,
      },
      { id: '', label: 'زیرنویس', language: 'fa', playbackUrl: '', isDefault: false, offsetMs: 0 },
    ]);
  });

  it('maps a numeric id to the empty text and a missing size to none', () => {
    const film = mapTitle({
      id: 12,
      downloads: [{ qualities: [{ titles: [{ files: [{ id: 3, size_bytes: '10' }] }] }] }],
    });
    expect(film.id).toBe('');
    expect(film.type === 'movie' && film.downloads[0]?.qualities[0]?.titles[0]?.files[0]).toEqual({
      id: '',
      downloadUrl: '',
      sizeBytes: null,
      subtitles: [],
    });
  });
});

describe('mapPagination', () => {
  it.each([
    [undefined, { currentPage: 1, perPage: 20, lastPage: 1, total: 0, hasMore: false }],
    [
      { current_page: '3', per_page: '12', last_page: 5, total: '48', has_more: true },
      { currentPage: 3, perPage: 12, lastPage: 5, total: 48, hasMore: true },
    ],
    [
      { current_page: 'x', has_more: 'true' },
      { currentPage: 1, perPage: 20, lastPage: 1, total: 0, hasMore: false },
    ],
  ])('%j', (value, expected) => {
    expect(mapPagination(value)).toEqual(expected);
  });
});

describe('catalogue query serialisation', () => {
  it.each<[string, CatalogQuery, string]>([
    ['no fields', {}, ''],
    [
      'lists as one "[]" parameter per entry, in order',
      { genres: ['drama', 'sci-fi'], countries: ['Iran'] },
      'genres%5B%5D=drama&genres%5B%5D=sci-fi&countries%5B%5D=Iran',
    ],
    [
      'renamed parameters in the order the fields were set',
      {
        perPage: 30,
        hasSubtitle: true,
        hasDub: true,
        minImdbRating: 7.5,
        yearTo: 2020,
        yearFrom: 1990,
        ageRatings: ['PG-13'],
      },
      'per_page=30&has_subtitle=true&has_dub=true&min_imdb_rating=7.5&year_to=2020&year_from=1990&age_ratings%5B%5D=PG-13',
    ],
    [
      'empty and absent values left out',
      { search: '', type: undefined, sort: '-published_at', page: 2 },
      'sort=-published_at&page=2',
    ],
    [
      'blanks as "+" and Persian as UTF-8',
      { search: 'مرد عنکبوتی 2' },
      'search=%D9%85%D8%B1%D8%AF+%D8%B9%D9%86%DA%A9%D8%A8%D9%88%D8%AA%DB%8C+2',
    ],
    [
      'marks other than * - . _ encoded',
      { search: "a*b-c.d_e~f!g'h(i)&j=k/l" },
      'search=a*b-c.d_e%7Ef%21g%27h%28i%29%26j%3Dk%2Fl',
    ],
    ['the top 250', { type: 'movie', collection: 'top-250' }, 'type=movie&collection=top-250'],
  ])('%s', (_, query, expected) => {
    expect(serializeCatalogQuery(query)).toBe(expected);
  });
});

describe('catalogue services', () => {
  it('getCatalog sends the query, maps titles and the pagination', async () => {
    web.answer({
      json: envelope([{ id: 'a', type: 'series' }, 'junk'], {
        meta: {
          pagination: { current_page: 2, per_page: 12, last_page: 4, total: 40, has_more: true },
        },
      }),
    });
    const page = await getCatalog({ genres: ['a', 'b'], search: '' });
    expect(web.request(0).url).toBe(`${BASE}/movies?genres%5B%5D=a&genres%5B%5D=b`);
    expect(web.request(0).headers.find(([n]) => n === 'Authorization')).toBeUndefined();
    expect(page.items.map((t) => [t.id, t.type])).toEqual([
      ['a', 'series'],
      ['', 'movie'],
    ]);
    expect(page.pagination).toEqual({
      currentPage: 2,
      perPage: 12,
      lastPage: 4,
      total: 40,
      hasMore: true,
    });
  });

  it('getCatalog without fields ends in "?", reads a non-list as empty and absent paging as defaults', async () => {
    web.answer({ json: envelope({ not: 'a list' }) });
    const page = await getCatalog();
    expect(web.request(0).url).toBe(`${BASE}/movies?`);
    expect(page).toEqual({
      items: [],
      pagination: { currentPage: 1, perPage: 20, lastPage: 1, total: 0, hasMore: false },
    });
  });

  it.each([
    ['a null pagination', { pagination: null }],
    ['a text pagination', { pagination: 'page 1' }],
    ['mistyped members', { pagination: { current_page: 'x', per_page: null, has_more: 'true' } }],
  ])('getCatalog reads %s as the paging defaults', async (_, meta) => {
    web.answer({ json: envelope([], { meta }) });
    expect((await getCatalog()).pagination).toEqual({
      currentPage: 1,
      perPage: 20,
      lastPage: 1,
      total: 0,
      hasMore: false,
    });
  });

  it.each([
    ['a null meta', null],
    ['a list as meta', []],
  ])('getCatalog fails on %s', async (_, meta) => {
    web.answer({ json: envelope([], { meta }) });
    await expect(getCatalog()).rejects.toThrow('پاسخ فهرست عنوانها معتبر نیست.');
  });

  it('getTitle encodes the slug and bypasses the HTTP cache', async () => {
    web.answer({ json: envelope({ slug: 'a b/c', title: 'x' }) });
    const title = await getTitle('a b/c');
    expect(web.request(0).url).toBe(`${BASE}/movies/a%20b%2Fc`);
    expect(web.request(0).init.cache).toBe('no-store');
    expect(title.slug).toBe('a b/c');
  });

  it('getCatalogFilterOptions filters the lists', async () => {
    web.answer({
      json: envelope({
        genres: [{ slug: 'drama', name: 'درام', extra: 1 }, { slug: 'x' }, 'y'],
        countries: ['Iran', 4],
        age_ratings: ['PG', null],
        year_min: 1950,
        year_max: 2026,
      }),
    });
    expect(await getCatalogFilterOptions()).toEqual({
      genres: [{ slug: 'drama', name: 'درام', extra: 1 }],
      countries: ['Iran'],
      ageRatings: ['PG'],
      yearMin: 1950,
      yearMax: 2026,
    });
    expect(web.request(0).url).toBe(`${BASE}/movies/filter-options`);
  });

  it.each([
    ['no year_max', { genres: [], countries: [], age_ratings: [], year_min: 1 }],
    ['a text year', { genres: [], countries: [], age_ratings: [], year_min: '1', year_max: 2 }],
    [
      'countries as object',
      { genres: [], countries: {}, age_ratings: [], year_min: 1, year_max: 2 },
    ],
    ['null data', null],
  ])('getCatalogFilterOptions fails on %s', async (_, data) => {
    web.answer({ json: envelope(data) });
    await expect(getCatalogFilterOptions()).rejects.toThrow('گزینههای فیلتر جستوجو معتبر نیستند.');
  });

  it('getSlides maps each entry in order', async () => {
    web.answer({ json: envelope([{ banner_url: 'b1', movie: { slug: 's1' } }, { movie: null }]) });
    const slides = await getSlides();
    expect(slides.map((s) => [s.bannerUrl, s.title.slug])).toEqual([
      ['b1', 's1'],
      [null, ''],
    ]);
  });

  it.each([
    ['data not a list', { slides: [] }],
    ['an entry that is not an object', [{ movie: {} }, 'x']],
  ])('getSlides fails on %s', async (_, data) => {
    web.answer({ json: envelope(data) });
    await expect(getSlides()).rejects.toThrow('اسلایدهای صفحه اصلی معتبر نیستند.');
  });
});

describe('categories', () => {
  const category = {
    key: 'top',
    title: 'برترین‌ها',
    default_title: 'Top',
    kind: 'collection',
    url: '/movies?collection=top-250',
    image_url: null,
    items_count: 250,
  };

  it('maps valid categories', async () => {
    web.answer({ json: envelope([category, { ...category, kind: 'genre', image_url: 'i.jpg' }]) });
    expect(await getCategories()).toEqual([
      {
        key: 'top',
        title: 'برترین‌ها',
        defaultTitle: 'Top',
        kind: 'collection',
        url: '/movies?collection=top-250',
        imageUrl: null,
        itemsCount: 250,
      },
      {
        key: 'top',
        title: 'برترین‌ها',
        defaultTitle: 'Top',
        kind: 'genre',
        url: '/movies?collection=top-250',
        imageUrl: 'i.jpg',
        itemsCount: 250,
      },
    ]);
  });

  it.each([
    ['data not a list', { items: [] }, 'پاسخ دستهبندیها معتبر نیست.'],
    ['an entry that is not an object', [category, 'x'], 'دستهبندی معتبر نیست.'],
    ['kind "tag"', [category, { ...category, kind: 'tag' }], 'ساختار دستهبندی معتبر نیست.'],
    ['image_url missing', [{ ...category, image_url: undefined }], 'ساختار دستهبندی معتبر نیست.'],
    ['items_count as text', [{ ...category, items_count: '3' }], 'ساختار دستهبندی معتبر نیست.'],
    ['default_title null', [{ ...category, default_title: null }], 'ساختار دستهبندی معتبر نیست.'],
  ])('fails the whole list on %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(getCategories()).rejects.toThrow(message);
  });
});

describe('collections and favourites', () => {
  it('getCollections maps as sent, with a null item list read as empty', async () => {
    web.answer({
      json: envelope([
        {
          id: 'c1',
          name: 'من',
          kind: 'custom',
          items_count: 1,
          items: [{ id: 'i', title: 't', type: 'movie', slug: 's', poster_url: 'p', note: 'n' }],
        },
        { id: 'c2', name: 'دیگر', kind: 'custom', items_count: 0, items: null },
      ]),
    });
    expect(await getCollections()).toEqual([
      {
        id: 'c1',
        name: 'من',
        kind: 'custom',
        itemsCount: 1,
        items: [{ id: 'i', title: 't', type: 'movie', slug: 's', posterUrl: 'p', note: 'n' }],
      },
      { id: 'c2', name: 'دیگر', kind: 'custom', itemsCount: 0, items: [] },
    ]);
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer tk']);
  });

  it.each([
    ['data not a list', { id: 'c' }, 'فهرست مجموعهها معتبر نیست.'],
    ['an entry not an object', ['c'], 'اطلاعات مجموعه معتبر نیست.'],
    ['items as an object', [{ id: 'c', items: {} }], 'اطلاعات مجموعه معتبر نیست.'],
    ['an item not an object', [{ id: 'c', items: [3] }], 'اطلاعات مجموعه معتبر نیست.'],
  ])('getCollections fails on %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(getCollections()).rejects.toThrow(message);
  });

  it('getCollection encodes the id and refuses a non-object', async () => {
    web.answer(
      { json: envelope({ id: '1 2', name: 'x', kind: 'k', items_count: 0 }) },
      { json: envelope([]) },
    );
    expect((await getCollection('1 2')).items).toEqual([]);
    expect(web.request(0).url).toBe(`${BASE}/collections/1%202`);
    await expect(getCollection('x')).rejects.toThrow('اطلاعات مجموعه معتبر نیست.');
  });

  it('getFavorites maps titles and refuses malformed lists', async () => {
    web.answer(
      { json: envelope([{ slug: 'a' }]) },
      { json: envelope({}) },
      { json: envelope([{ slug: 'a' }, 7]) },
    );
    expect((await getFavorites()).map((t) => t.slug)).toEqual(['a']);
    await expect(getFavorites()).rejects.toThrow('فهرست علاقهمندیها معتبر نیست.');
    await expect(getFavorites()).rejects.toThrow('فهرست علاقهمندیها معتبر نیست.');
  });

  it.each([
    [true, 'POST', { is_favorite: false }, false],
    [false, 'DELETE', { is_favorite: false }, false],
    [true, 'POST', { is_favorite: true }, true],
  ])(
    'setFavorite(%s) sends %s and yields what the service reports',
    async (on, method, data, expected) => {
      web.answer({ json: envelope(data) });
      await expect(setFavorite('my-film', on)).resolves.toBe(expected);
      expect(web.request(0)).toMatchObject({
        url: `${BASE}/favorites/my-film`,
        method,
        body: null,
      });
      expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer tk']);
    },
  );

  it('keeps a slug inside its path segment', async () => {
    web.answer({ json: envelope({ is_favorite: true }) });
    await getFavorite('../auth/logout?x=1');
    expect(web.request(0).url).toBe(`${BASE}/favorites/..%2Fauth%2Flogout%3Fx%3D1`);
  });

  it.each([[null], [{}], [{ is_favorite: 'true' }]])(
    'favourite state %j is refused',
    async (data) => {
      web.answer({ json: envelope(data) });
      await expect(getFavorite('a')).rejects.toThrow('وضعیت علاقهمندی معتبر نیست.');
    },
  );
});

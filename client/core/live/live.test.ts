import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { getLiveCategories, getLiveChannel, getLiveChannels, mapLiveCategory } from './liveService';

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

beforeEach(() => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
});
afterEach(() => vi.unstubAllGlobals());

const channel = (extra: Record<string, unknown> = {}) => ({
  id: 'c1',
  slug: 'irib-1',
  name: 'شبکه یک',
  logo_url: 'l.png',
  country_code: 'IR',
  is_featured: true,
  categories: [{ id: 'k1', slug: 'news', name: 'News' }],
  streams: [{ id: 's1', quality: '720p', label: 'HD', is_primary: true }],
  ...extra,
});

describe('category names', () => {
  it.each([
    ['kids', 'whatever', 'کودک'],
    ['k-1', 'Kids', 'کودک'],
    ['sport', 'x', 'ورزشی'],
    ['x', 'Sports', 'ورزشی'],
    ['news_politics', 'News Politics', 'News Politics'],
    ['x', ' Kids ', ' Kids '],
    ['LIFE STYLE', 'n', 'n'],
    ['x', 'life\tstyle', 'life\tstyle'],
    ['Children', 'y', 'کودک'],
    ['constructor', 'toString', 'toString'],
    ['y', 'Movies', 'فیلم'],
  ])('slug %j, name %j shows %j', (slug, name, expected) => {
    expect(mapLiveCategory({ id: '1', slug, name }).name).toBe(expected);
  });

  it.each([
    ['not an object', 'news', 'پاسخ تلویزیون معتبر نیست.'],
    ['slug missing first', { name: 1, id: 1 }, 'فیلد slug شبکه معتبر نیست.'],
    ['name next', { slug: 's', id: 1 }, 'فیلد name شبکه معتبر نیست.'],
    ['id last', { slug: 's', name: 'n', id: 5 }, 'فیلد id شبکه معتبر نیست.'],
  ])('fails when %s', (_, value, message) => {
    expect(() => mapLiveCategory(value)).toThrow(message);
  });
});

describe('getLiveChannels', () => {
  it('sends page, per_page, category and q in that order and maps channels', async () => {
    web.answer({
      json: envelope([channel()], { meta: { current_page: 2, last_page: 5, total: '200' } }),
    });
    const page = await getLiveChannels({ search: 'شبکه یک', category: 'news', page: 2 });
    expect(web.request(0).url).toBe(
      `${BASE}/live-channels?page=2&per_page=48&category=news&q=%D8%B4%D8%A8%DA%A9%D9%87+%DB%8C%DA%A9`,
    );
    expect(page.pagination).toEqual({
      currentPage: 2,
      perPage: 48,
      lastPage: 5,
      total: 200,
      hasMore: true,
    });
    expect(page.items).toEqual([
      {
        id: 'c1',
        slug: 'irib-1',
        name: 'شبکه یک',
        logoUrl: 'l.png',
        countryCode: 'IR',
        isFeatured: true,
        categories: [{ id: 'k1', slug: 'news', name: 'اخبار' }],
        streams: [{ id: 's1', quality: '720p', label: 'HD', isPrimary: true }],
      },
    ]);
  });

  it.each([
    [
      'page 3 of 3, whatever has_more says',
      { current_page: 3, last_page: 3, has_more: true },
      1,
      { currentPage: 3, lastPage: 3, total: 0, hasMore: false },
    ],
    ['no paging members', {}, 4, { currentPage: 4, lastPage: 4, total: 0, hasMore: false }],
    ['a null meta', null, 2, { currentPage: 2, lastPage: 2, total: 0, hasMore: false }],
    ['meta as a list', [], 1, { currentPage: 1, lastPage: 1, total: 0, hasMore: false }],
    [
      'text numbers',
      { current_page: '1', last_page: '2', total: '60' },
      1,
      { currentPage: 1, lastPage: 2, total: 60, hasMore: true },
    ],
  ])('pages: %s', async (_, meta, requested, expected) => {
    web.answer({ json: envelope([], { meta }) });
    const page = await getLiveChannels({ page: requested });
    expect(page.pagination).toEqual({ perPage: 48, ...expected });
  });

  it('defaults to page 1 and leaves out an empty search and category', async () => {
    web.answer({ json: envelope([]) });
    await getLiveChannels({ search: '', category: '' });
    expect(web.request(0).url).toBe(`${BASE}/live-channels?page=1&per_page=48`);
  });

  it.each([
    [
      'a channel without streams',
      [channel(), channel({ streams: undefined })],
      'دستهبندی یا پخشهای شبکه معتبر نیست.',
    ],
    [
      'categories as an object',
      [channel({ categories: {} })],
      'دستهبندی یا پخشهای شبکه معتبر نیست.',
    ],
    ['a numeric channel id', [channel({ id: 1 })], 'فیلد id شبکه معتبر نیست.'],
    ['a channel without a slug', [channel({ slug: null })], 'فیلد slug شبکه معتبر نیست.'],
    [
      'a stream without id',
      [channel({ streams: [{ quality: 'x' }] })],
      'فیلد stream.id شبکه معتبر نیست.',
    ],
    ['a stream as text', [channel({ streams: ['s'] })], 'پاسخ تلویزیون معتبر نیست.'],
    [
      'a bad category',
      [channel({ categories: [{ id: 'k', slug: 'x' }] })],
      'فیلد name شبکه معتبر نیست.',
    ],
    ['a channel as text', ['c'], 'پاسخ تلویزیون معتبر نیست.'],
    ['data not a list', { channels: [] }, 'پاسخ تلویزیون معتبر نیست.'],
  ])('fails the whole page on %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(getLiveChannels()).rejects.toThrow(message);
  });
});

describe('categories and one channel', () => {
  it('getLiveCategories maps names and refuses a non-list', async () => {
    web.answer(
      { json: envelope([{ id: '1', slug: 'kids', name: 'Kids' }]) },
      { json: envelope({}) },
    );
    expect(await getLiveCategories()).toEqual([{ id: '1', slug: 'kids', name: 'کودک' }]);
    expect(web.request(0).url).toBe(`${BASE}/live-channels/categories`);
    await expect(getLiveCategories()).rejects.toThrow('پاسخ تلویزیون معتبر نیست.');
  });

  it('getLiveChannel encodes the slug, needs no token and maps strictly', async () => {
    web.answer({
      json: envelope(
        channel({ logo_url: 5, is_featured: 'yes', streams: [{ id: 's', is_primary: 1 }] }),
      ),
    });
    const read = await getLiveChannel('a/b c');
    expect(web.request(0).url).toBe(`${BASE}/live-channels/a%2Fb%20c`);
    expect(web.request(0).headers.some(([n]) => n === 'Authorization')).toBe(false);
    expect(read).toMatchObject({
      logoUrl: null,
      isFeatured: false,
      streams: [{ id: 's', quality: null, label: null, isPrimary: false }],
    });
  });
});

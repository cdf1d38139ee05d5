import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mapLiveChannel } from '../../core/live/liveService';
import type { LiveChannel, PageResult } from '../../core';
import {
  AirplaneIcon,
  AtomIcon,
  BabyIcon,
  BookOpenIcon,
  BriefcaseIcon,
  CarIcon,
  CloudSunIcon,
  CookingPotIcon,
  FilmSlateIcon,
  GameControllerIcon,
  GlobeIcon,
  HeartIcon,
  HouseIcon,
  MusicNotesIcon,
  NewspaperIcon,
  ShoppingBagIcon,
  SoccerBallIcon,
  SparkleIcon,
  TelevisionSimpleIcon,
  UsersThreeIcon,
} from './icons';
import {
  LIVE_LIST_TEXTS,
  SEARCH_DEBOUNCE_MS,
  categoryIcon,
  channelFooter,
  channelsRequest,
  listBody,
  liveListKeys,
  nextPageParam,
  shouldFetchNextPage,
} from './liveRules';
import { useDebouncedSearch } from './useDebouncedSearch';
import { rowsOf } from '../../ui/grid/gridMetrics';

describe('category icons', () => {
  it.each([
    ['animation', SparkleIcon],
    ['auto', CarIcon],
    ['business', BriefcaseIcon],
    ['classic', FilmSlateIcon],
    ['comedy', SparkleIcon],
    ['cooking', CookingPotIcon],
    ['culture', BookOpenIcon],
    ['documentary', GlobeIcon],
    ['education', BookOpenIcon],
    ['entertainment', GameControllerIcon],
    ['family', UsersThreeIcon],
    ['general', TelevisionSimpleIcon],
    ['interactive', GameControllerIcon],
    ['kids', BabyIcon],
    ['legislative', BriefcaseIcon],
    ['lifestyle', HeartIcon],
    ['movies', FilmSlateIcon],
    ['music', MusicNotesIcon],
    ['news', NewspaperIcon],
    ['outdoor', GlobeIcon],
    ['public', HouseIcon],
    ['relax', HeartIcon],
    ['religious', SparkleIcon],
    ['science', AtomIcon],
    ['series', FilmSlateIcon],
    ['shop', ShoppingBagIcon],
    ['sports', SoccerBallIcon],
    ['travel', AirplaneIcon],
    ['weather', CloudSunIcon],
  ])('%s has its own icon', (slug, icon) => {
    expect(categoryIcon(slug)).toBe(icon);
  });

  it.each([['Sports'], ['NEWS'], ['regional_tv'], ['sport'], ['constructor'], ['']])(
    '%j falls back to the plain television set',
    (slug) => {
      expect(categoryIcon(slug)).toBe(TelevisionSimpleIcon);
    },
  );

  it('gives the "all" chip the plain television set', () => {
    expect(categoryIcon(null)).toBe(TelevisionSimpleIcon);
  });
});

const channel = (id: string, categories: { slug: string; name: string }[] = []) =>
  mapLiveChannel({
    id,
    slug: `c${id}`,
    name: `Channel ${id}`,
    categories: categories.map((category, index) => ({ id: String(index), ...category })),
    streams: [],
  });

const page = (currentPage: number, lastPage: number): PageResult<LiveChannel> => ({
  items: [],
  pagination: {
    currentPage,
    perPage: 48,
    lastPage,
    total: lastPage * 48,
    hasMore: currentPage < lastPage,
  },
});

describe('paging', () => {
  it('keys an entry by category and effective search text', () => {
    expect(liveListKeys.categories).toEqual(['live-tv-categories']);
    expect(liveListKeys.channels(undefined, '')).toEqual(['live-channels', undefined, '']);
    expect(liveListKeys.channels('sports', 'و')).toEqual(['live-channels', 'sports', 'و']);
  });

  it.each([
    [undefined, '', 1, { page: 1 }],
    ['', '', 2, { page: 2 }],
    ['news', '', 1, { page: 1, category: 'news' }],
    [undefined, 'خبر', 3, { page: 3, search: 'خبر' }],
    ['kids', 'a', 1, { page: 1, category: 'kids', search: 'a' }],
  ])('category %j and search %j on page %i ask for %o', (category, search, number, request) => {
    expect(channelsRequest(category, search, number)).toEqual(request);
  });

  it('asks for the page after the last while the service has more', () => {
    expect(nextPageParam(page(1, 3))).toBe(2);
    expect(nextPageParam(page(2, 3))).toBe(3);
    expect(nextPageParam(page(3, 3))).toBeUndefined();
  });

  const approach = {
    distanceToEnd: 360,
    viewHeight: 800,
    hasNextPage: true,
    fetchingNextPage: false,
  };
  it.each([
    ['within 0.45 of the view height', {}, true],
    ['at the end', { distanceToEnd: 0 }, true],
    ['farther away', { distanceToEnd: 361 }, false],
    ['with no more pages', { hasNextPage: false }, false],
    ['while a page is on its way', { fetchingNextPage: true }, false],
    ['in a view without height (hidden)', { viewHeight: 0, distanceToEnd: 0 }, false],
  ])('fetches the next page %s: %s', (_name, over, expected) => {
    expect(shouldFetchNextPage({ ...approach, ...over })).toBe(expected);
  });

  it('lays the channels out in rows of the column count', () => {
    const ids = (rows: LiveChannel[][]) => rows.map((row) => row.map((entry) => entry.id));
    const items = ['1', '2', '3', '4', '5'].map((id) => channel(id));
    expect(ids(rowsOf(items, 2))).toEqual([['1', '2'], ['3', '4'], ['5']]);
    expect(ids(rowsOf(items, 5))).toEqual([['1', '2', '3', '4', '5']]);
    expect(rowsOf([], 3)).toEqual([]);
  });
});

describe('what the list shows', () => {
  const base = { channelCount: 0, pending: false, failed: false, errorMessage: '', search: '' };
  it.each([
    ['the first page on its way', { pending: true }, { kind: 'loading' }],
    [
      'a failed first page',
      { failed: true, errorMessage: 'خطا' },
      { kind: 'error', message: 'خطا' },
    ],
    [
      'a search that found nothing',
      { search: 'zz' },
      { kind: 'empty', line: LIVE_LIST_TEXTS.noMatch },
    ],
    ['no channels at all', {}, { kind: 'empty', line: LIVE_LIST_TEXTS.noChannels }],
    [
      'channels, even after a failed later page',
      { channelCount: 4, failed: true },
      { kind: 'grid' },
    ],
    ['channels while a refresh runs', { channelCount: 4, pending: true }, { kind: 'grid' }],
  ])('%s', (_name, over, expected) => {
    expect(listBody({ ...base, ...over })).toEqual(expected);
  });

  it('joins the category names in the footer, or names a channel without any', () => {
    expect(channelFooter(channel('1'))).toBe('شبکه تلویزیونی');
    expect(
      channelFooter(
        channel('2', [
          { slug: 'kids', name: 'x' },
          { slug: 'entertainment', name: 'y' },
        ]),
      ),
    ).toBe('کودک · سرگرمی');
  });
});

describe('search box debounce', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('searches 350 ms after the last keystroke, one letter is enough, blanks trimmed', () => {
    const { result, rerender } = renderHook(({ text }) => useDebouncedSearch(text), {
      initialProps: { text: '' },
    });
    rerender({ text: ' و' });
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1));
    expect(result.current).toBe('');
    rerender({ text: ' ور ' }); // a new keystroke starts the wait again
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS - 1));
    expect(result.current).toBe('');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe('ور');
    rerender({ text: '' }); // emptying the box lists everything again
    act(() => vi.advanceTimersByTime(SEARCH_DEBOUNCE_MS));
    expect(result.current).toBe('');
  });

  it('drops a pending search when the screen goes away', () => {
    const { rerender, unmount } = renderHook(({ text }) => useDebouncedSearch(text), {
      initialProps: { text: '' },
    });
    rerender({ text: 'a' });
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

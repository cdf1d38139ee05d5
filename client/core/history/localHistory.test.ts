import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addSearchHistory,
  clearSearchHistory,
  getLocalProgress,
  getSearchHistory,
  saveLocalProgress,
} from './localHistory';

beforeEach(() => {
  localStorage.clear();
  vi.useRealTimers();
});

const save = (slug: string, extra: Record<string, number> = {}) =>
  saveLocalProgress({ slug, title: `t-${slug}`, position: 10, duration: 100, ...extra });

describe('local progress', () => {
  it('stores under its key with the save moment in UTC and episode fields only for episodes', async () => {
    vi.useFakeTimers({ now: new Date('2026-03-01T12:30:00+03:30') });
    await save('film');
    await save('show', { season: 2, episode: 5 });
    const stored: unknown = JSON.parse(localStorage.getItem('noralux.local-progress') ?? 'null');
    expect(stored).toEqual([
      {
        slug: 'show',
        title: 't-show',
        position: 10,
        duration: 100,
        updatedAt: '2026-03-01T09:00:00.000Z',
        season: 2,
        episode: 5,
      },
      {
        slug: 'film',
        title: 't-film',
        position: 10,
        duration: 100,
        updatedAt: '2026-03-01T09:00:00.000Z',
      },
    ]);
  });

  it('moves a saved title to the front without duplicating it', async () => {
    await save('a');
    await save('b');
    await save('c');
    await save('a', { position: 50 });
    const list = await getLocalProgress();
    expect(list.map((e) => e.slug)).toEqual(['a', 'c', 'b']);
    expect(list[0]?.position).toBe(50);
  });

  it('keeps twenty: the 21st title pushes the oldest out', async () => {
    for (let i = 1; i <= 21; i += 1) await save(`s${i}`);
    const slugs = (await getLocalProgress()).map((e) => e.slug);
    expect(slugs).toHaveLength(20);
    expect(slugs[0]).toBe('s21');
    expect(slugs).not.toContain('s1');
    expect(slugs.at(-1)).toBe('s2');
  });
});

describe('search history', () => {
  it('moves a repeated term to the front; the ninth distinct term drops the oldest', async () => {
    for (const term of ['one', 'two', 'three']) await addSearchHistory(term);
    await addSearchHistory('one');
    expect(await getSearchHistory()).toEqual(['one', 'three', 'two']);
    for (let i = 4; i <= 9; i += 1) await addSearchHistory(`term${i}`);
    const list = await getSearchHistory();
    expect(list).toHaveLength(8);
    expect(list[0]).toBe('term9');
    expect(list).not.toContain('two');
  });

  it('stores terms unchanged and compares them exactly', async () => {
    await addSearchHistory(' Dune ');
    await addSearchHistory('dune');
    expect(await getSearchHistory()).toEqual(['dune', ' Dune ']);
    expect(localStorage.getItem('noralux.search-history')).toBe('["dune"," Dune "]');
  });

  it('clears by removing the key', async () => {
    await addSearchHistory('x');
    await clearSearchHistory();
    expect(localStorage.getItem('noralux.search-history')).toBeNull();
    expect(await getSearchHistory()).toEqual([]);
  });
});

describe('bad stored data', () => {
  it.each([
    ['not JSON', '{oops'],
    ['JSON but not a list', '{"a":1}'],
    ['JSON null', 'null'],
  ])('reads %s as an empty list and the next save overwrites it', async (_, stored) => {
    localStorage.setItem('noralux.local-progress', stored);
    localStorage.setItem('noralux.search-history', stored);
    expect(await getLocalProgress()).toEqual([]);
    expect(await getSearchHistory()).toEqual([]);
    await save('a');
    await addSearchHistory('q');
    expect((await getLocalProgress()).map((e) => e.slug)).toEqual(['a']);
    expect(await getSearchHistory()).toEqual(['q']);
  });

  it('skips stored entries of the wrong shape', async () => {
    localStorage.setItem(
      'noralux.local-progress',
      JSON.stringify([
        { slug: 1 },
        'x',
        { slug: 'ok', title: 't', position: 1, duration: 0, updatedAt: 'u' },
      ]),
    );
    localStorage.setItem('noralux.search-history', JSON.stringify(['a', 3, null, 'b']));
    expect((await getLocalProgress()).map((e) => e.slug)).toEqual(['ok']);
    expect(await getSearchHistory()).toEqual(['a', 'b']);
  });
});

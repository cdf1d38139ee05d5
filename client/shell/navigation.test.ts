import { describe, expect, it } from 'vitest';
import {
  backTarget,
  planBack,
  planPush,
  planReplace,
  readSnapshot,
  signature,
  stateForPath,
} from './navigationState';
import type { NavigationState } from './navigationState';
import { activeTabFor, matchRoute, routePath } from './routes';
import { backKeyAction } from './backKeys';
import { lowestShownLayer, shownLayers } from './RootStack';

function must<T>(value: T | null): T {
  if (value === null) throw new Error('expected a plan');
  return value;
}

function ids() {
  let n = 0;
  return () => `e${String(++n)}`;
}

const home: NavigationState = { tabPath: '/', stack: [], below: null };

describe('route table', () => {
  it.each([
    ['/', 'index', {}],
    ['/downloads', 'downloads', {}],
    ['/downloads/42', 'downloads/[id]', { id: '42' }],
    ['/category/top-250', 'category/[key]', { key: 'top-250' }],
    ['/title/%D9%81%DB%8C%D9%84%D9%85', 'title/[slug]', { slug: 'فیلم' }],
    ['/watch/dark?season=2&episode=3', 'watch/[slug]', { slug: 'dark', season: '2', episode: '3' }],
    ['/subscription', 'subscription/index', {}],
    ['/subscription/result?payment=p1', 'subscription/result', { payment: 'p1' }],
    ['/tv/news', 'tv/[slug]', { slug: 'news' }],
    ['/login', 'login', {}],
  ])('%s is %s', (path, name, params) => {
    const match = matchRoute(path);
    expect(match?.route.name).toBe(name);
    expect(match?.params).toEqual(params);
  });

  it.each(['/nowhere', '/title', '/title/a/b', '/title/%E0%A4%A'])('%s matches nothing', (path) => {
    expect(matchRoute(path)).toBeNull();
  });

  it('builds paths with encoded segments and query parameters', () => {
    expect(routePath('/title/[slug]', { slug: 'a b/c' })).toBe('/title/a%20b%2Fc');
    expect(routePath('/watch/[slug]', { slug: 'dark', season: 1, episode: 2 })).toBe(
      '/watch/dark?season=1&episode=2',
    );
    expect(routePath('/watch/[slug]', { slug: 'x', season: undefined })).toBe('/watch/x');
  });

  it('marks no tab active while a category is shown', () => {
    expect(activeTabFor('/category/drama')).toBeNull();
    expect(activeTabFor('/search')).toBe('search');
  });
});

describe('back rules', () => {
  it.each([
    [
      'a pushed screen pops itself',
      { tabPath: '/catalog', stack: [{ id: 'a', path: '/title/x' }] },
      { tabPath: '/catalog', stack: [] },
    ],
    [
      'another tab goes back to home',
      { tabPath: '/search', stack: [] },
      { tabPath: '/', stack: [] },
    ],
    [
      'a category goes back to home',
      { tabPath: '/category/drama', stack: [] },
      { tabPath: '/', stack: [] },
    ],
  ])('%s', (_name, from, to) => {
    expect(backTarget({ ...from, below: null })).toEqual({ ...to, below: null });
  });

  it('does nothing on the home tab', () => {
    expect(backTarget(home)).toBeNull();
    expect(planBack(home)).toBeNull();
  });

  it('steps back in history when the previous entry shows the target', () => {
    const newId = ids();
    const pushed = planPush(home, '/title/x', newId);
    expect(pushed?.history).toBe('push');
    expect(pushed?.next.below).toBe(signature(home));
    expect(planBack(must(pushed).next)?.history).toBe('pop');
  });

  it('replaces the entry when the target is not what lies below in history', () => {
    const opened = stateForPath('/title/x', ids());
    expect(opened).toMatchObject({ tabPath: '/', stack: [{ path: '/title/x' }] });
    const back = planBack(opened);
    expect(back).toEqual({ history: 'replace', next: { tabPath: '/', stack: [], below: null } });
  });

  it('keeps only home behind another tab', () => {
    const newId = ids();
    const catalog = must(planPush(home, '/catalog', newId));
    expect(catalog.history).toBe('push');
    const search = must(planPush(catalog.next, '/search', newId));
    expect(search.history).toBe('replace');
    expect(search.next.below).toBe(signature(home));
    // Back from the second tab is one step back in history, to home.
    expect(planBack(search.next)).toMatchObject({ history: 'pop', next: { tabPath: '/' } });
    // The home button from there is the same step.
    expect(planPush(search.next, '/', newId)?.history).toBe('pop');
  });

  it('opens a category inside the tab shell; its back shows home, not categories', () => {
    const newId = ids();
    const catalog = must(planPush(home, '/catalog', newId)).next;
    const category = must(planPush(catalog, '/category/drama', newId)).next;
    expect(category).toMatchObject({ tabPath: '/category/drama', stack: [] });
    expect(backTarget(category)).toEqual(home);
  });

  it('switching to a tab from a pushed screen uncovers the tab shell', () => {
    const newId = ids();
    const title = must(planPush(home, '/title/x', newId)).next;
    const search = must(planPush(title, '/search', newId));
    expect(search.history).toBe('push');
    expect(search.next).toMatchObject({ tabPath: '/search', stack: [] });
  });

  it('pushing the same path twice gives two screens', () => {
    const newId = ids();
    const first = must(planPush(home, '/title/x', newId)).next;
    const second = must(planPush(first, '/title/x', newId)).next;
    expect(second.stack.map((entry) => entry.id)).toEqual(['e1', 'e2']);
  });

  it('pressing the current tab again does nothing', () => {
    expect(planPush({ tabPath: '/search', stack: [], below: null }, '/search', ids())).toBeNull();
  });

  it('replace swaps the top entry only', () => {
    const newId = ids();
    const title = must(planPush(home, '/title/x', newId)).next;
    const replaced = must(planReplace(title, '/subscription/result?payment=1', newId));
    expect(replaced.history).toBe('replace');
    expect(replaced.next.stack.map((entry) => entry.path)).toEqual([
      '/subscription/result?payment=1',
    ]);
    expect(replaced.next.below).toBe(title.below);
  });
});

describe('history snapshots', () => {
  const snapshot = { tabPath: '/', stack: [{ id: 'a', path: '/title/x' }], below: '/' };

  it('reads back a snapshot stored under its own address', () => {
    expect(readSnapshot(snapshot, '/title/x')).toEqual(snapshot);
  });

  it.each([
    ['another address', snapshot, '/title/y'],
    ['a tab path in the stack', { ...snapshot, stack: [{ id: 'a', path: '/search' }] }, '/search'],
    ['a stack path as tab', { ...snapshot, tabPath: '/title/x', stack: [] }, '/title/x'],
    ['a malformed entry', { ...snapshot, stack: [{ id: 1, path: '/title/x' }] }, '/title/x'],
    ['no object', 'nav', '/'],
  ])('ignores %s', (_name, value, path) => {
    expect(readSnapshot(value, path)).toBeNull();
  });
});

describe('visible layers', () => {
  it.each([
    [[], -1],
    [['/title/x'], 0],
    [['/login'], -1],
    [['/title/x', '/login'], 0],
    [['/title/x', '/watch/x'], 1],
  ])('stack %j shows from layer %i', (paths, lowest) => {
    expect(lowestShownLayer(paths)).toBe(lowest);
  });
});

describe('layers during a transition', () => {
  // Layer 0 is the tab shell; `arrived` lists the stack entries whose entrance has ended.
  it.each([
    ['a push on its way keeps the tab shell', ['/title/x'], [], [true, true]],
    ['an arrived push hides the tab shell', ['/title/x'], [0], [false, true]],
    [
      'a second push on its way keeps the first',
      ['/title/x', '/title/y'],
      [0],
      [false, true, true],
    ],
    ['a modal on its way keeps what it covers', ['/title/x', '/login'], [0], [false, true, true]],
    [
      'an arrived modal still shows what it covers',
      ['/title/x', '/login'],
      [0, 1],
      [false, true, true],
    ],
    ['a fade on its way over a modal', ['/login', '/watch/x'], [], [true, true, true]],
  ])('%s', (_, paths, arrived, shown) => {
    expect(shownLayers(paths, (index) => arrived.includes(index))).toEqual(shown);
  });
});

describe('back keys', () => {
  const plain = {
    altKey: false,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    defaultPrevented: false,
  };
  function field(tag: string, type?: string): Element {
    const element = document.createElement(tag);
    if (type) element.setAttribute('type', type);
    return element;
  }

  it.each([
    ['Escape', { key: 'Escape' }, null, 'back-unless-claimed'],
    ['Alt+Left', { key: 'ArrowLeft', altKey: true }, null, 'back-now'],
    ['Escape on a button', { key: 'Escape' }, field('button'), 'back-unless-claimed'],
    ['Escape on a checkbox', { key: 'Escape' }, field('input', 'checkbox'), 'back-unless-claimed'],
    ['Escape in a text input', { key: 'Escape' }, field('input', 'search'), null],
    ['Alt+Left in a text area', { key: 'ArrowLeft', altKey: true }, field('textarea'), null],
    ['Escape already taken', { key: 'Escape', defaultPrevented: true }, null, null],
    ['Escape while composing', { key: 'Escape', isComposing: true }, null, null],
    ['Shift+Escape', { key: 'Escape', shiftKey: true }, null, null],
    ['Alt+Escape', { key: 'Escape', altKey: true }, null, null],
    ['plain Left', { key: 'ArrowLeft' }, null, null],
    ['Ctrl+Alt+Left', { key: 'ArrowLeft', altKey: true, ctrlKey: true }, null, null],
  ])('%s', (_, key, focused, expected) => {
    expect(backKeyAction({ ...plain, ...key }, focused)).toBe(expected);
  });
});

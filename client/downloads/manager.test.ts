import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { film, series, variant } from '../playback/testing/fixtures';
import { createDownloadManager, PROGRESS_WRITE_DELAY_MS } from './manager';
import type { DownloadDependencies } from './manager';
import {
  DOWNLOAD_DIRECTORY_KEY,
  DOWNLOAD_MESSAGES,
  DOWNLOADS_KEY,
  getDownloadChoices,
} from './records';
import type { DownloadEntry } from './records';
import type { PlaybackChoice } from '../playback/choices';
import type { DownloadStorage, TransferEnd, TransferListener, TransferStart } from './storage';

const ORIGIN = 'https://service.example';
const MOVIE = film('the-film', [
  variant('dubbed', {
    '1080p': [{ id: 'file-aaaaaaaa1' }],
    '720p': [{ id: 'file-bbbbbbbb2', url: '/api/v1/archive/files/2' }],
  }),
]);
const [PLAIN, ARCHIVE] = getDownloadChoices(MOVIE) as [PlaybackChoice, PlaybackChoice];

/** A storage that records every call; transfers end only when the test says. */
function fakeStorage() {
  const calls: string[] = [];
  const starts: TransferStart[] = [];
  let listener: TransferListener | null = null;
  let pauseAnswer: TransferEnd = {
    id: '',
    status: 'paused',
    bytesWritten: 400,
    totalBytes: 1000,
    validator: '"v1"',
    path: '',
    error: null,
  };
  const storage: DownloadStorage = {
    prepare: vi.fn(async () => {
      calls.push('prepare');
      return '/home/u/Documents/Noralux';
    }),
    start: vi.fn(async (request: TransferStart) => {
      calls.push('start');
      starts.push(request);
      return `/home/u/Documents/Noralux/${request.fileName}`;
    }),
    pause: vi.fn(async () => {
      calls.push('pause');
      return pauseAnswer;
    }),
    remove: vi.fn(async (id: string) => {
      calls.push(`remove ${id}`);
    }),
    chooseFolder: vi.fn(async () => '/media/films'),
    play: vi.fn(async () => ({ id: 'r', url: 'http://127.0.0.1:1/r' })),
    listen: (given) => {
      listener = given;
    },
  };
  return {
    storage,
    calls,
    starts,
    answerPauseWith: (answer: TransferEnd) => {
      pauseAnswer = answer;
    },
    events: () => {
      if (!listener) throw new Error('not listening');
      return listener;
    },
  };
}

function setUp(
  options: { stored?: string; token?: string | null; refusal?: string; titles?: unknown[] } = {},
) {
  const fake = fakeStorage();
  const kept = new Map<string, string>();
  if (options.stored !== undefined) kept.set(DOWNLOADS_KEY, options.stored);
  const writes: string[] = [];
  const deps: DownloadDependencies = {
    storage: fake.storage,
    keyValue: {
      getItem: (key) => kept.get(key) ?? null,
      setItem: (key, value) => {
        kept.set(key, value);
        writes.push(key);
      },
    },
    getTitle: vi.fn(async () => MOVIE),
    checkAccess: vi.fn(async () => {
      fake.calls.push('access');
      if (options.refusal) throw new Error(options.refusal);
      return { token: options.token === undefined ? 'tk' : options.token };
    }),
    getExternalUrl: vi.fn(async () => {
      fake.calls.push('external');
      return 'https://cdn.example/archive/2.mkv?sig=1';
    }),
    serviceOrigin: () => ORIGIN,
    now: () => new Date('2026-12-15T10:00:00Z'),
  };
  const manager = createDownloadManager(deps);
  const storedList = () => JSON.parse(kept.get(DOWNLOADS_KEY) ?? 'null') as DownloadEntry[] | null;
  const entries = () => manager.store.getState().entries;
  return { manager, deps, fake, kept, writes, storedList, entries };
}

const request = (choice = PLAIN) => ({
  title: MOVIE,
  choice,
  season: null,
  episode: null,
});

describe('enqueueDownload', () => {
  it('adds a running entry at the front, saved at once, and starts the transfer', async () => {
    const { manager, fake, storedList } = setUp();
    const entry = await manager.enqueueDownload(request());
    expect(entry).toMatchObject({
      id: 'file-aaaaaaaa1',
      slug: 'the-film',
      status: 'downloading',
      bytesWritten: 0,
      fileName: 'the-film-1080p-aaaaaaa1.mp4',
      localUri: '/home/u/Documents/Noralux/the-film-1080p-aaaaaaa1.mp4',
      createdAt: '2026-12-15T10:00:00.000Z',
      completedAt: null,
    });
    expect(fake.calls).toEqual(['access', 'prepare', 'start']);
    expect(fake.starts[0]).toEqual({
      id: 'file-aaaaaaaa1',
      url: `${ORIGIN}/media/files/file-aaaaaaaa1/x.mp4`,
      headers: [['Authorization', 'Bearer tk']],
      fileName: 'the-film-1080p-aaaaaaa1.mp4',
    });
    expect(storedList()?.map((e) => e.id)).toEqual(['file-aaaaaaaa1']);
  });

  it('sends no bearer header without a token (free access)', async () => {
    const { manager, fake } = setUp({ token: null });
    await manager.enqueueDownload(request());
    expect(fake.starts[0]?.headers).toEqual([]);
  });

  it('asks an archive file’s address before preparing the folder, and sends it bare', async () => {
    const { manager, fake } = setUp();
    const entry = await manager.enqueueDownload(request(ARCHIVE));
    expect(fake.calls).toEqual(['access', 'external', 'prepare', 'start']);
    expect(fake.starts[0]).toMatchObject({
      url: 'https://cdn.example/archive/2.mkv?sig=1',
      headers: [],
    });
    expect(entry.fileName).toBe('the-film-720p-bbbbbbb2.mkv');
  });

  it.each([
    [
      'a refusal',
      { refusal: 'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.' },
      'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.',
    ],
    ['no storage', {}, 'file storage is not available here'],
  ])('%s adds nothing', async (name, options, message) => {
    const { manager, fake, entries, kept } = setUp(options);
    if (name === 'no storage') {
      fake.storage.prepare = () => Promise.reject(new Error(message));
    }
    await expect(manager.enqueueDownload(request())).rejects.toThrow(message);
    expect(entries()).toEqual([]);
    expect(kept.has(DOWNLOADS_KEY)).toBe(false);
    expect(fake.starts).toEqual([]);
  });

  it('returns a live entry unchanged and makes an entry in error anew', async () => {
    const { manager, fake } = setUp();
    const first = await manager.enqueueDownload(request());
    expect(await manager.enqueueDownload(request())).toBe(first);
    expect(fake.starts).toHaveLength(1);

    fake.events().end({
      id: first.id,
      status: 'error',
      bytesWritten: 10,
      totalBytes: null,
      path: '',
      validator: '',
      error: null,
    });
    const again = await manager.enqueueDownload(request());
    expect(fake.calls).toContain(`remove ${first.id}`);
    expect(again.status).toBe('downloading');
    expect(fake.starts).toHaveLength(2);
  });
});

describe('the entry’s states', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('writes progress at most a second later and state changes at once', async () => {
    const { manager, fake, storedList, writes } = setUp();
    const { id } = await manager.enqueueDownload(request());
    const saved = writes.length;
    const report = (bytesWritten: number, totalBytes: number | null) =>
      fake.events().progress({ id, bytesWritten, totalBytes });

    report(100, 1000);
    report(200, 0);
    expect(manager.store.getState().entries[0]).toMatchObject({
      bytesWritten: 200,
      totalBytes: 1000,
    });
    expect(writes.length).toBe(saved);
    vi.advanceTimersByTime(PROGRESS_WRITE_DELAY_MS - 1);
    expect(writes.length).toBe(saved);
    vi.advanceTimersByTime(1);
    expect(writes.length).toBe(saved + 1);
    expect(storedList()?.[0]?.bytesWritten).toBe(200);

    // A pending delayed write is dropped when the state changes.
    report(300, 1000);
    await manager.pauseDownload(id);
    expect(storedList()?.[0]).toMatchObject({
      status: 'paused',
      bytesWritten: 400,
      resumeData: { bytesWritten: 400, totalBytes: 1000, validator: '"v1"' },
    });
    const afterPause = writes.length;
    vi.advanceTimersByTime(PROGRESS_WRITE_DELAY_MS * 2);
    expect(writes.length).toBe(afterPause);
  });

  it('goes paused, downloading again from the resume data, then completed', async () => {
    const { manager, fake, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    await manager.pauseDownload(id);
    await manager.pauseDownload(id); // only a running transfer pauses
    expect(fake.calls.filter((c) => c === 'pause')).toHaveLength(1);

    await manager.resumeDownload(id);
    expect(fake.starts[1]).toMatchObject({ fileName: fake.starts[0]?.fileName, validator: '"v1"' });
    expect(entries()[0]).toMatchObject({ status: 'downloading', error: null });
    expect(entries()[0]?.resumeData).toBeUndefined();

    fake.events().end({
      id,
      status: 'completed',
      bytesWritten: 1000,
      totalBytes: 1000,
      path: '/final/the-film.mp4',
      validator: '',
      error: null,
    });
    expect(entries()[0]).toMatchObject({
      status: 'completed',
      localUri: '/final/the-film.mp4',
      bytesWritten: 1000,
      totalBytes: 1000,
      completedAt: '2026-12-15T10:00:00.000Z',
    });
  });

  it('ends in error with the host’s text, or the fixed one', async () => {
    const { manager, fake, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    const end = { id, bytesWritten: 5, totalBytes: null, path: '', validator: '' };
    fake.events().end({ ...end, status: 'error', error: null });
    expect(entries()[0]).toMatchObject({ status: 'error', error: DOWNLOAD_MESSAGES.failed });
    await manager.resumeDownload(id);
    fake.events().end({ ...end, status: 'error', error: 'فضای خالی کافی برای ذخیرهٔ فایل نیست.' });
    expect(entries()[0]?.error).toBe('فضای خالی کافی برای ذخیرهٔ فایل نیست.');
  });

  it('records how a transfer ended when it ended just before the pause reached it', async () => {
    const { manager, fake, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    const ended = { id, bytesWritten: 1000, totalBytes: 1000, validator: '', path: '/f.mp4' };
    fake.answerPauseWith({ ...ended, status: 'completed', error: null });
    await manager.pauseDownload(id);
    expect(entries()[0]).toMatchObject({ status: 'completed', localUri: '/f.mp4' });
    expect(entries()[0]?.resumeData).toBeUndefined();
  });

  it('hears a resumed transfer that ends before its start is answered', async () => {
    const { manager, fake, deps, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    await manager.pauseDownload(id);
    deps.storage.start = vi.fn(async (started: TransferStart) => {
      const end = { id: started.id, bytesWritten: 400, totalBytes: 1000, path: '', validator: '' };
      fake.events().end({ ...end, status: 'error', error: 'پوشه قابل نوشتن نیست.' });
      return '';
    });
    await manager.resumeDownload(id);
    expect(entries()[0]).toMatchObject({ status: 'error', error: 'پوشه قابل نوشتن نیست.' });
  });

  it('leaves a paused entry as it was when the host refuses to resume it', async () => {
    const { manager, deps, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    await manager.pauseDownload(id);
    const paused = entries()[0];
    deps.storage.start = vi.fn(async () => {
      throw new Error('url not allowed on the configured scope');
    });
    await expect(manager.resumeDownload(id)).rejects.toThrow('url not allowed');
    expect(entries()[0]).toEqual(paused);
  });

  it('ignores reports for an entry removed meanwhile', async () => {
    const { manager, fake, entries } = setUp();
    const { id } = await manager.enqueueDownload(request());
    await manager.removeDownload(id);
    expect(entries()).toEqual([]);
    fake.events().progress({ id, bytesWritten: 5, totalBytes: 9 });
    fake.events().end({
      id,
      status: 'error',
      bytesWritten: 5,
      totalBytes: 9,
      path: '',
      validator: '',
      error: 'x',
    });
    expect(entries()).toEqual([]);
  });
});

describe('resumeDownload failures', () => {
  it.each([
    ['an unknown id', 'nope', MOVIE, DOWNLOAD_MESSAGES.notFound],
    [
      'a file no longer offered',
      'file-aaaaaaaa1',
      series('the-film', [[1, [1]]]),
      DOWNLOAD_MESSAGES.noLongerOffered,
    ],
  ])('%s', async (_name, id, title, message) => {
    const { manager, deps } = setUp();
    await manager.enqueueDownload(request());
    deps.getTitle = vi.fn(async () => title);
    await expect(manager.resumeDownload(id)).rejects.toThrow(message);
  });
});

describe('hydrateDownloads', () => {
  it('reads once, shares the first read, and turns a running entry into an error', async () => {
    const stored = JSON.stringify([
      { id: 'a', localUri: '/x/a.mp4', fileId: 'a', status: 'downloading', error: null },
      { id: 'b', localUri: '/x/b.mp4', fileId: 'b', status: 'completed', error: null },
    ]);
    const { manager, entries, storedList } = setUp({ stored });
    await Promise.all([manager.hydrateDownloads(), manager.hydrateDownloads()]);
    expect(entries().map((e) => [e.id, e.status, e.error])).toEqual([
      ['a', 'error', DOWNLOAD_MESSAGES.interrupted],
      ['b', 'completed', null],
    ]);
    expect(storedList()?.[0]?.status).toBe('error');
  });
});

it('chooseDownloadDirectory keeps the chosen folder', async () => {
  const { manager, kept } = setUp();
  await manager.chooseDownloadDirectory();
  expect(kept.get(DOWNLOAD_DIRECTORY_KEY)).toBe('"/media/films"');
});

import { describe, expect, it } from 'vitest';
import { film, series, variant } from '../playback/testing/fixtures';
import {
  DOWNLOAD_MESSAGES,
  downloadFileName,
  downloadMetaLine,
  downloadStatusLine,
  formatFileSize,
  getDownloadChoices,
  parseStoredDownloads,
  progressShare,
} from './records';

describe('formatFileSize', () => {
  it.each([
    [1.5 * 2 ** 30, '۱٫۵ گیگابایت'],
    [2 ** 30, '۱ گیگابایت'],
    [1024, '۱ مگابایت'],
    [2.5 * 2 ** 20, '۳ مگابایت'],
    [700 * 2 ** 20, '۷۰۰ مگابایت'],
    [1.04 * 2 ** 30, '۱ گیگابایت'],
    [null, 'حجم نامشخص'],
    [0, 'حجم نامشخص'],
    [-5, 'حجم نامشخص'],
  ])('%s bytes read %s', (size, text) => {
    expect(formatFileSize(size)).toBe(text);
  });
});

describe('downloadFileName', () => {
  const base = {
    slug: 'the-film',
    season: null,
    episode: null,
    quality: '1080p',
    fileId: 'file-0123456789',
    url: 'https://service.example/media/a.mp4',
  };
  it.each([
    ['a film', {}, 'the-film-1080p-23456789.mp4'],
    ['slug runs and Persian letters', { slug: 'فیلم  خوب!!/x' }, 'فیلم-خوب-x-1080p-23456789.mp4'],
    ['an empty slug', { slug: '' }, 'noralux-1080p-23456789.mp4'],
    ['an episode padded', { season: 1, episode: 7 }, 'the-film-S01E07-1080p-23456789.mp4'],
    ['a long episode number', { season: 12, episode: 104 }, 'the-film-S12E104-1080p-23456789.mp4'],
    ['a season alone', { season: 2 }, 'the-film-1080p-23456789.mp4'],
    ['quality runs', { quality: 'Full HD (1080)' }, 'the-film-Full-HD-1080--23456789.mp4'],
    ['a Persian quality', { quality: 'بالا' }, 'the-film---23456789.mp4'],
    ['an empty quality', { quality: '' }, 'the-film-video-23456789.mp4'],
    ['Matroska in capitals', { url: '/media/A.MKV?token=1' }, 'the-film-1080p-23456789.mkv'],
    ['an extension only in the query', { url: '/media/a?f=x.mkv' }, 'the-film-1080p-23456789.mp4'],
    ['an unknown extension', { url: '/media/a.ts' }, 'the-film-1080p-23456789.mp4'],
  ])('%s', (_name, change, expected) => {
    expect(downloadFileName({ ...base, ...change })).toBe(expected);
  });

  it('cuts the slug at 80 characters and the quality at 20', () => {
    const name = downloadFileName({ ...base, slug: 'ب'.repeat(100), quality: 'q'.repeat(30) });
    expect(name).toBe(`${'ب'.repeat(80)}-${'q'.repeat(20)}-23456789.mp4`);
  });
});

describe('getDownloadChoices', () => {
  it('lists every file of a film with its label', () => {
    const title = film('f', [
      variant('dubbed', { '1080p': [{ id: 'a' }], '720p': [{ id: 'b' }] }),
      variant('original', { '480p': [{ id: 'c' }] }),
    ]);
    expect(getDownloadChoices(title).map((c) => [c.file.id, c.label])).toEqual([
      ['a', '1080p · دوبله فارسی'],
      ['b', '720p · دوبله فارسی'],
      ['c', '480p · زبان اصلی'],
    ]);
  });

  it('takes exactly the asked episode of a series, without falling back', () => {
    const title = series('s', [
      [1, [1, 2]],
      [2, [1]],
    ]);
    expect(getDownloadChoices(title, 1, 2).map((c) => c.file.id)).toEqual(['s1e2']);
    expect(getDownloadChoices(title, 1, 3)).toEqual([]);
    expect(getDownloadChoices(title, 3, 1)).toEqual([]);
    expect(getDownloadChoices(title, null, null)).toEqual([]);
  });
});

describe('parseStoredDownloads', () => {
  const entry = { id: 'a', localUri: '/x/a.mp4', fileId: 'a', status: 'completed' };
  it.each([
    ['nothing stored', null, []],
    ['not JSON', '{oops', []],
    ['not a list', '{"id":"a"}', []],
    ['entries without the needed texts', JSON.stringify([1, null, { id: 'b' }, entry]), [entry]],
  ])('%s', (_name, text, expected) => {
    expect(parseStoredDownloads(text)).toEqual(expected);
  });

  it('turns a transfer that was running into a resumable error', () => {
    const [read] = parseStoredDownloads(JSON.stringify([{ ...entry, status: 'downloading' }]));
    expect(read).toMatchObject({ status: 'error', error: DOWNLOAD_MESSAGES.interrupted });
  });
});

describe('card texts', () => {
  const MB = 2 ** 20;
  it.each([
    [{ status: 'completed', error: null, bytesWritten: 5, totalBytes: 5 }, 'آمادهٔ پخش آفلاین'],
    [{ status: 'paused', error: null, bytesWritten: 5, totalBytes: 9 }, 'دانلود متوقف شده'],
    [{ status: 'error', error: null, bytesWritten: 0, totalBytes: null }, 'دانلود ناموفق بود'],
    [{ status: 'error', error: 'دیسک پر است', bytesWritten: 0, totalBytes: null }, 'دیسک پر است'],
    [
      { status: 'downloading', error: null, bytesWritten: 50 * MB, totalBytes: 200 * MB },
      '۲۵٪ · ۵۰ مگابایت از ۲۰۰ مگابایت',
    ],
    [
      { status: 'downloading', error: null, bytesWritten: 300 * MB, totalBytes: 200 * MB },
      '۱۰۰٪ · ۳۰۰ مگابایت از ۲۰۰ مگابایت',
    ],
    [
      { status: 'downloading', error: null, bytesWritten: 3 * MB, totalBytes: null },
      '۳ مگابایت دانلود شده',
    ],
    [
      { status: 'downloading', error: null, bytesWritten: 0, totalBytes: null },
      'در حال شروع دانلود…',
    ],
  ] as const)('status line %#', (entry, text) => {
    expect(downloadStatusLine(entry)).toBe(text);
  });

  it('meta line and progress share', () => {
    const common = { quality: '1080p', audioLabel: 'دوبله فارسی' };
    expect(downloadMetaLine({ ...common, type: 'movie', season: null, episode: null })).toBe(
      'فیلم · 1080p · دوبله فارسی',
    );
    expect(downloadMetaLine({ ...common, type: 'series', season: 2, episode: 5 })).toBe(
      'فصل 2 · قسمت 5 · 1080p · دوبله فارسی',
    );
    expect(progressShare({ bytesWritten: 5, totalBytes: null })).toBe(0);
    expect(progressShare({ bytesWritten: 5, totalBytes: 10 })).toBe(0.5);
    expect(progressShare({ bytesWritten: 50, totalBytes: 10 })).toBe(1);
  });
});

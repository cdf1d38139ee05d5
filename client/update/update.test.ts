import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../core/api/errors';
import { GITHUB_WEB_ORIGIN } from '../config';
import { RELEASE_MESSAGES, createReleaseRequester, parseGitHubReleases } from './releases';
import { manualStatusFor, promptFor, shouldRetryReleaseCheck } from './updateState';
import {
  RELEASE_REPOSITORY,
  installerAddress,
  isDownloadUrl,
  isNewerVersion,
  isPlaybackPath,
  isValidVersion,
} from './version';

const prefix = `${GITHUB_WEB_ORIGIN}/${RELEASE_REPOSITORY}/releases/download/`;

function release(
  version: string,
  overrides: Record<string, unknown> = {},
  asset: Record<string, unknown> = {},
) {
  return {
    tag_name: `v${version}`,
    draft: false,
    prerelease: false,
    body: `notes ${version}`,
    assets: [
      {
        name: `Noralux_${version}_x64.exe`,
        state: 'uploaded',
        size: 1000,
        browser_download_url: `${prefix}v${version}/Noralux_${version}_x64.exe`,
        ...asset,
      },
    ],
    ...overrides,
  };
}

describe('versions and addresses', () => {
  it.each([
    ['1.0.2', true],
    ['10.20.300', true],
    ['0.0.0', true],
    ['999999.0.1', true],
    ['1.0', false],
    ['1.0.2.4', false],
    ['01.2.3', false],
    ['1.02.3', false],
    ['1000000.0.0', false],
    ['1.0.x', false],
    ['', false],
  ])('%j is valid: %s', (version, valid) => {
    expect(isValidVersion(version)).toBe(valid);
  });

  it.each([
    ['1.0.10', '1.0.9', true],
    ['1.0.9', '1.0.10', false],
    ['2.0.0', '1.99.99', true],
    ['1.0.2', '1.0.2', false],
    ['1.0.3', 'bad', false],
  ])('%s newer than %s: %s', (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });

  it.each([
    [`${prefix}v1.0.3/Noralux_1.0.3_x64.exe`, true],
    [`${prefix}v1.0.3/Noralux_1.0.4_x64.exe`, false],
    [`${prefix}v1.0.3/Noralux_1.0.3_x64.exe?x=1`, false],
    [`${prefix}v1.0.3/Noralux_1.0.3_x64.exe/`, false],
    [`${prefix}v007.0.3/Noralux_007.0.3_x64.exe`, false],
    [`${prefix}v1.0.3/Noralux_1.0.3_universal.dmg`, false],
    [
      `https://elsewhere.example/${RELEASE_REPOSITORY}/releases/download/v1.0.3/Noralux_1.0.3_x64.exe`,
      false,
    ],
  ])('%s is a windows installer address: %s', (url, valid) => {
    expect(isDownloadUrl(url, 'windows')).toBe(valid);
  });

  it.each([
    ['/watch/x', true],
    ['/downloads/7', true],
    ['/tv/ch', true],
    ['/downloads', false],
    ['/', false],
    ['/title/watch', false],
  ])('%s is a playback path: %s', (path, playback) => {
    expect(isPlaybackPath(path)).toBe(playback);
  });
});

describe('release selection', () => {
  it('offers the numerically newest usable release', () => {
    const picked = parseGitHubReleases(
      [release('1.0.9'), release('1.0.10'), release('1.0.8')],
      'windows',
    );
    expect(picked).toEqual({
      platform: 'windows',
      version: '1.0.10',
      downloadUrl: installerAddress('1.0.10', 'windows'),
      notes: 'notes 1.0.10',
      size: 1000,
    });
  });

  it.each([
    ['a draft', release('1.0.9', { draft: true })],
    ['a prerelease', release('1.0.9', { prerelease: true })],
    ['an absent draft flag', release('1.0.9', { draft: undefined })],
    ['a two-part tag', release('1.0.9', { tag_name: 'v1.9' })],
    ['a leading zero', release('1.0.9', { tag_name: 'v01.0.9' })],
    ['a tag without v', release('1.0.9', { tag_name: '1.0.9' })],
    ['an asset not uploaded', release('1.0.9', {}, { state: 'new' })],
    ['an empty asset', release('1.0.9', {}, { size: 0 })],
    [
      'another repository',
      release(
        '1.0.9',
        {},
        {
          browser_download_url: `${GITHUB_WEB_ORIGIN}/x/noralux-releases/releases/download/v1.0.9/Noralux_1.0.9_x64.exe`,
        },
      ),
    ],
    ['another file name', release('1.0.9', {}, { name: 'Noralux_1.0.9_x86.exe' })],
    ['a non-object', 'v1.0.9'],
  ])('ignores %s', (_case, entry) => {
    expect(parseGitHubReleases([release('1.0.3'), entry], 'windows')?.version).toBe('1.0.3');
  });

  it('keeps the first of equal versions, cuts notes at 2,000 characters, yields none when empty', () => {
    const first = release('1.0.5', { body: 'x'.repeat(2_500) });
    const picked = parseGitHubReleases([first, release('1.0.5')], 'windows');
    expect(picked?.notes).toHaveLength(2_000);
    expect(parseGitHubReleases([], 'windows')).toBeNull();
  });

  it('fails on 21 entries', () => {
    const list = Array.from({ length: 21 }, () => release('1.0.3'));
    expect(() => parseGitHubReleases(list, 'windows')).toThrow(RELEASE_MESSAGES.invalid);
  });
});

describe('release request', () => {
  afterEach(() => vi.useRealTimers());

  const answer = (status: number, body: unknown, headers: Record<string, string> = {}) =>
    new Response(status === 304 ? null : JSON.stringify(body), { status, headers });

  it('sends its headers, keeps the ETag and reuses the list on 304', async () => {
    const fetcher = vi
      .fn()
      .mockResolvedValueOnce(answer(200, [release('1.0.3')], { ETag: '"e1"' }))
      .mockResolvedValueOnce(answer(304, null));
    const request = createReleaseRequester(fetcher, () => 'http://x/releases');
    const first = await request();
    expect(await request()).toEqual(first);
    const [, init] = fetcher.mock.calls[0] as [string, RequestInit & { maxRedirections: number }];
    expect(init.headers).toEqual({
      Accept: 'application/vnd.github+json',
      'X-GitHub-Api-Version': '2026-03-10',
      'User-Agent': 'Noralux-App',
    });
    expect(init.maxRedirections).toBe(0);
    const [, again] = fetcher.mock.calls[1] as [string, RequestInit];
    expect(again.headers).toMatchObject({ 'If-None-Match': '"e1"' });
  });

  it.each([
    ['a 500', () => answer(500, {}), RELEASE_MESSAGES.status, 'server', 500],
    [
      'a 304 without a cached list',
      () => answer(304, null),
      RELEASE_MESSAGES.network,
      'network',
      null,
    ],
    ['a redirect', () => answer(302, {}), RELEASE_MESSAGES.network, 'network', null],
    ['an object', () => answer(200, {}), RELEASE_MESSAGES.invalid, 'unknown', 200],
    ['21 entries', () => answer(200, Array(21).fill({})), RELEASE_MESSAGES.invalid, 'unknown', 200],
    [
      'no connection',
      () => Promise.reject(new TypeError('Load failed')),
      RELEASE_MESSAGES.network,
      'network',
      null,
    ],
  ])('fails on %s', async (_case, reply, message, kind, status) => {
    const request = createReleaseRequester(vi.fn().mockImplementation(reply), () => 'http://x');
    await expect(request()).rejects.toMatchObject({ message, kind, status });
  });

  it('gives up after 12 seconds', async () => {
    vi.useFakeTimers();
    const fetcher = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          init.signal?.addEventListener('abort', () =>
            reject(new DOMException('aborted', 'AbortError')),
          );
        }),
    );
    const outcome = createReleaseRequester(fetcher, () => 'http://x')().catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(await outcome).toMatchObject({ message: RELEASE_MESSAGES.timeout, kind: 'timeout' });
  });
});

describe('update state', () => {
  const runtime = { platform: 'windows' as const, version: '1.0.2' };
  const latest = parseGitHubReleases([release('1.0.3')], 'windows');
  const same = parseGitHubReleases([release('1.0.2')], 'windows');

  it('prompts for a newer release until that version is dismissed', () => {
    expect(promptFor(runtime, latest, null)?.version).toBe('1.0.3');
    expect(promptFor(runtime, latest, '1.0.3')).toBeNull();
    expect(promptFor(runtime, same, null)).toBeNull();
    expect(promptFor(null, latest, null)).toBeNull();
  });

  it.each([
    [{ manual: false, checking: true, failed: true, prompt: null, latest: null }, 'idle'],
    [{ manual: true, checking: true, failed: false, prompt: null, latest: null }, 'checking'],
    [{ manual: true, checking: false, failed: true, prompt: latest, latest }, 'failed'],
    [{ manual: true, checking: false, failed: false, prompt: latest, latest }, 'idle'],
    [{ manual: true, checking: false, failed: false, prompt: null, latest: same }, 'current'],
    [{ manual: true, checking: false, failed: false, prompt: null, latest: null }, 'unpublished'],
  ])('manual status of %j is %s', (input, status) => {
    expect(manualStatusFor(input)).toBe(status);
  });

  it.each([
    [0, new ApiError('x', 'server', 500), true],
    [1, new ApiError('x', 'server', 500), false],
    [0, new ApiError('x', 'server', 403), false],
    [0, new ApiError('x', 'server', 404), false],
    [0, new ApiError('x', 'server', 429), false],
    [0, new ApiError('x', 'network'), true],
  ])('after %i failures of %o retries: %s', (count, failure, retry) => {
    expect(shouldRetryReleaseCheck(count, failure)).toBe(retry);
  });
});

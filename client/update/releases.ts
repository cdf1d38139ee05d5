import { ApiError, transportFetch } from '../core';
import { GITHUB_API_ORIGIN } from '../config';
import {
  RELEASE_REPOSITORY,
  installerAddress,
  installerName,
  isDownloadUrl,
  isNewerVersion,
  isValidVersion,
} from './version';
import type { AppPlatform } from './version';

export interface AppRelease {
  platform: AppPlatform;
  version: string;
  downloadUrl: string;
  notes: string;
  /** The installer's size in bytes. */
  size: number;
}

export const RELEASE_MESSAGES = {
  status: 'بررسی نسخه از گیتهاب انجام نشد.',
  invalid: 'اطلاعات نسخه معتبر نیست.',
  timeout: 'زمان بررسی نسخه به پایان رسید.',
  network: 'ارتباط با گیتهاب برقرار نشد.',
} as const;

export const RELEASE_LIST_LIMIT = 20;
export const RELEASE_REQUEST_TIMEOUT_MS = 12_000;
export const RELEASE_NOTES_LIMIT = 2_000;

export function releaseListingUrl(apiOrigin: string = GITHUB_API_ORIGIN): string {
  return `${apiOrigin}/repos/${RELEASE_REPOSITORY}/releases?per_page=${String(RELEASE_LIST_LIMIT)}`;
}

type Fetcher = (url: string, init: RequestInit & { maxRedirections?: number }) => Promise<Response>;

export interface ReleaseRequester {
  (): Promise<unknown[]>;
}

/**
 * A release-list request with its own cache (the last accepted list and its ETag),
 * kept for the life of the page.
 */
export function createReleaseRequester(
  fetcher: Fetcher = transportFetch,
  url: () => string = releaseListingUrl,
): ReleaseRequester {
  let cached: { list: unknown[]; etag: string | null } | null = null;

  return async () => {
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, RELEASE_REQUEST_TIMEOUT_MS);
    try {
      const headers: Record<string, string> = {
        Accept: 'application/vnd.github+json',
        'X-GitHub-Api-Version': '2026-03-10',
        'User-Agent': 'Noralux-App',
      };
      if (cached?.etag) headers['If-None-Match'] = cached.etag;
      const response = await fetcher(url(), {
        method: 'GET',
        headers,
        signal: controller.signal,
        redirect: 'manual',
        maxRedirections: 0,
      });
      if (response.status === 304 && cached) return cached.list;
      if (response.status >= 300 && response.status < 400) {
        throw new Error('redirect refused');
      }
      if (response.status < 200 || response.status >= 300) {
        throw new ApiError(RELEASE_MESSAGES.status, 'server', response.status);
      }
      let list: unknown;
      try {
        list = JSON.parse(await response.text());
      } catch {
        throw new ApiError(RELEASE_MESSAGES.invalid, 'unknown', response.status);
      }
      if (!Array.isArray(list) || list.length > RELEASE_LIST_LIMIT) {
        throw new ApiError(RELEASE_MESSAGES.invalid, 'unknown', response.status);
      }
      cached = { list, etag: response.headers.get('ETag') };
      return list;
    } catch (failure) {
      if (timedOut) throw new ApiError(RELEASE_MESSAGES.timeout, 'timeout');
      if (failure instanceof ApiError) throw failure;
      throw new ApiError(RELEASE_MESSAGES.network, 'network');
    } finally {
      clearTimeout(timer);
    }
  };
}

/** The page's one release request, with the page's one cache. */
export const githubReleasesRequest: ReleaseRequester = createReleaseRequester();

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function usableRelease(entry: unknown, platform: AppPlatform): AppRelease | null {
  if (!isObject(entry) || entry.draft !== false || entry.prerelease !== false) return null;
  const tag = entry.tag_name;
  if (typeof tag !== 'string' || !tag.startsWith('v')) return null;
  const version = tag.slice(1);
  if (!isValidVersion(version) || !Array.isArray(entry.assets)) return null;
  const name = installerName(version, platform);
  const asset: unknown = entry.assets.find((item) => isObject(item) && item.name === name);
  if (!isObject(asset) || asset.state !== 'uploaded') return null;
  if (typeof asset.size !== 'number' || !(asset.size > 0)) return null;
  const url = asset.browser_download_url;
  if (typeof url !== 'string' || !isDownloadUrl(url, platform)) return null;
  if (url !== installerAddress(version, platform)) return null;
  const body = typeof entry.body === 'string' ? entry.body : '';
  return {
    platform,
    version,
    downloadUrl: url,
    notes: body.slice(0, RELEASE_NOTES_LIMIT),
    size: asset.size,
  };
}

/** The newest usable release for the platform, or null when none qualifies. */
export function parseGitHubReleases(list: unknown, platform: AppPlatform): AppRelease | null {
  if (!Array.isArray(list) || list.length > RELEASE_LIST_LIMIT) {
    throw new ApiError(RELEASE_MESSAGES.invalid, 'unknown');
  }
  let candidate: AppRelease | null = null;
  for (const entry of list) {
    const release = usableRelease(entry, platform);
    if (release && (!candidate || isNewerVersion(release.version, candidate.version))) {
      candidate = release;
    }
  }
  return candidate;
}

export async function getLatestAppRelease(
  platform: AppPlatform,
  request: ReleaseRequester = githubReleasesRequest,
): Promise<AppRelease | null> {
  return parseGitHubReleases(await request(), platform);
}

import { isApiError } from '../core';
import type { AppRelease } from './releases';
import type { AppRuntime } from './runtime';
import { isNewerVersion } from './version';

export type ManualStatus = 'idle' | 'checking' | 'failed' | 'current' | 'unpublished';

export const MANUAL_STATUS_TEXT: Record<'failed' | 'current' | 'unpublished', string> = {
  failed: 'بررسی نسخه انجام نشد؛ دوباره تلاش کنید.',
  current: 'نسخهٔ شما بهروز است.',
  unpublished: 'هنوز نسخهای برای این دستگاه منتشر نشده است.',
};

export interface AppUpdateState {
  runtime: AppRuntime | null;
  latest: AppRelease | null;
  available: boolean;
  prompt: AppRelease | null;
  manualStatus: ManualStatus;
  checkNow(): void;
  dismiss(): void;
}

/** Fresh for five minutes, checked again every thirty while the page is open. */
export const RELEASE_FRESH_MS = 300_000;
export const RELEASE_RECHECK_MS = 1_800_000;

export const releaseKey = (platform: string) => ['app-release', platform] as const;

/** One retry after a failure, unless the service said 403, 404 or 429. */
export function shouldRetryReleaseCheck(failureCount: number, failure: unknown): boolean {
  if (isApiError(failure) && [403, 404, 429].includes(failure.status ?? 0)) return false;
  return failureCount < 1;
}

export function isUpdateAvailable(runtime: AppRuntime | null, latest: AppRelease | null): boolean {
  return latest !== null && !!runtime?.version && isNewerVersion(latest.version, runtime.version);
}

export function promptFor(
  runtime: AppRuntime | null,
  latest: AppRelease | null,
  dismissedVersion: string | null,
): AppRelease | null {
  return isUpdateAvailable(runtime, latest) && latest && latest.version !== dismissedVersion
    ? latest
    : null;
}

/** What a manual check has come to; idle unless the user asked for one. */
export function manualStatusFor(input: {
  manual: boolean;
  checking: boolean;
  failed: boolean;
  prompt: AppRelease | null;
  latest: AppRelease | null;
}): ManualStatus {
  if (!input.manual) return 'idle';
  if (input.checking) return 'checking';
  if (input.failed) return 'failed';
  if (input.prompt) return 'idle';
  if (input.latest) return 'current';
  return 'unpublished';
}

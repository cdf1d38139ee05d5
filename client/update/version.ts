import { GITHUB_WEB_ORIGIN, RELEASE_OWNER } from '../config';

export type AppPlatform = 'macos' | 'windows' | 'android' | 'android-tv';

export const RELEASE_REPOSITORY = `${RELEASE_OWNER}/noralux-releases`;

const INSTALLER_SUFFIX: Record<AppPlatform, string> = {
  macos: 'universal.dmg',
  windows: 'x64.exe',
  android: 'android.apk',
  'android-tv': 'android-tv.apk',
};

const COMPONENT = /^(0|[1-9][0-9]{0,5})$/;

/** Three dot-separated components of one to six digits, without leading zeros. */
export function isValidVersion(version: unknown): version is string {
  if (typeof version !== 'string') return false;
  const parts = version.split('.');
  return parts.length === 3 && parts.every((part) => COMPONENT.test(part));
}

/** True when `a` is newer than `b`, compared numerically component by component. */
export function isNewerVersion(a: unknown, b: unknown): boolean {
  if (!isValidVersion(a) || !isValidVersion(b)) return false;
  const left = a.split('.').map(Number);
  const right = b.split('.').map(Number);
  for (let index = 0; index < 3; index += 1) {
    const difference = (left[index] ?? 0) - (right[index] ?? 0);
    if (difference !== 0) return difference > 0;
  }
  return false;
}

export function installerName(version: string, platform: AppPlatform): string {
  return `Noralux_${version}_${INSTALLER_SUFFIX[platform]}`;
}

export function downloadPrefix(webOrigin: string = GITHUB_WEB_ORIGIN): string {
  return `${webOrigin}/${RELEASE_REPOSITORY}/releases/download/`;
}

export function installerAddress(
  version: string,
  platform: AppPlatform,
  webOrigin: string = GITHUB_WEB_ORIGIN,
): string {
  return `${downloadPrefix(webOrigin)}v${version}/${installerName(version, platform)}`;
}

/** An installer address of exactly the derived form, for some valid version. */
export function isDownloadUrl(
  url: string,
  platform: AppPlatform,
  webOrigin: string = GITHUB_WEB_ORIGIN,
): boolean {
  const prefix = `${downloadPrefix(webOrigin)}v`;
  if (!url.startsWith(prefix)) return false;
  const parts = url.slice(prefix.length).split('/');
  if (parts.length !== 2) return false;
  const [version = '', file] = parts;
  return isValidVersion(version) && file === installerName(version, platform);
}

const PLAYBACK_PREFIXES = ['/watch/', '/downloads/', '/tv/'];

/** Paths on which the update strip is never drawn. */
export function isPlaybackPath(path: string): boolean {
  return PLAYBACK_PREFIXES.some((prefix) => path.startsWith(prefix));
}

import { invoke, isInsideHost } from '../core';
import type { AppPlatform } from './version';

export interface AppRuntime {
  platform: AppPlatform;
  version: string;
}

/** The platform and running version inside the desktop host; null anywhere else. */
export async function getDesktopRuntime(): Promise<AppRuntime | null> {
  if (!isInsideHost()) return null;
  const platform = await invoke<unknown>('desktop_platform');
  if (platform !== 'macos' && platform !== 'windows') return null;
  const version = await invoke<unknown>('plugin:app|version');
  return { platform, version: typeof version === 'string' ? version : String(version) };
}

export function getAppRuntime(): Promise<AppRuntime | null> {
  return getDesktopRuntime();
}

/** Hands the installer address to the host, which opens it in the system browser. */
export async function openAppDownload(url: string): Promise<void> {
  await invoke<null>('open_app_download', { url });
}

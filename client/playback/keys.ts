// Query keys of the watch screen. The title, token, policy and subscription keys are
// shared with other screens and must read the same everywhere.
export { ACCESS_POLICY_KEY, CURRENT_SUBSCRIPTION_KEY } from '../shell/accessPolicyWatcher';

export const playbackKeys = {
  title: (slug: string) => ['title', slug] as const,
  accessToken: ['access-token'] as const,
  externalUrl: (userId: string | null, fileId: string) =>
    ['external-playback-url', userId, fileId] as const,
  subtitle: (subtitleId: string, offsetMs: number) =>
    ['playback-subtitle', subtitleId, offsetMs] as const,
};

/** An archive file's signed address is reused this long for the same user and file. */
export const EXTERNAL_URL_FRESH_MS = 5 * 60 * 60_000;
/** A subtitle text is reused this long. */
export const SUBTITLE_FRESH_MS = 5 * 60_000;

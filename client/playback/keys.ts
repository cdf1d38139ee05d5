// Query keys of the watch screen. The title, token, policy and subscription keys are
// shared with other screens and must read the same everywhere.
import { sharedKeys } from '../core/queryKeys';

export const ACCESS_POLICY_KEY = sharedKeys.accessPolicy;
export const CURRENT_SUBSCRIPTION_KEY = sharedKeys.currentSubscription;

export const playbackKeys = {
  title: sharedKeys.title,
  accessToken: sharedKeys.accessToken,
  externalUrl: (userId: string | null, fileId: string) =>
    ['external-playback-url', userId, fileId] as const,
  subtitle: (subtitleId: string, offsetMs: number) =>
    ['playback-subtitle', subtitleId, offsetMs] as const,
};

/** An archive file's signed address is reused this long for the same user and file. */
export const EXTERNAL_URL_FRESH_MS = 5 * 60 * 60_000;
/** A subtitle text is reused this long. */
export const SUBTITLE_FRESH_MS = 5 * 60_000;

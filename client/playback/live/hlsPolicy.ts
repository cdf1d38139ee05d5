// How the HLS library is set up for a live stream, and what it does after a fatal
// error: its own recovery a few times, then the player gives up.
import type { HlsConfig } from 'hls.js';

export const LIVE_HLS_CONFIG: Partial<HlsConfig> = {
  // Played media is dropped 30 s behind the playhead, so hours of live playback
  // hold no more memory than the first minutes.
  backBufferLength: 30,
  liveSyncDurationCount: 3,
  lowLatencyMode: false,
};

/** Fatal network errors are met with a new load this many times in a row. */
export const NETWORK_RECOVERIES = 3;
/** Waits before the first, second and third new load. */
export const NETWORK_RECOVERY_DELAYS_MS = [1000, 2000, 4000] as const;
/** Fatal media errors are met with the library's media recovery this many times in a row. */
export const MEDIA_RECOVERIES = 2;

/** The error as the library reports it (its error types and details are these texts). */
export interface StreamError {
  fatal: boolean;
  type: string;
  details: string;
}

export type RecoveryStep =
  | { kind: 'none' }
  | { kind: 'reload-playlist'; delayMs: number }
  | { kind: 'restart-loading'; delayMs: number }
  | { kind: 'recover-media' }
  | { kind: 'give-up' };

const PLAYLIST_FAILURES = new Set([
  'manifestLoadError',
  'manifestLoadTimeOut',
  'manifestParsingError',
]);

/**
 * Counts the recoveries of one stream. A fragment played again after a recovery
 * (`played`) starts the count over, so a stream that plays for hours survives
 * one outage after another.
 */
export class StreamRecovery {
  #network = 0;
  #media = 0;

  next(error: StreamError): RecoveryStep {
    if (!error.fatal) return { kind: 'none' };
    if (error.type === 'networkError') {
      if (this.#network >= NETWORK_RECOVERIES) return { kind: 'give-up' };
      const delayMs = NETWORK_RECOVERY_DELAYS_MS[this.#network] ?? 0;
      this.#network += 1;
      return PLAYLIST_FAILURES.has(error.details)
        ? { kind: 'reload-playlist', delayMs }
        : { kind: 'restart-loading', delayMs };
    }
    if (error.type === 'mediaError') {
      if (this.#media >= MEDIA_RECOVERIES) return { kind: 'give-up' };
      this.#media += 1;
      return { kind: 'recover-media' };
    }
    return { kind: 'give-up' };
  }

  played(): void {
    this.#network = 0;
    this.#media = 0;
  }
}

// The adapter's fixed figures. Times in seconds, sizes in bytes.

/** At most this much of the file is held in memory by the byte source. */
export const READ_CACHE_BYTES = 16 * 1024 * 1024;
/** At most one HTTP request of the file in flight. */
export const PARALLEL_READS = 1;
/** Wait before the one retry of a failed request, or before resuming a broken body. */
export const RETRY_DELAY_S = 1;
/** Segments are appended while the append end is less than this far ahead of playback. */
export const LOOK_AHEAD_S = 25;
/** A segment ends at the last key packet within this reach of its first one. */
export const SEGMENT_REACH_S = 12;
/** A playback position this far before the append end restarts appending there. */
export const TOLERANCE_BEHIND_S = 35;
/** A playback position this far beyond the append end restarts appending there. */
export const TOLERANCE_AHEAD_S = 1;
/** Buffered media older than this before the playback position is removed. */
export const KEPT_BEHIND_S = 60;
/** Pause between two passes of the pump, in milliseconds. */
export const PUMP_INTERVAL_MS = 250;

/** Failure texts; internal, never shown to the user. */
export const FAILURES = {
  missingTrack: 'Missing media track',
  unsupportedCodec: 'Unsupported codec',
  missingDuration: 'Missing duration',
  missingKeyframe: 'Missing keyframe',
  bufferFailed: 'Media buffer failed',
} as const;

// Keeps the media buffer filled around the playback position: one pass at a time
// appends at most one segment, removes what lies far behind, and declares the end
// of the stream once the segment that reaches the duration is in.
import { KEPT_BEHIND_S, LOOK_AHEAD_S, TOLERANCE_AHEAD_S, TOLERANCE_BEHIND_S } from './constants';
import { bufferOperation, rangesOf } from './mediaSource';
import type { MediaBuffer, MediaSourceHandle } from './mediaSource';
import type { Segment } from './segments';

/**
 * Where appending should continue for playback at `position`, given the position of
 * the previous pass. More than the ahead tolerance beyond the append end, appending
 * restarts at the position; so it does more than the behind tolerance before it once
 * the position went back (a seek back). The last segment of a look-ahead may end up to
 * a segment's reach beyond it, past the behind tolerance: a position that merely
 * stands there (paused) or plays on must not restart appending, or the same segments
 * would be appended again and again. A position that jumped into a hole of the buffer
 * before the append end (after a seek forward and back) restarts appending too:
 * nothing else would ever fill it.
 */
export function nextAppendEnd(
  position: number,
  previous: number,
  appendEnd: number,
  buffered: readonly (readonly [number, number])[],
): number {
  if (position > appendEnd + TOLERANCE_AHEAD_S) return position;
  if (position < appendEnd - TOLERANCE_BEHIND_S && position < previous) return position;
  const jumped = Math.abs(position - previous) > TOLERANCE_AHEAD_S;
  const covered = buffered.some(
    ([start, end]) => start <= position + TOLERANCE_AHEAD_S && position < end,
  );
  if (jumped && !covered && position < appendEnd - TOLERANCE_AHEAD_S) return position;
  return appendEnd;
}

/** True when a segment should be appended at `appendEnd` for playback at `position`. */
export function wantsSegment(position: number, appendEnd: number, duration: number): boolean {
  return appendEnd < duration && appendEnd < position + LOOK_AHEAD_S;
}

export interface PumpParts {
  mediaSource: MediaSourceHandle;
  buffer: MediaBuffer;
  duration: number;
  position(): number;
  makeSegment(from: number, disposed: () => boolean): Promise<Segment | null>;
  disposed(): boolean;
}

export class Pump {
  readonly #parts: PumpParts;
  /** Seconds: where the next segment should begin. */
  appendEnd = 0;
  /** Seconds: the playback position read by the previous pass. */
  #previous: number | null = null;

  constructor(parts: PumpParts) {
    this.#parts = parts;
  }

  /** One pass; a failure rejects, and the caller stops pumping. */
  async pass(): Promise<void> {
    const { buffer, duration, disposed } = this.#parts;
    if (disposed()) return;
    const position = this.#parts.position();
    const previous = this.#previous ?? position;
    this.#previous = position;
    const ranges = rangesOf(buffer.buffered);
    this.appendEnd = nextAppendEnd(position, previous, this.appendEnd, ranges);
    if (!wantsSegment(position, this.appendEnd, duration)) return;

    const segment = await this.#parts.makeSegment(this.appendEnd, disposed);
    if (!segment || disposed()) return;
    if (position > KEPT_BEHIND_S && buffer.buffered.length > 0) {
      await bufferOperation(buffer, (b) => b.remove(0, position - KEPT_BEHIND_S), disposed);
    }
    if (disposed()) return;
    await bufferOperation(buffer, (b) => b.appendBuffer(segment.bytes), disposed);
    if (disposed()) return;
    this.appendEnd = segment.end;
    this.#declareEndIfComplete();
  }

  // Without it the view would wait at the last frame for more data and never end.
  // A later append (a seek back after the end) opens the media source again.
  #declareEndIfComplete(): void {
    const { mediaSource, buffer, duration } = this.#parts;
    if (this.appendEnd < duration) return;
    if (mediaSource.readyState === 'open' && !buffer.updating) mediaSource.endOfStream();
  }
}

// Keeps the media buffer filled around the playback position: one pass at a time
// appends at most one segment, removes what lies far behind, and declares the end
// of the stream once the segment that reaches the duration is in and playback is in
// its last second.
import { KEPT_BEHIND_S, LOOK_AHEAD_S, TOLERANCE_AHEAD_S, TOLERANCE_BEHIND_S } from './constants';
import { bufferOperation, rangesOf } from './mediaSource';
import type { MediaBuffer, MediaSourceHandle } from './mediaSource';
import type { Segment } from './segments';

/** How close to the end a standing position counts as having reached it. */
const END_SLACK_S = 0.05;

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
  /** The end was declared after the last append. */
  #declared = false;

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
    await this.#keepTheEnd(position, previous, ranges);
    if (disposed()) return;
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
    this.#declared = false;
  }

  /**
   * Without a declared end the view would wait at the last frame for more data and
   * never end. But the web view drops media appended after a seek that met a declared
   * end (playback stays where the seek went), and so it does when the end is declared
   * while a seek is still settling. So the end is declared once everything is
   * appended and playback either moves through its last second or stands at the very
   * end of the media; and once the view has ended (it stands at the end) the media
   * source is opened again by an empty removal, ready for a seek back.
   */
  async #keepTheEnd(
    position: number,
    previous: number,
    ranges: readonly (readonly [number, number])[],
  ): Promise<void> {
    const { mediaSource, buffer, duration, disposed } = this.#parts;
    if (buffer.updating) return;
    const step = position - previous;
    const bufferedEnd = ranges.at(-1)?.[1] ?? 0;
    if (mediaSource.readyState === 'open') {
      const playingLastSecond =
        step > 0 && step <= TOLERANCE_AHEAD_S && position >= bufferedEnd - TOLERANCE_AHEAD_S;
      const standingAtEnd = step === 0 && position >= bufferedEnd - END_SLACK_S;
      if (this.appendEnd >= duration && !this.#declared && (playingLastSecond || standingAtEnd)) {
        mediaSource.endOfStream();
        this.#declared = true;
      }
    } else if (
      mediaSource.readyState === 'ended' &&
      step === 0 &&
      position >= mediaSource.duration - END_SLACK_S
    ) {
      const end = mediaSource.duration;
      await bufferOperation(buffer, (b) => b.remove(end, end + 1), disposed);
    }
  }
}

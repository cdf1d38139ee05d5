// Audio timing for the MP4 fragments. Matroska stores times in milliseconds, so the
// packets of a codec with fixed-length frames (an AAC frame lasts 23.22 ms at 44.1
// kHz) arrive 23 or 24 ms apart. The muxer derives decode times from the steps
// between packets and never lets a step shrink, so uneven steps pile up into decode
// times running ahead of presentation (negative composition offsets growing through
// every segment). Put back on their frame grid, every step is one whole frame and
// decode time equals presentation time. Each packet also lasts until the next one,
// so a segment's audio ends exactly where the next segment's begins.
import type { AudioCodec, EncodedPacket } from 'mediabunny';

/** How far (seconds) a packet may lie from its grid place: the container's rounding. */
const GRID_TOLERANCE_S = 0.001;

/** Samples per frame for codecs whose frames all have one length; null otherwise. */
export function frameSamples(codec: AudioCodec, sampleRate: number): number | null {
  switch (codec) {
    case 'aac':
      return 1024;
    case 'mp3':
      return sampleRate >= 32_000 ? 1152 : 576;
    case 'ac3':
    case 'eac3':
      return 1536;
    case 'opus':
      return (960 * sampleRate) / 48_000;
    default:
      return null;
  }
}

/**
 * Places packet times on a grid of whole frames that starts at `anchor` (the track's
 * first packet). A packet off the grid by more than the container's rounding (a gap,
 * a frame of another length) keeps its time and starts a new grid there. Times are
 * whole samples.
 */
export class AudioGrid {
  readonly #rate: number;
  readonly #frame: number | null;
  #anchor: number;
  #last = -Infinity;

  constructor(anchorSeconds: number, sampleRate: number, frame: number | null) {
    this.#rate = sampleRate;
    this.#frame = frame;
    this.#anchor = Math.round(anchorSeconds * sampleRate);
  }

  /** The grid time (seconds) of a packet at `timestamp`; later packets only. */
  place(timestamp: number): number {
    const units = timestamp * this.#rate;
    if (this.#frame !== null) {
      const index = Math.round((units - this.#anchor) / this.#frame);
      const placed = this.#anchor + index * this.#frame;
      if (Math.abs(units - placed) <= GRID_TOLERANCE_S * this.#rate && placed > this.#last) {
        this.#last = placed;
        return placed / this.#rate;
      }
    }
    this.#anchor = Math.max(Math.round(units), Math.floor(this.#last) + 1);
    this.#last = this.#anchor;
    return this.#anchor / this.#rate;
  }
}

/**
 * The packets with grid times, each lasting until the next one; the last one until
 * `end` (the packet the next segment starts with), or for its own duration at the end
 * of the track.
 */
export async function* onGrid(
  packets: AsyncIterable<EncodedPacket>,
  grid: AudioGrid,
  end: EncodedPacket | null,
): AsyncGenerator<EncodedPacket> {
  let held: { packet: EncodedPacket; at: number } | null = null;
  let step = 0;
  for await (const packet of packets) {
    const at = grid.place(packet.timestamp);
    if (held) {
      step = at - held.at;
      yield held.packet.clone({ timestamp: held.at, duration: step });
    }
    held = { packet, at };
  }
  if (!held) return;
  const own = held.packet.duration > 0 ? held.packet.duration : step;
  const until = end ? grid.place(end.timestamp) : held.at + own;
  yield held.packet.clone({ timestamp: held.at, duration: Math.max(until - held.at, 0) });
}

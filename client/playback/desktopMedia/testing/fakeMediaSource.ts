// A stand-in for the web view's media source, for Node where there is none. The
// buffer reads the timing of every fragmented MP4 piece appended to it, so its
// buffered ranges are those of the media really appended: per track the spans of
// its samples, and the ranges where video and audio are both present.
import { rangesOf } from '../mediaSource';
import type { BufferedRanges, MediaBuffer, MediaPlatform, MediaSourceHandle } from '../mediaSource';
import { readFragmentedMp4 } from './fmp4';

type Span = [number, number];

/** Joins touching spans (gaps below `slack` count as touching). */
function merge(spans: Span[], slack = 0.002): Span[] {
  const sorted = [...spans].sort((a, b) => a[0] - b[0]);
  const merged: Span[] = [];
  for (const [start, end] of sorted) {
    const last = merged.at(-1);
    if (last && start <= last[1] + slack) last[1] = Math.max(last[1], end);
    else merged.push([start, end]);
  }
  return merged;
}

function cut(spans: Span[], from: number, to: number): Span[] {
  const kept: Span[] = [];
  for (const [start, end] of spans) {
    if (end <= from || start >= to) kept.push([start, end]);
    else {
      if (start < from) kept.push([start, from]);
      if (end > to) kept.push([to, end]);
    }
  }
  return kept;
}

function intersect(a: Span[], b: Span[]): Span[] {
  const both: Span[] = [];
  for (const [aStart, aEnd] of a) {
    for (const [bStart, bEnd] of b) {
      const start = Math.max(aStart, bStart);
      const end = Math.min(aEnd, bEnd);
      if (start < end) both.push([start, end]);
    }
  }
  return merge(both);
}

const asRanges = (spans: Span[]): BufferedRanges => ({
  length: spans.length,
  start: (index) => spans[index]?.[0] ?? NaN,
  end: (index) => spans[index]?.[1] ?? NaN,
});

type Listener = () => void;

class Events {
  readonly #listeners = new Map<string, Set<Listener>>();
  addEventListener(type: string, listener: Listener) {
    const set = this.#listeners.get(type) ?? new Set();
    set.add(listener);
    this.#listeners.set(type, set);
  }
  removeEventListener(type: string, listener: Listener) {
    this.#listeners.get(type)?.delete(listener);
  }
  emit(type: string) {
    for (const listener of [...(this.#listeners.get(type) ?? [])]) listener();
  }
  count(type: string) {
    return this.#listeners.get(type)?.size ?? 0;
  }
}

export class FakeMediaBuffer extends Events implements MediaBuffer {
  readonly mimeType: string;
  readonly #owner: FakeMediaSource;
  updating = false;
  video: Span[] = [];
  audio: Span[] = [];
  /**
   * The size of every piece appended. Like the web view's buffer, which copies what
   * it is given, the fake keeps none of the pieces themselves.
   */
  readonly appended: number[] = [];
  readonly removed: Span[] = [];
  /** When set, the next operation stays pending until `finish()` or `abort()`. */
  holdNext = false;
  /** When set, the next operation ends with the buffer's error notification. */
  failNext = false;
  #pending: (() => void) | null = null;

  constructor(owner: FakeMediaSource, mimeType: string) {
    super();
    this.#owner = owner;
    this.mimeType = mimeType;
  }

  get buffered(): BufferedRanges {
    return asRanges(intersect(this.video, this.audio));
  }

  appendBuffer(data: ArrayBuffer): void {
    this.#start(() => {
      this.appended.push(data.byteLength);
      for (const track of readFragmentedMp4(data).values()) {
        const spans = track.samples.map((s): Span => [s.pts, s.pts + s.duration]);
        if (track.kind === 'video') this.video = merge([...this.video, ...spans]);
        if (track.kind === 'audio') this.audio = merge([...this.audio, ...spans]);
      }
    });
  }

  remove(start: number, end: number): void {
    if (start < 0 || start > this.#owner.duration || end <= start) {
      throw new TypeError('remove: range outside the duration');
    }
    this.#start(() => {
      this.removed.push([start, end]);
      this.video = cut(this.video, start, end);
      this.audio = cut(this.audio, start, end);
    });
  }

  abort(): void {
    if (!this.updating) return;
    this.updating = false;
    this.#pending = null;
    this.emit('abort');
    this.emit('updateend');
  }

  /** Completes a held operation. */
  finish(): void {
    const pending = this.#pending;
    this.#pending = null;
    pending?.();
  }

  #start(apply: () => void): void {
    if (this.updating) throw new Error('InvalidStateError: the buffer is updating');
    if (this.#owner.readyState === 'closed') throw new Error('InvalidStateError: source closed');
    if (this.#owner.readyState === 'ended') this.#owner.reopen();
    this.updating = true;
    const complete = () => {
      if (!this.updating) return;
      this.updating = false;
      if (this.failNext) {
        this.failNext = false;
        this.emit('error');
      } else apply();
      this.emit('updateend');
    };
    if (this.holdNext) {
      this.holdNext = false;
      this.#pending = complete;
    } else setTimeout(complete, 0);
  }
}

export class FakeMediaSource extends Events implements MediaSourceHandle {
  readyState: 'closed' | 'open' | 'ended' = 'closed';
  duration = NaN;
  readonly sourceBuffers: FakeMediaBuffer[] = [];
  endings = 0;
  /** New buffers hold their first operation (see `holdNext`). */
  holdFirstOperation = false;

  addSourceBuffer(type: string): FakeMediaBuffer {
    if (this.readyState !== 'open') throw new Error('InvalidStateError: not open');
    const buffer = new FakeMediaBuffer(this, type);
    buffer.holdNext = this.holdFirstOperation;
    this.sourceBuffers.push(buffer);
    return buffer;
  }

  /** Like the real one, the duration becomes the end of what is buffered. */
  endOfStream(): void {
    if (this.readyState !== 'open') throw new Error('InvalidStateError: not open');
    this.readyState = 'ended';
    this.endings += 1;
    const ends = this.sourceBuffers.flatMap((buffer) =>
      rangesOf(buffer.buffered).map(([, end]) => end),
    );
    if (ends.length > 0) this.duration = Math.max(...ends);
  }

  /** What loading the object address in a media element does. */
  open(): void {
    this.readyState = 'open';
    this.emit('sourceopen');
  }

  reopen(): void {
    this.readyState = 'open';
    this.emit('sourceopen');
  }
}

/** A platform whose media sources are fakes; `supported` decides the type query. */
export function fakeMediaPlatform(supported: (type: string) => boolean = () => true) {
  const sources: FakeMediaSource[] = [];
  const addresses: string[] = [];
  const revoked: string[] = [];
  const types: string[] = [];
  const platform: MediaPlatform = {
    isTypeSupported: (type) => {
      types.push(type);
      return supported(type);
    },
    createMediaSource: () => {
      const source = new FakeMediaSource();
      sources.push(source);
      return source;
    },
    createObjectUrl: () => {
      const address = `blob:noralux://localhost/${addresses.length + 1}`;
      addresses.push(address);
      return address;
    },
    revokeObjectUrl: (address) => void revoked.push(address),
  };
  return { platform, sources, addresses, revoked, types };
}

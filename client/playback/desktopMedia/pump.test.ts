// @vitest-environment node
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { Input } from 'mediabunny';
import { rangesOf } from './mediaSource';
import { nextAppendEnd, Pump, wantsSegment } from './pump';
import { SegmentMaker } from './segments';
import { FakeMediaSource } from './testing/fakeMediaSource';
import type { FakeMediaBuffer } from './testing/fakeMediaSource';
import { FIXTURE_TIMEOUT_MS, makeFixtures } from './testing/mediaFixtures';
import type { FixtureName } from './testing/mediaFixtures';
import { openFixture } from './testing/openMedia';
import { Watched } from './testing/retention';

// Real files are demuxed and muxed here; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 60_000 });
beforeAll(() => makeFixtures('long', 'keys20', 'short'), FIXTURE_TIMEOUT_MS);

describe('where appending continues', () => {
  const buffered: [number, number][] = [
    [40, 100],
    [300, 312],
  ];
  it.each<[number, number, number, [number, number][], number, string]>([
    [70, 96, 100, buffered, 100, 'a seek back to what is still buffered'],
    [64.9, 70, 100, buffered, 64.9, 'a seek back more than 35 s behind'],
    [64.9, 64.9, 100, buffered, 100, 'standing more than 35 s behind (the look-ahead overshot)'],
    [64.9, 64.7, 100, buffered, 100, 'playing on more than 35 s behind'],
    [101, 100.5, 100, buffered, 100, 'just ahead, within 1 s'],
    [101.5, 101.5, 100, buffered, 101.5, 'more than 1 s ahead'],
    [290, 320, 312, buffered, 290, 'a seek back into the hole left by a seek forward'],
    [290, 290, 312, buffered, 312, 'standing in a hole appending could not fill'],
    [299.5, 320, 312, buffered, 312, 'a seek back to within 1 s of the next range'],
    [311.5, 305, 312, buffered, 312, 'a seek into the last second before the append end'],
    [0, 0, 0, [], 0, 'the start'],
  ])(
    'position %s after %s, append end %s, buffered %j → %s (%s)',
    (position, previous, appendEnd, ranges, expected) => {
      expect(nextAppendEnd(position, previous, appendEnd, ranges)).toBe(expected);
    },
  );

  it.each([
    [0, 0, 100, true],
    [10, 34.9, 100, true],
    [10, 35, 100, false],
    [90, 100, 100, false],
  ])(
    'position %d, append end %d, duration %d: append %s',
    (position, appendEnd, duration, wanted) => {
      expect(wantsSegment(position, appendEnd, duration)).toBe(wanted);
    },
  );
});

interface Rig {
  pump: Pump;
  source: FakeMediaSource;
  buffer: FakeMediaBuffer;
  made: number[];
  /** The bytes of every segment made. */
  segments: Watched;
  input: Input;
  base: number;
  /** The playback position the pump reads. */
  at(seconds: number): void;
  /** Passes until the pump has nothing more to append at this position. */
  settle(): Promise<void>;
}

async function rig(name: FixtureName): Promise<Rig> {
  const { input, media } = await openFixture(name);
  const source = new FakeMediaSource();
  source.open();
  source.duration = media.duration;
  const buffer = source.addSourceBuffer(media.mimeType);
  const maker = new SegmentMaker(media);
  const made: number[] = [];
  const segments = new Watched();
  let position = 0;
  const pump = new Pump({
    mediaSource: source,
    buffer,
    duration: media.duration,
    position: () => position,
    makeSegment: async (from, disposed) => {
      made.push(from);
      const segment = await maker.make(from, disposed);
      if (segment) segments.watch(segment.bytes);
      return segment;
    },
    disposed: () => false,
  });
  const base = (await media.video.getFirstTimestamp()) ?? 0;
  return {
    pump,
    source,
    buffer,
    made,
    segments,
    input,
    base,
    at: (seconds) => {
      position = seconds;
    },
    settle: async () => {
      for (let guard = 0; guard < 20; guard += 1) {
        const before = made.length;
        await pump.pass();
        if (made.length === before) return;
      }
      throw new Error('the pump never went idle');
    },
  };
}

describe('pump', () => {
  it('appends nothing more while playback stands still, though the last segment overshot', async () => {
    const r = await rig('long');
    await r.settle();
    expect(r.pump.appendEnd).toBeGreaterThan(35);
    const appended = r.buffer.appended.length;
    for (let pass = 0; pass < 4; pass += 1) await r.pump.pass();
    expect(r.buffer.appended.length).toBe(appended);
    r.input.dispose();
  });

  it('keeps the append end at 100 s for a position of 70 s and restarts at 60 s', async () => {
    const r = await rig('long');
    for (let position = 0; r.pump.appendEnd < 100; position += 12) {
      r.at(position);
      await r.settle();
    }
    expect(r.pump.appendEnd - r.base).toBeCloseTo(108, 3);
    r.pump.appendEnd = 100;
    r.at(70);
    const appended = r.buffer.appended.length;
    await r.pump.pass();
    expect(r.pump.appendEnd).toBe(100);
    expect(r.buffer.appended.length).toBe(appended);

    r.at(60);
    await r.pump.pass();
    expect(r.made.at(-1)).toBe(60);
    // The segment starts at the key packet at or before 60 s.
    expect(r.pump.appendEnd - r.base).toBeCloseTo(70, 3);
    r.input.dispose();
  });

  it('restarts at the key packet before a position far ahead, leaves a gap, and fills it on a seek back', async () => {
    const r = await rig('long');
    await r.settle();
    r.at(81);
    await r.pump.pass();
    expect(r.made.at(-1)).toBe(81);
    const ranges = rangesOf(r.buffer.buffered);
    expect(ranges).toHaveLength(2);
    expect(ranges[0]?.[0]).toBeCloseTo(21, 0);
    expect(ranges[0]?.[1]).toBeCloseTo(36 + r.base, 1);
    expect(ranges[1]?.[0]).toBeCloseTo(80 + r.base, 2);

    // Back into the hole, closer than 35 s to the append end: appending starts there.
    r.at(60);
    await r.pump.pass();
    expect(r.made.at(-1)).toBe(60);
    expect(rangesOf(r.buffer.buffered).some(([start, end]) => start <= 60 && end > 60)).toBe(true);
    r.input.dispose();
  });

  it('after ten minutes holds only the last minute behind and about 25 s ahead', async () => {
    const r = await rig('long');
    for (let position = 0; position <= 600; position += 4) {
      r.at(position);
      await r.pump.pass();
    }
    const ranges = rangesOf(r.buffer.buffered);
    expect(ranges).toHaveLength(1);
    const [start, end] = ranges[0] ?? [NaN, NaN];
    expect(start).toBeGreaterThan(600 - 60 - 16);
    expect(end).toBeGreaterThan(600 + 12);
    expect(end).toBeLessThanOrEqual(600 + 25 + 12 + r.base);
    // Every removal reached from zero to one minute before the position of its pass.
    expect(r.buffer.removed.length).toBeGreaterThan(40);
    expect(r.buffer.removed.every(([from]) => from === 0)).toBe(true);
    r.input.dispose();
  });

  it('holds neither a segment nor a listener of the buffer once the segment is appended, through the whole film', async () => {
    const r = await rig('long');
    for (let position = 0; r.pump.appendEnd < r.source.duration; position += 4) {
      r.at(position);
      await r.pump.pass();
      for (const type of ['updateend', 'error', 'abort']) expect(r.buffer.count(type)).toBe(0);
    }
    expect(r.segments.count).toBe(56);
    expect(await r.segments.alive()).toEqual({ count: 0, bytes: 0 });
    r.input.dispose();
  });

  it('declares the end while playback moves through its last second, and opens again once ended', async () => {
    const r = await rig('keys20');
    const duration = r.source.duration;
    const passAt = async (...positions: number[]) => {
      for (const position of positions) {
        r.at(position);
        await r.pump.pass();
      }
    };
    for (let position = 0; r.pump.appendEnd < duration; position += 10) await passAt(position);
    // Everything is in; playback far from the end, or a seek into the last second.
    await passAt(41, 59.2);
    expect(r.source.endings).toBe(0);
    await passAt(59.5);
    expect(r.source.readyState).toBe('ended');
    expect(r.source.endings).toBe(1);

    // The view has ended: it stands at the end; the media source opens again, once.
    await passAt(r.source.duration);
    expect(r.source.readyState).toBe('ended');
    await passAt(r.source.duration, r.source.duration);
    expect(r.source.readyState).toBe('open');
    expect(r.source.endings).toBe(1);
    expect(rangesOf(r.buffer.buffered).at(-1)?.[1]).toBeCloseTo(r.source.duration, 6);

    // A seek back plays again, and the end comes once more.
    await passAt(5);
    expect(r.made.at(-1)).toBe(5);
    for (let position = 5; r.pump.appendEnd < duration; position += 10) await passAt(position);
    await passAt(59.4, 59.6);
    expect(r.source.endings).toBe(2);
    r.input.dispose();
  });

  it('declares the end for playback standing at the very end of the media, not in its last second', async () => {
    const r = await rig('short');
    await r.settle();
    const end = rangesOf(r.buffer.buffered).at(-1)?.[1] ?? NaN;
    for (const position of [end - 0.5, end - 0.5]) {
      r.at(position);
      await r.pump.pass();
    }
    expect(r.source.endings).toBe(0);
    for (const position of [end, end]) {
      r.at(position);
      await r.pump.pass();
    }
    expect(r.source.endings).toBe(1);
    r.input.dispose();
  });

  it.each([
    ['an error', (buffer: FakeMediaBuffer) => void (buffer.failNext = true)],
    [
      'an abort',
      (buffer: FakeMediaBuffer) => {
        buffer.holdNext = true;
        setTimeout(() => buffer.abort(), 0);
      },
    ],
  ])('fails the pass with the buffer text on %s of the buffer', async (_, provoke) => {
    const r = await rig('short');
    provoke(r.buffer);
    await expect(r.pump.pass()).rejects.toThrow('Media buffer failed');
    expect(r.pump.appendEnd).toBe(0);
    for (const type of ['updateend', 'error', 'abort']) expect(r.buffer.count(type)).toBe(0);
    r.input.dispose();
  });

  it('fails the pass with the error of a buffer that refuses to start', async () => {
    const r = await rig('short');
    vi.spyOn(r.buffer, 'appendBuffer').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    await expect(r.pump.pass()).rejects.toThrow('QuotaExceededError');
    for (const type of ['updateend', 'error', 'abort']) expect(r.buffer.count(type)).toBe(0);
    r.input.dispose();
  });
});

import { describe, expect, it } from 'vitest';
import { EncodedPacket } from 'mediabunny';
import { AudioGrid, frameSamples, onGrid } from './audioTiming';

const RATE = 44_100;
const FRAME = 1024 / RATE;
/** AAC frame times as a millisecond container stores them. */
const stored = (index: number, start = 0) => Math.round((start + index * FRAME) * 1000) / 1000;

const packet = (timestamp: number, duration = 0.023) =>
  new EncodedPacket(new Uint8Array(4), 'key', timestamp, duration);

async function* packetsAt(times: number[]) {
  for (const time of times) yield packet(time);
}

async function collect(times: number[], grid: AudioGrid, end: EncodedPacket | null) {
  const out: EncodedPacket[] = [];
  for await (const placed of onGrid(packetsAt(times), grid, end)) out.push(placed);
  return out;
}

describe('audio frame grid', () => {
  it.each([
    ['aac', 44_100, 1024],
    ['mp3', 44_100, 1152],
    ['mp3', 22_050, 576],
    ['ac3', 48_000, 1536],
    ['opus', 48_000, 960],
    ['vorbis', 44_100, null],
    ['flac', 44_100, null],
  ] as const)('%s at %d Hz has frames of %s samples', (codec, rate, samples) => {
    expect(frameSamples(codec, rate)).toBe(samples);
  });

  it('puts rounded millisecond times back on whole frames, each lasting until the next', async () => {
    const times = Array.from({ length: 600 }, (_, index) => stored(index));
    const placed = await collect(times, new AudioGrid(0, RATE, 1024), packet(stored(600)));
    placed.forEach((item, index) => {
      expect(item.timestamp * RATE).toBeCloseTo(index * 1024, 6);
      expect(item.duration * RATE).toBeCloseTo(1024, 6);
      expect(Math.abs(item.timestamp - (times[index] ?? NaN))).toBeLessThan(0.0005);
    });
  });

  it('places a later segment on the same grid, so segments meet without a gap', async () => {
    const grid = () => new AudioGrid(stored(0, 0.021), RATE, 1024);
    const first = await collect(
      [0, 1, 2].map((i) => stored(i, 0.021)),
      grid(),
      packet(stored(3, 0.021)),
    );
    const second = await collect(
      [3, 4].map((i) => stored(i, 0.021)),
      grid(),
      null,
    );
    const last = first.at(-1);
    expect((last?.timestamp ?? NaN) + (last?.duration ?? NaN)).toBe(second[0]?.timestamp);
  });

  it('keeps the time of a packet off the grid and carries on from there', async () => {
    // A 10.3 ms hole: the packets after it sit on a grid of their own.
    const times = [0, 1, 2].map((i) => stored(i)).concat([3, 4].map((i) => stored(i, 0.0103)));
    const placed = await collect(times, new AudioGrid(0, RATE, 1024), null);
    expect(placed[3]?.timestamp).toBeCloseTo(times[3] ?? NaN, 4);
    expect((placed[4]?.timestamp ?? NaN) - (placed[3]?.timestamp ?? NaN)).toBeCloseTo(FRAME, 9);
    expect(placed[2]?.duration).toBeCloseTo(
      (placed[3]?.timestamp ?? NaN) - (placed[2]?.timestamp ?? NaN),
      9,
    );
  });

  it('gives a track of unknown frame length durations that reach the next packet', async () => {
    const placed = await collect([0, 0.02, 0.05], new AudioGrid(0, RATE, null), null);
    expect(placed.map((item) => Math.round(item.duration * 1000))).toEqual([20, 30, 23]);
  });
});

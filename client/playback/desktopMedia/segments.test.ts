// @vitest-environment node
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { SegmentMaker } from './segments';
import { presentationSpan, readFragmentedMp4 } from './testing/fmp4';
import type { TrackTiming } from './testing/fmp4';
import { FIXTURE_TIMEOUT_MS, makeFixtures } from './testing/mediaFixtures';
import { openFixture } from './testing/openMedia';

function tracksOf(bytes: ArrayBuffer): { video: TrackTiming; audio: TrackTiming } {
  const tracks = [...readFragmentedMp4(bytes).values()];
  const video = tracks.find((track) => track.kind === 'video');
  const audio = tracks.find((track) => track.kind === 'audio');
  if (!video || !audio) throw new Error('a segment lacks a track');
  return { video, audio };
}

// Real files are demuxed and muxed here; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 60_000 });
beforeAll(() => makeFixtures('long', 'keys20'), FIXTURE_TIMEOUT_MS);
describe('segment spans', () => {
  it.each([
    ['long', 0, 0, 12],
    ['long', 101, 100, 112],
    ['long', 655, 654, 658],
    ['long', 659, 658, 660],
    ['keys20', 0, 0, 20],
    ['keys20', 25, 20, 40],
    ['keys20', 41, 40, 60],
  ] as const)('%s from %d s: key packet at %d s, ends at %d s', async (name, from, key, end) => {
    const { input, media } = await openFixture(name);
    // The files start a little after zero (the audio encoder's priming comes first).
    const base = (await media.video.getFirstTimestamp()) ?? NaN;
    const atEnd = end === 660 || end === 60;
    const plan = await new SegmentMaker(media).plan(from + base);
    expect(plan.key.timestamp).toBeCloseTo(key + base, 3);
    expect(plan.next === null).toBe(atEnd);
    expect(plan.end).toBeCloseTo(atEnd ? media.duration : end + base, 3);
    input.dispose();
  });
});

describe('segments', () => {
  it('copy the packets into fragments that keep their timestamps and meet exactly', async () => {
    const { input, media } = await openFixture('long');
    const maker = new SegmentMaker(media);
    const base = (await media.video.getFirstTimestamp()) ?? NaN;
    const first = await maker.make(0, () => false);
    const second = await maker.make(first?.end ?? NaN, () => false);
    if (!first || !second) throw new Error('no segment');
    expect([first.end - base, second.end - base]).toEqual([12, 24]);

    const a = tracksOf(first.bytes);
    const b = tracksOf(second.bytes);
    // 5 pictures a second, every one copied; not shifted to zero.
    expect(a.video.samples).toHaveLength(60);
    expect(presentationSpan(a.video)?.[0]).toBeCloseTo(base, 3);
    expect(presentationSpan(a.video)?.[1]).toBeCloseTo(first.end, 3);
    expect(presentationSpan(b.video)?.[0]).toBeCloseTo(first.end, 3);
    // The audio of the second segment starts where the first one's stopped.
    const frame = 1024 / 22050;
    const aEnd = presentationSpan(a.audio)?.[1] ?? NaN;
    const bStart = presentationSpan(b.audio)?.[0] ?? NaN;
    expect(Math.abs(bStart - aEnd)).toBeLessThan(frame / 2);
    expect(bStart).toBeLessThanOrEqual(first.end);
    expect(bStart).toBeGreaterThan(first.end - frame);
    // Audio on its frame grid: decode time is presentation time, each frame one long.
    for (const sample of [...a.audio.samples, ...b.audio.samples]) {
      expect(sample.dts).toBe(sample.pts);
      expect(sample.duration).toBeCloseTo(frame, 9);
    }
    input.dispose();
  });

  it('stop when the adapter goes, without a result', async () => {
    const { input, media } = await openFixture('long');
    let questions = 0;
    const segment = await new SegmentMaker(media).make(0, () => {
      questions += 1;
      return questions > 5;
    });
    expect(segment).toBeNull();
    input.dispose();
  });
});

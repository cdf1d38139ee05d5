// @vitest-environment node
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { READ_CACHE_BYTES } from './constants';
import { createDesktopMedia } from './desktopMedia';
import type { AdapterEnvironment } from './desktopMedia';
import { rangesOf } from './mediaSource';
import { servedFile } from './testing/fakeFetch';
import type { ServedFileOptions } from './testing/fakeFetch';
import { fakeMediaPlatform } from './testing/fakeMediaSource';
import {
  FIXTURE_TIMEOUT_MS,
  fixtureBytes,
  makeFixtures,
  quietToolkit,
} from './testing/mediaFixtures';
import type { FixtureName } from './testing/mediaFixtures';
import { Watched } from './testing/retention';

// Real files are demuxed and muxed here; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 60_000 });
quietToolkit();
beforeAll(
  () => makeFixtures('short', 'mp4', 'webm', 'unknown', 'videoOnly', 'large', 'largeIndexAtEnd'),
  FIXTURE_TIMEOUT_MS,
);

const HEADERS = { Authorization: 'Bearer t7' };
const disposers: (() => void)[] = [];
afterEach(() => {
  for (const dispose of disposers.splice(0)) dispose();
});

/** The adapter over a fixture, with fake media sources and timers the test runs. */
function start(name: FixtureName, options: ServedFileOptions = {}) {
  const address = `http://localhost:8080/media/files/f1/${name}`;
  const file = servedFile(fixtureBytes(name), options);
  const media = fakeMediaPlatform();
  const timers = new Map<number, () => void>();
  const delays: number[] = [];
  let nextTimer = 1;
  const environment: AdapterEnvironment = {
    platform: media.platform,
    fetch: file.fetch,
    setTimer: (run, ms) => {
      delays.push(ms);
      timers.set(nextTimer, run);
      return nextTimer++;
    },
    clearTimer: (timer) => void timers.delete(timer as number),
  };
  const sources: string[] = [];
  const onError = vi.fn();
  let position = 0;
  const dispose = createDesktopMedia(
    address,
    () => position,
    (source) => sources.push(source),
    onError,
    HEADERS,
    environment,
  );
  disposers.push(dispose);
  return {
    address,
    file,
    media,
    sources,
    onError,
    dispose,
    timers,
    delays,
    at(seconds: number) {
      position = seconds;
    },
    /** Runs the pending pump pass and waits until the next one is scheduled or none will be. */
    async pass() {
      const [entry] = timers;
      if (!entry) throw new Error('no pass pending');
      timers.delete(entry[0]);
      entry[1]();
      await eventually(() => {
        if (timers.size === 0 && onError.mock.calls.length === 0) throw new Error('pass running');
      });
    },
  };
}

/** Waits for `check` to pass; the machine may be busy. */
const eventually = (check: () => void) => vi.waitFor(check, { timeout: 20_000, interval: 10 });

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('desktop media adapter', () => {
  it.each(['mp4', 'webm'] as const)(
    'hands a %s file back unchanged and keeps no input open',
    async (name) => {
      const run = start(name);
      await eventually(() => expect(run.sources).toEqual([run.address]));
      await tick();
      const requests = run.file.requests.length;
      await tick();
      expect(run.file.requests.length).toBe(requests);
      expect(run.file.open).toBe(0);
      expect(run.media.sources).toEqual([]);
      expect(run.onError).not.toHaveBeenCalled();
    },
  );

  it.each(['unknown', 'videoOnly'] as const)('reports %s as an error', async (name) => {
    const run = start(name);
    await eventually(() => expect(run.onError).toHaveBeenCalledOnce());
    expect(run.sources).toEqual([]);
    expect(run.media.sources).toEqual([]);
  });

  it('plays a Matroska file from a media source, a pass every 250 ms, over one ranged request at a time', async () => {
    const run = start('short');
    await eventually(() => expect(run.sources).toEqual(['blob:noralux://localhost/1']));
    const source = run.media.sources[0];
    if (!source) throw new Error('no media source');
    source.open();
    await eventually(() => expect(run.timers.size).toBe(1));
    expect(source.duration).toBeCloseTo(14, 0);
    const buffer = source.sourceBuffers[0];
    expect(buffer?.mimeType).toMatch(/^video\/mp4; codecs="avc1\.[0-9a-f]{6}, mp4a\.40\.2"$/);
    expect(buffer?.appended).toHaveLength(1);

    run.at(1);
    await run.pass();
    await run.pass();
    // Playback in its last second: the end is declared.
    run.at(13.5);
    await run.pass();
    run.at(13.8);
    await run.pass();
    expect(rangesOf(buffer?.buffered ?? { length: 0, start: () => 0, end: () => 0 })).toEqual([
      [expect.closeTo(0.05, 1), expect.closeTo(14, 0)],
    ]);
    expect(source.readyState).toBe('ended');
    expect(run.delays.every((ms) => ms === 250)).toBe(true);
    expect(run.file.mostOpen).toBe(1);
    for (const request of run.file.requests) {
      expect(request.range).toMatch(/^bytes=\d+-$/);
      expect(request.headers.authorization).toBe('Bearer t7');
    }
    expect(run.onError).not.toHaveBeenCalled();
  });

  it('reports a failing pass once and schedules no further pass', async () => {
    const run = start('large');
    await eventually(() => expect(run.sources).toHaveLength(1));
    run.media.sources[0]?.open();
    await eventually(() => expect(run.timers.size).toBe(1));
    const buffer = run.media.sources[0]?.sourceBuffers[0];
    if (!buffer) throw new Error('no buffer');
    buffer.failNext = true;
    run.at(20);
    await run.pass();
    expect(run.onError).toHaveBeenCalledOnce();
    expect(run.timers.size).toBe(0);
  });

  it('stops at once when disposed in the middle of an append: no callback, address revoked, reads stopped', async () => {
    const run = start('large');
    await eventually(() => expect(run.sources).toHaveLength(1));
    const source = run.media.sources[0];
    if (!source) throw new Error('no media source');
    source.holdFirstOperation = true;
    source.open();
    await eventually(() => expect(source.sourceBuffers[0]?.updating).toBe(true));
    run.dispose();
    run.dispose();
    expect(source.sourceBuffers[0]?.updating).toBe(false);
    expect(run.media.revoked).toEqual(['blob:noralux://localhost/1']);
    const requests = run.file.requests.length;
    await tick();
    await tick();
    expect(run.onError).not.toHaveBeenCalled();
    expect(run.sources).toHaveLength(1);
    expect(run.timers.size).toBe(0);
    expect(run.file.open).toBe(0);
    expect(run.file.requests.length).toBe(requests);
  });

  it('holds no more of a file larger than the read cache than the cache while playing it through, and none once disposed', async () => {
    const pieces = new Watched();
    const run = start('large', { onPiece: (piece) => pieces.watch(piece) });
    await eventually(() => expect(run.sources).toHaveLength(1));
    run.media.sources[0]?.open();
    await eventually(() => expect(run.timers.size).toBe(1));
    for (let position = 4; position <= 58; position += 4) {
      run.at(position);
      await run.pass();
    }
    expect(run.media.sources[0]?.sourceBuffers[0]?.buffered.end(0)).toBeCloseTo(60, 0);
    expect(run.onError).not.toHaveBeenCalled();
    const held = await pieces.alive();
    // The cache lets go of its oldest piece only while it stays full without it.
    expect(held.bytes).toBeGreaterThan(READ_CACHE_BYTES / 2);
    expect(held.bytes).toBeLessThanOrEqual(READ_CACHE_BYTES + 64 * 1024);
    expect(pieces.count * 64 * 1024).toBeGreaterThan(fixtureBytes('large').length);

    run.dispose();
    expect(await pieces.alive()).toEqual({ count: 0, bytes: 0 });
  });

  it('calls nothing back when disposed before the file answered', async () => {
    const run = start('short');
    run.dispose();
    await tick();
    await tick();
    expect(run.sources).toEqual([]);
    expect(run.onError).not.toHaveBeenCalled();
    expect(run.file.open).toBe(0);
  });

  it('reads a server without ranges as one stream and fails a seek back out of the read cache', async () => {
    // The index at the front: the file reads from start to end in one pass.
    const run = start('large', { noRanges: true });
    await eventually(() => expect(run.sources).toHaveLength(1));
    run.media.sources[0]?.open();
    await eventually(() => expect(run.timers.size).toBe(1));
    for (let position = 4; position <= 58; position += 4) {
      run.at(position);
      await run.pass();
    }
    expect(run.onError).not.toHaveBeenCalled();
    expect(run.media.sources[0]?.sourceBuffers[0]?.buffered.end(0)).toBeCloseTo(60, 0);
    expect(run.file.requests).toHaveLength(1);
    expect(fixtureBytes('large').length).toBeGreaterThan(16 * 1024 * 1024);

    run.at(0);
    await run.pass();
    expect(run.onError).toHaveBeenCalled();
  });

  it('fails without ranges when the index at the end pushes the start out of the read cache', async () => {
    // Listing the tracks reads the index at the end, so the first segment is already gone.
    const run = start('largeIndexAtEnd', { noRanges: true });
    await eventually(() => expect(run.sources).toHaveLength(1));
    run.media.sources[0]?.open();
    await eventually(() => expect(run.onError).toHaveBeenCalled());
    expect(run.file.requests).toHaveLength(1);
  });
});

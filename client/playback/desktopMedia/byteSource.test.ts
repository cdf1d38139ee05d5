// @vitest-environment node
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { EncodedPacketSink } from 'mediabunny';
import type { Input } from 'mediabunny';
import { openMediaInput, retryDelay } from './byteSource';
import { servedFile } from './testing/fakeFetch';
import {
  fixtureBytes,
  quietToolkit,
  FIXTURE_TIMEOUT_MS,
  makeFixtures,
} from './testing/mediaFixtures';

// Real files are demuxed and muxed here; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 60_000 });
quietToolkit();

const ADDRESS = 'http://localhost:8080/media/files/f1/long.mkv';
const inputs: Input[] = [];

afterEach(() => {
  vi.useRealTimers();
  for (const input of inputs.splice(0)) input.dispose();
});

function open(file: ReturnType<typeof servedFile>, onBackgroundError = vi.fn()) {
  const input = openMediaInput(ADDRESS, {
    headers: { Authorization: 'Bearer t1' },
    fetch: file.fetch,
    onBackgroundError,
  });
  inputs.push(input);
  return input;
}

/** Reads every video packet between two times, as a demuxer question would. */
async function readVideo(input: Input, from: number, to: number): Promise<number> {
  const track = await input.getPrimaryVideoTrack();
  if (!track) throw new Error('no video');
  const sink = new EncodedPacketSink(track);
  const start = await sink.getKeyPacket(from);
  const end = await sink.getKeyPacket(to);
  let count = 0;
  for await (const packet of sink.packets(start ?? undefined, end ?? undefined)) {
    count += packet.byteLength > 0 ? 1 : 0;
  }
  return count;
}

beforeAll(() => makeFixtures('long', 'short'), FIXTURE_TIMEOUT_MS);
describe('byte source', () => {
  it('reads nothing before the first question', () => {
    const file = servedFile(fixtureBytes('long'));
    open(file);
    expect(file.requests).toEqual([]);
  });

  it('asks for open-ended ranges with the given headers, one request at a time, each stopped once it has enough', async () => {
    const file = servedFile(fixtureBytes('long'));
    const input = open(file);
    expect(await readVideo(input, 300, 312)).toBeGreaterThan(0);
    expect(file.requests.length).toBeGreaterThan(1);
    for (const request of file.requests) {
      expect(request.range).toMatch(/^bytes=\d+-$/);
      expect(request.headers.authorization).toBe('Bearer t1');
      expect(request.url).toBe(ADDRESS);
    }
    expect(file.mostOpen).toBe(1);
    // The file is far larger than any answer had to deliver.
    const total = fixtureBytes('long').length;
    expect(file.requests.every((request) => request.delivered < total)).toBe(true);
    expect(file.requests.filter((request) => !request.stopped).length).toBeLessThanOrEqual(1);
  });

  it('tries a failed request once more after one second, and gives up after the second failure', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    expect([1, 2, 3].map(retryDelay)).toEqual([1, null, null]);

    const once = servedFile(fixtureBytes('short'));
    once.refuse(1);
    const format = open(once).getFormat();
    await vi.advanceTimersByTimeAsync(999);
    expect(once.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect((await format).name).toBe('Matroska');
    expect(once.requests).toHaveLength(2);

    const twice = servedFile(fixtureBytes('short'));
    twice.refuse(2);
    const failing = expect(open(twice).getFormat()).rejects.toThrow('network unreachable');
    await vi.advanceTimersByTimeAsync(1000);
    await failing;
    expect(twice.requests).toHaveLength(2);
  });

  it('resumes a body that breaks off from where it stopped, after one second', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const file = servedFile(fixtureBytes('long'));
    file.breakNextBodyAfter(150_000);
    const read = readVideo(open(file), 0, 20);
    await vi.advanceTimersByTimeAsync(1000);
    expect(await read).toBeGreaterThan(0);
    expect(file.requests[0]?.range).toBe('bytes=0-');
    expect(file.requests[1]?.range).toBe('bytes=150000-');
  });

  it('reads a server without ranges as one stream and takes the size from its length', async () => {
    const bytes = fixtureBytes('short');
    const file = servedFile(bytes, { noRanges: true });
    const input = open(file);
    expect(await readVideo(input, 0, 12)).toBeGreaterThan(0);
    expect(await input.source.getSizeOrNull()).toBe(bytes.length);
    expect(file.requests).toHaveLength(1);
  });

  it('fails a read on an answer outside 2xx', async () => {
    const file = servedFile(fixtureBytes('short'));
    const input = openMediaInput(ADDRESS, {
      fetch: async () => new Response('gone', { status: 404 }),
      onBackgroundError: () => undefined,
    });
    inputs.push(input);
    await expect(input.getFormat()).rejects.toThrow(/404/);
    expect(file.requests).toEqual([]);
  });

  it('sends nothing for an address off the service origin', async () => {
    const input = openMediaInput('https://elsewhere.test/a.mkv', {
      onBackgroundError: () => undefined,
    });
    inputs.push(input);
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const failing = expect(input.getFormat()).rejects.toThrow('آدرس پخش معتبر نیست.');
    await vi.advanceTimersByTimeAsync(1000);
    await failing;
  });
});

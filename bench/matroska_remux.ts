// The desktop media adapter's segment step over a whole Matroska file, timed in a
// plain Node process (built and started by matroska_playback.bench.ts): the byte
// source over an in-memory stand-in of the playback door, demuxing, and every segment
// written as fragmented MP4. Prints the milliseconds of one measured pass after one
// warm-up pass.
import { readFileSync } from 'node:fs';
import { Logging, LogLevel } from 'mediabunny';
import { openMediaInput } from '../client/playback/desktopMedia/byteSource';
import { describeMatroska } from '../client/playback/desktopMedia/probe';
import { SegmentMaker } from '../client/playback/desktopMedia/segments';
import { servedFile } from '../client/playback/desktopMedia/testing/fakeFetch';

async function remux(bytes: Uint8Array): Promise<number> {
  const file = servedFile(bytes);
  const started = performance.now();
  let failure: unknown = null;
  const input = openMediaInput('http://localhost:8080/media/files/bench/film.mkv', {
    fetch: file.fetch,
    onBackgroundError: (error) => {
      failure = error;
    },
  });
  try {
    const media = await describeMatroska(input, () => true);
    const maker = new SegmentMaker(media);
    for (let from = 0; from < media.duration;) {
      const segment = await maker.make(from, () => false);
      if (!segment) throw new Error('no segment');
      from = segment.end;
    }
    if (failure) throw failure;
    return performance.now() - started;
  } finally {
    input.dispose();
  }
}

Logging.level = LogLevel.Silent;
const path = process.argv[2];
if (!path) throw new Error('usage: matroska_remux FILE');
const bytes = new Uint8Array(readFileSync(path));
await remux(bytes);
process.stdout.write(`${String(await remux(bytes))}\n`);

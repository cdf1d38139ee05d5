// Small media files made by ffmpeg at test time into a temporary folder shared by the
// test processes (named after the recipes, so a changed recipe makes new files).
// Tiny pictures and low rates keep them quick to make; timestamps, key packet spacing
// and containers are those of real files.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Logging, LogLevel } from 'mediabunny';

type Args = string[];

const picture = (seconds: number, size = '128x72', rate = 5): Args => [
  '-f',
  'lavfi',
  '-i',
  `testsrc2=size=${size}:rate=${rate}:duration=${seconds}`,
];
const tone = (seconds: number): Args => [
  '-f',
  'lavfi',
  '-i',
  `sine=frequency=440:sample_rate=22050:duration=${seconds}`,
];
/** H.264 with a key packet every `keySeconds` at `rate` pictures a second. */
const h264 = (keySeconds: number, rate = 5): Args => {
  const group = String(keySeconds * rate);
  return [
    '-c:v',
    'libx264',
    '-preset',
    'ultrafast',
    '-pix_fmt',
    'yuv420p',
    '-g',
    group,
    '-keyint_min',
    group,
    '-sc_threshold',
    '0',
  ];
};
const aac: Args = ['-c:a', 'aac', '-b:a', '24k', '-ac', '1'];

/** What each fixture is made of: ffmpeg arguments before the output, or a remux. */
const RECIPES = {
  /** 11 minutes, key packets every 2 s, AAC. */
  long: [...picture(660), ...tone(660), ...h264(2), ...aac, '-f', 'matroska'],
  /** 60 s, key packets every 20 s. */
  keys20: [...picture(60), ...tone(60), ...h264(20), ...aac, '-f', 'matroska'],
  /** 14 s, key packets every 2 s. */
  short: [...picture(14), ...tone(14), ...h264(2), ...aac, '-f', 'matroska'],
  videoOnly: [...picture(4), ...h264(2), '-f', 'matroska'],
  /** Two video and two audio tracks; the second of each is the default one. */
  twoOfEach: [
    ...picture(2),
    ...picture(2, '96x54'),
    ...tone(2),
    ...tone(2),
    '-map',
    '0',
    '-map',
    '1',
    '-map',
    '2',
    '-map',
    '3',
    ...h264(2),
    ...aac,
    '-disposition:v:0',
    '0',
    '-disposition:v:1',
    'default',
    '-disposition:a:0',
    '0',
    '-disposition:a:1',
    'default',
    '-f',
    'matroska',
  ],
  audioOnly: [...tone(4), ...aac, '-f', 'matroska'],
  webm: [
    ...picture(2, '64x64'),
    ...tone(2),
    '-c:v',
    'libvpx-vp9',
    '-deadline',
    'realtime',
    '-cpu-used',
    '8',
    '-c:a',
    'libopus',
    '-f',
    'webm',
  ],
  /**
   * Lossless pictures: about 24 MB in 60 s, more than the read cache holds. The index
   * (cues) sits at the front, so the file can be read from start to end in one pass.
   */
  large: [
    ...picture(60, '640x360', 20),
    ...tone(60),
    ...h264(2, 20),
    '-qp',
    '0',
    ...aac,
    '-reserve_index_space',
    '100000',
    '-f',
    'matroska',
  ],
} satisfies Record<string, Args>;

/** Made from another fixture without touching its packets. */
const REMUXES = {
  mp4: ['short', ['-c', 'copy', '-f', 'mp4']],
  /** A live stream's header carries no duration (piping alone still writes one). */
  noDuration: ['short', ['-c', 'copy', '-f', 'matroska', '-live', '1']],
  /** The usual layout: the index at the end of the file. */
  largeIndexAtEnd: ['large', ['-c', 'copy', '-f', 'matroska']],
} satisfies Record<string, [keyof typeof RECIPES, Args]>;

export type FixtureName = keyof typeof RECIPES | keyof typeof REMUXES | 'unknown';

const PREFIX = 'noralux-media-fixtures-';
const recipes = JSON.stringify([RECIPES, REMUXES]);
const folderName = `${PREFIX}${createHash('sha256').update(recipes).digest('hex').slice(0, 12)}`;
const folder = join(tmpdir(), folderName);

/** Makes the folder of these recipes, dropping those of earlier ones. */
function prepareFolder(): void {
  if (existsSync(folder)) return;
  for (const entry of readdirSync(tmpdir())) {
    if (entry.startsWith(PREFIX) && entry !== folderName) {
      rmSync(join(tmpdir(), entry), { recursive: true, force: true });
    }
  }
  mkdirSync(folder, { recursive: true });
}

function ffmpeg(args: Args, target: string): void {
  execFileSync('ffmpeg', ['-nostdin', '-hide_banner', '-loglevel', 'error', '-y', ...args, target]);
}

/** The path of a fixture, made on first use (written aside, then renamed into place). */
export function fixturePath(name: FixtureName): string {
  const target = join(folder, name);
  if (existsSync(target)) return target;
  prepareFolder();
  const aside = join(folder, `.${name}-${process.pid}`);
  if (name === 'unknown') {
    writeFileSync(aside, 'WEBVTT\n\n00:00.000 --> 00:01.000\nnot a media file\n'.repeat(64));
  } else if (name in REMUXES) {
    const [from, remux] = REMUXES[name as keyof typeof REMUXES];
    ffmpeg(['-i', fixturePath(from), ...remux], aside);
  } else {
    ffmpeg(RECIPES[name as keyof typeof RECIPES], aside);
  }
  renameSync(aside, target);
  return target;
}

/** Makes the named fixtures now (for a `beforeAll` with room for it). */
export function makeFixtures(...names: FixtureName[]): void {
  for (const name of names) fixturePath(name);
}

/** Time allowed for making the fixtures on a busy machine. */
export const FIXTURE_TIMEOUT_MS = 180_000;

export function fixtureBytes(name: FixtureName): Uint8Array {
  return new Uint8Array(readFileSync(fixturePath(name)));
}

/** The toolkit reports retries and its sequential mode on the console; tests provoke both. */
export function quietToolkit(): void {
  Logging.level = LogLevel.Silent;
}

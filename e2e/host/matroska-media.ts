// A media folder for the local service in which the films' first file, the 720p
// Matroska clip, is a 13-minute low-bitrate film (and the 720p MP4 the same film),
// for playing, seeking and watching memory over minutes. Made once under build/ and
// kept. The other files come from an existing ready media folder when there is one
// (linked, not copied); otherwise the service makes them around these two.
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  mkdirSync,
  readdirSync,
  renameSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import { join, resolve } from 'node:path';

const FOLDER = resolve('build/e2e-matroska-media');
const MADE = '.long-film-v1';
const READY = '.ready-v1';
export const LONG_FILM_SECONDS = 780;

function ffmpeg(args: string[], target: string): void {
  const aside = `${target}.part`;
  execFileSync('ffmpeg', ['-nostdin', '-hide_banner', '-loglevel', 'error', '-y', ...args, aside]);
  renameSync(aside, target);
}

/** The folder to give the service as its media folder. */
export function prepareLongMedia(): string {
  if (existsSync(join(FOLDER, MADE))) return FOLDER;
  rmSync(FOLDER, { recursive: true, force: true });
  mkdirSync(FOLDER, { recursive: true });
  const seconds = String(LONG_FILM_SECONDS);
  ffmpeg(
    [
      ...['-f', 'lavfi', '-i', `testsrc2=size=1280x720:rate=24:duration=${seconds}`],
      ...[
        '-f',
        'lavfi',
        '-i',
        `sine=frequency=440:beep_factor=4:sample_rate=48000:duration=${seconds}`,
      ],
      ...['-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p'],
      // A key frame every 2 s; about 600 kbit/s.
      ...['-g', '48', '-keyint_min', '48', '-sc_threshold', '0'],
      ...['-b:v', '600k', '-maxrate', '800k', '-bufsize', '1600k'],
      ...['-c:a', 'aac', '-b:a', '96k', '-ac', '2', '-f', 'matroska'],
    ],
    join(FOLDER, 'clip-720.mkv'),
  );
  ffmpeg(
    ['-i', join(FOLDER, 'clip-720.mkv'), '-c', 'copy', '-movflags', '+faststart', '-f', 'mp4'],
    join(FOLDER, 'clip-720.mp4'),
  );
  const ready = process.env.NORALUX_SERVICE_MEDIA ?? 'build/service-media';
  if (existsSync(join(ready, READY))) {
    for (const name of readdirSync(ready)) {
      if (name === '.lock' || existsSync(join(FOLDER, name))) continue;
      symlinkSync(resolve(ready, name), join(FOLDER, name));
    }
  }
  writeFileSync(join(FOLDER, MADE), '');
  return FOLDER;
}

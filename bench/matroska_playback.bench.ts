// Matroska through the desktop media adapter (see matroska_playback.sh).
//
// 1. Remux: the adapter's segment step (byte source over an in-memory HTTP stand-in,
//    demuxing, fragmented MP4 muxing) cutting a whole 720p Matroska file into its
//    segments in a plain Node process (matroska_remux.ts, after a warm-up pass),
//    against a whole `ffmpeg -c copy` process writing fragmented MP4 of the same file,
//    alternating, in this run. Goal: adapter throughput at least 0.5x.
// 2. In the real host, on a local service of its own (port 8080 must be free) whose
//    films' 720p files are a 13-minute low-bitrate film, as Matroska and as its MP4
//    remux: from the press on "تماشا" reaching the page to the first frame shown, and
//    from a seek 5 minutes ahead to the first frame shown from there. The film's
//    first file is switched between the two (the service's database lists one or the
//    other first), alternating; run 0 warms up and is left out. Goals: Matroska at most
//    1.5x the MP4 for the first frame and 2x for the seek.
// 3. Memory: resident size of the host, its web process and its network process after
//    one and after ten minutes of Matroska playback, and how far the buffered media
//    reached behind and ahead of the playback position, sampled every 5 s.
//
// Environment: NORALUX_HOST_BIN, NORALUX_SERVICE_BIN, BENCH_RUNS (default 3),
// BENCH_PLAY_MINUTES (default 10).
import { execFileSync, spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { describe, it } from 'vitest';
import { settingsDefines } from '../config/settings';
import { portInUse, SERVICE_PORT } from '../e2e/host/harness';
import { prepareLongMedia } from '../e2e/host/matroska-media';
import { Driver, type Session } from '../e2e/host/webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const PLAY_MINUTES = Number(process.env.BENCH_PLAY_MINUTES ?? 10);
const API = `http://127.0.0.1:${SERVICE_PORT}/api/v1`;
const ENTRY = 'noralux://localhost/';
const FILM = 'the-last-orchard';
const SEEK_TO = 300;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? (sorted[middle] ?? NaN)
    : ((sorted[middle - 1] ?? NaN) + (sorted[middle] ?? NaN)) / 2;
};
const show = (values: number[]) => values.map((value) => value.toFixed(0)).join(', ');
const report = (line: string) => process.stdout.write(`${line}\n`);

async function waitUntil<T>(probe: () => Promise<T>, timeoutMs: number, what: string) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // Not there yet.
    }
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// ---- 1. Remux ------------------------------------------------------------------------

const REMUX_BUILD = 'build/bench-matroska';

/** Builds the remux step for plain Node (under build/, so it finds the packages). */
async function buildRemux(): Promise<string> {
  await build({
    configFile: false,
    logLevel: 'silent',
    publicDir: false,
    define: settingsDefines(),
    build: {
      ssr: 'bench/matroska_remux.ts',
      outDir: REMUX_BUILD,
      emptyOutDir: true,
      minify: false,
      target: 'node20',
    },
  });
  return join(REMUX_BUILD, 'matroska_remux.js');
}

function adapterRemux(script: string, path: string): number {
  const out = execFileSync('node', [script, path], { encoding: 'utf8' });
  return Number(out.trim());
}

function ffmpegCopy(path: string): number {
  const started = performance.now();
  const run = spawnSync(
    'ffmpeg',
    [
      ...['-nostdin', '-loglevel', 'error', '-i', path, '-c', 'copy', '-f', 'mp4'],
      ...['-movflags', 'frag_keyframe+empty_moov+default_base_moof', 'pipe:1'],
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  if (run.status !== 0) throw new Error(`ffmpeg failed on ${path}`);
  return performance.now() - started;
}

// ---- 2 and 3. The real host ----------------------------------------------------------

/** The local service on :8080 with the long film, and a way to pick the film's first file. */
async function startService(media: string) {
  const data = mkdtempSync(join(tmpdir(), 'noralux-bench-matroska-'));
  const child: ChildProcess = spawn(
    SERVICE_BIN,
    ['--port', String(SERVICE_PORT), '--data', join(data, 'data'), '--media', media],
    { stdio: 'ignore' },
  );
  await waitUntil(
    async () => {
      if (child.exitCode !== null) throw new Error('the local service ended');
      return (await fetch(`${API}/access-policy`)).ok;
    },
    300_000,
    'the local service',
  );
  const database = join(data, 'data', 'noralux.sqlite');
  const select = `SELECT downloads FROM titles WHERE slug = '${FILM}'`;
  const original = JSON.parse(
    (
      JSON.parse(execFileSync('sqlite3', ['-json', database, select], { encoding: 'utf8' })) as {
        downloads: string;
      }[]
    )[0]?.downloads ?? '[]',
  ) as { audio_type: string; qualities: { quality: string }[] }[];
  return {
    /** Lists the film's Matroska (1080p group) or MP4 (720p group) first. */
    listFirst(kind: 'mkv' | 'mp4') {
      const downloads = structuredClone(original);
      const variant = downloads.find((entry) => entry.audio_type === 'original');
      if (!variant) throw new Error(`${FILM} has no original version`);
      const wanted = kind === 'mkv' ? '1080p' : '720p';
      const at = variant.qualities.findIndex((group) => group.quality === wanted);
      variant.qualities.unshift(...variant.qualities.splice(at, 1));
      const text = JSON.stringify(downloads).replaceAll("'", "''");
      execFileSync('sqlite3', [
        database,
        `UPDATE titles SET downloads = '${text}' WHERE slug = '${FILM}'`,
      ]);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

// Installs window.__bench: when a press reaches the page, and the first frame drawn
// (from `from` on, while the element is visible) after `arm`.
const INSTRUMENT = `
  if (!window.__bench) {
    const bench = { pressed: null, frame: null, from: 0 };
    window.__bench = bench;
    document.addEventListener('click', () => { bench.pressed ??= performance.now(); }, true);
    const watch = (video) => {
      if (video.__benchWatched) return;
      video.__benchWatched = true;
      const next = () => video.requestVideoFrameCallback((now, frame) => {
        if (bench.frame === null && frame.mediaTime >= bench.from
            && getComputedStyle(video).opacity === '1') bench.frame = performance.now();
        next();
      });
      next();
    };
    new MutationObserver(() => document.querySelectorAll('video').forEach(watch))
      .observe(document.documentElement, { childList: true, subtree: true });
    bench.arm = (from) => { bench.pressed = null; bench.frame = null; bench.from = from; };
  }`;

interface Round {
  start: number;
  seek: number;
}

/** Opens the title page and presses "تماشا"; answers the time to the first frame. */
async function press(session: Session): Promise<number> {
  await session.navigate(`${ENTRY}title/${FILM}`);
  await waitUntil(
    () => session.execute<boolean>(`return document.readyState === 'complete'`),
    30_000,
    'the title page',
  );
  await session.execute(INSTRUMENT);
  await session.execute('window.__bench.arm(0)');
  const button = await waitUntil(
    () =>
      session.execute<boolean>(
        `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'تماشا');
         if (!b) return false; b.click(); return true;`,
      ),
    30_000,
    'the watch button',
  );
  if (!button) throw new Error('no watch button');
  const first = await waitUntil(
    () =>
      session.execute<{ pressed: number; frame: number } | null>(
        `const b = window.__bench; return b.frame !== null ? { pressed: b.pressed, frame: b.frame } : null;`,
      ),
    90_000,
    'the first frame',
  );
  return first.frame - first.pressed;
}

async function pressAndSeek(session: Session): Promise<Round> {
  const start = await press(session);
  await waitUntil(
    () =>
      session.execute<boolean>(
        `const v = document.querySelector('video'); return v && v.currentTime > 1 && !v.paused;`,
      ),
    30_000,
    'playback before the seek',
  );
  const seekStarted = await session.execute<number>(
    `window.__bench.arm(${SEEK_TO});
     const t = performance.now();
     document.querySelector('video').currentTime = ${SEEK_TO};
     return t;`,
  );
  const seekFrame = await waitUntil(
    () => session.execute<number | null>('return window.__bench.frame'),
    90_000,
    'a frame after the seek',
  );
  return { start, seek: seekFrame - seekStarted };
}

interface ProcessRow {
  pid: number;
  ppid: number;
  comm: string;
}

function processes(): ProcessRow[] {
  return execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => {
      const [pid, ppid, ...comm] = line.trim().split(/\s+/);
      return { pid: Number(pid), ppid: Number(ppid), comm: comm.join(' ') };
    });
}

/** The host this run launched (through its own WebKitWebDriver) and its WebKit helpers. */
function hostProcesses(): { host: number; web: number[]; network: number[] } {
  const rows = processes();
  const below = (parent: number): ProcessRow[] => {
    const children = rows.filter((row) => row.ppid === parent);
    return children.concat(children.flatMap((child) => below(child.pid)));
  };
  const mine = below(process.pid);
  const host = mine.find((row) => row.comm.startsWith('noralux-deskto'));
  if (!host) throw new Error('the host process was not found');
  const helpers = below(host.pid);
  return {
    host: host.pid,
    web: helpers.filter((row) => row.comm.startsWith('WebKitWebProces')).map((row) => row.pid),
    network: helpers.filter((row) => row.comm.startsWith('WebKitNetworkPr')).map((r) => r.pid),
  };
}

const residentMb = (pid: number) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? NaN) / 1024;
};

function memory() {
  const { host, web, network } = hostProcesses();
  const sum = (pids: number[]) => pids.reduce((total, pid) => total + residentMb(pid), 0);
  return { host: residentMb(host), web: sum(web), network: sum(network) };
}

interface Reach {
  position: number;
  behind: number;
  ahead: number;
}

const reach = (session: Session) =>
  session.execute<Reach | null>(
    `const v = document.querySelector('video');
     if (!v || v.buffered.length === 0) return null;
     const t = v.currentTime;
     return { position: t, behind: t - v.buffered.start(0),
              ahead: v.buffered.end(v.buffered.length - 1) - t };`,
  );

describe('Matroska playback', () => {
  it('remux of the segment step against ffmpeg -c copy', async () => {
    const files = ['build/service-media/clip-720.mkv', join(prepareLongMedia(), 'clip-720.mkv')]
      .filter((path) => existsSync(path))
      .filter((path, index, all) => all.indexOf(path) === index);
    const script = await buildRemux();
    for (const path of files) {
      ffmpegCopy(path); // the file into the page cache
      const adapter: number[] = [];
      const ffmpeg: number[] = [];
      for (let run = 0; run < RUNS; run += 1) {
        adapter.push(adapterRemux(script, path));
        ffmpeg.push(ffmpegCopy(path));
      }
      const mb = statSync(path).size / 1e6;
      report(`remux of ${path} (${mb.toFixed(1)} MB), ${RUNS} runs, medians:`);
      report(
        `  adapter segment step: ${median(adapter).toFixed(0)} ms, ${(mb / (median(adapter) / 1000)).toFixed(0)} MB/s (${show(adapter)})`,
      );
      report(
        `  ffmpeg -c copy (whole process): ${median(ffmpeg).toFixed(0)} ms, ${(mb / (median(ffmpeg) / 1000)).toFixed(0)} MB/s (${show(ffmpeg)})`,
      );
      report(
        `  adapter throughput / ffmpeg throughput: ${(median(ffmpeg) / median(adapter)).toFixed(2)} (goal: at least 0.5)`,
      );
    }
  });

  it('first frame, a 5-minute seek and memory in the real host', async () => {
    if (await portInUse(SERVICE_PORT)) {
      report(`host part skipped: :${SERVICE_PORT} is taken (it needs a service of its own)`);
      return;
    }
    const service = await startService(prepareLongMedia());
    const driver = await Driver.start();
    let session: Session | null = null;
    try {
      const login = await fetch(`${API}/auth/token`, {
        method: 'POST',
        headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
        body: JSON.stringify({
          email: 'subscriber@noralux.local',
          password: 'noralux-subscriber',
          device_name: 'matroska benchmark',
        }),
      });
      const token = ((await login.json()) as { data: { access_token: string } }).data.access_token;
      session = await driver.session(HOST_BIN, ['--automation']);
      const tab = session;
      await tab.setTimeouts({ script: 60_000, pageLoad: 30_000 });
      await tab.setWindowRect({ width: 1280, height: 800 });
      await tab.navigate(ENTRY);
      await tab.executeAsync(
        `const [token, done] = arguments;
         window.__NORALUX_IPC__.invoke('set_access_token', { token }).then(done, (e) => done(String(e)));`,
        token,
      );

      const rounds: Record<'mkv' | 'mp4', Round[]> = { mkv: [], mp4: [] };
      for (let run = 0; run <= RUNS; run += 1) {
        const order: ('mkv' | 'mp4')[] = run % 2 ? ['mkv', 'mp4'] : ['mp4', 'mkv'];
        for (const kind of order) {
          service.listFirst(kind);
          const round = await pressAndSeek(tab);
          if (run > 0) rounds[kind].push(round);
        }
      }
      report(`720p film of 13 minutes, Matroska against its MP4 remux, ${RUNS} runs, medians:`);
      for (const key of ['start', 'seek'] as const) {
        const mkv = rounds.mkv.map((round) => round[key]);
        const mp4 = rounds.mp4.map((round) => round[key]);
        const goal = key === 'start' ? 1.5 : 2;
        report(
          key === 'start'
            ? '  press on "تماشا" to the first frame'
            : `  seek to ${SEEK_TO} s to the first frame from there`,
        );
        report(`    Matroska, desktop media adapter: ${median(mkv).toFixed(0)} ms (${show(mkv)})`);
        report(`    MP4 through the relay: ${median(mp4).toFixed(0)} ms (${show(mp4)})`);
        report(
          `    ratio: ${(median(mkv) / median(mp4)).toFixed(2)} (goal: at most ${String(goal)})`,
        );
      }

      // Memory over minutes of Matroska playback.
      service.listFirst('mkv');
      await press(tab);
      const samples: Reach[] = [];
      const marks: Record<string, ReturnType<typeof memory>> = {};
      const started = Date.now();
      for (let second = 0; second <= PLAY_MINUTES * 60; second += 5) {
        await sleep(Math.max(0, started + second * 1000 - Date.now()));
        const seen = await reach(tab);
        if (seen) samples.push(seen);
        if (second === 60) marks.one = memory();
        if (second === PLAY_MINUTES * 60) marks.end = memory();
      }
      const last = samples.at(-1);
      report(
        `Matroska playback for ${String(PLAY_MINUTES)} minutes (position ${last?.position.toFixed(0)} s at the end):`,
      );
      for (const [name, label] of [
        ['host', 'host'],
        ['web', 'web process'],
        ['network', 'network process'],
      ] as const) {
        const one = marks.one?.[name] ?? NaN;
        const end = marks.end?.[name] ?? NaN;
        report(
          `  ${label} resident: ${one.toFixed(0)} MB after 1 min, ${end.toFixed(0)} MB after ${String(PLAY_MINUTES)} min (${(end - one >= 0 ? '+' : '') + (end - one).toFixed(0)} MB)`,
        );
      }
      const behind = Math.max(...samples.map((sample) => sample.behind));
      const ahead = samples.map((sample) => sample.ahead);
      report(
        `  buffered behind the position: at most ${behind.toFixed(1)} s; ahead: median ${median(ahead).toFixed(1)} s, at most ${Math.max(...ahead).toFixed(1)} s (${String(samples.length)} samples)`,
      );
    } finally {
      await session?.close().catch(() => undefined);
      driver.stop();
      await service.stop();
    }
  });
});

// Live television in the real host (inside tools/desktop-session, see live_playback.sh):
//   - press: from the press on a channel card reaching the page to the first frame of
//     its stream shown (the HLS library's chunk, the channel, the playlist and the
//     first segments), median of BENCH_RUNS runs;
//   - memory: resident memory of the web process after one minute of live playback
//     and after five (BENCH_LIVE_MINUTES), the same stream playing throughout.
// Uses the local service already on :8080 when there is one, else starts one.
//
// Environment: NORALUX_HOST_BIN, NORALUX_SERVICE_BIN, NORALUX_SERVICE_MEDIA, BENCH_RUNS,
// BENCH_LIVE_MINUTES.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, median, sleep } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const sharedMedia = join(root, 'build/service-media');
const media = process.env.NORALUX_SERVICE_MEDIA ?? (existsSync(sharedMedia) ? sharedMedia : null);
const runs = Number(process.env.BENCH_RUNS ?? 5);
const minutes = Number(process.env.BENCH_LIVE_MINUTES ?? 5);
const API = 'http://127.0.0.1:8080/api/v1';
const ENTRY = 'noralux://localhost/';
const CHANNEL = 'noralux-news';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

async function answers() {
  try {
    return (await fetch(`${API}/access-policy`, { signal: AbortSignal.timeout(2_000) })).ok;
  } catch {
    return false;
  }
}

function portFree(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

/** The service on :8080: the one there, or one of this script's own (then `stop` ends it). */
async function ensureService() {
  if (await answers()) return { stop: async () => undefined };
  if (!(await portFree(8080)))
    throw new Error(':8080 is taken by something that is not the service');
  const data = mkdtempSync(join(tmpdir(), 'noralux-live-bench-'));
  const child = spawn(
    serviceBin,
    ['--port', '8080', '--data', join(data, 'data'), ...(media ? ['--media', media] : [])],
    { stdio: 'ignore' },
  );
  const deadline = Date.now() + 300_000;
  while (!(await answers())) {
    if (Date.now() > deadline || child.exitCode !== null)
      throw new Error('the service did not start');
    await sleep(200);
  }
  return {
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Children of `pid` as [pid, command name]. */
function children(pid) {
  const out = execFileSync('ps', ['-o', 'pid=,comm=', '--ppid', String(pid)], {
    encoding: 'utf8',
  }).trim();
  return out === '' ? [] : out.split('\n').map((line) => line.trim().split(/\s+/, 2));
}

function residentMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024;
}

// Installs window.__bench: the time a press reaches the page and the first frame of a
// video drawn while it is shown, after `arm`.
const INSTRUMENT = `
  if (!window.__bench) {
    const bench = { pressed: null, frame: null };
    window.__bench = bench;
    document.addEventListener('click', () => { bench.pressed ??= performance.now(); }, true);
    const watch = (video) => {
      if (video.__benchWatched) return;
      video.__benchWatched = true;
      const next = () => video.requestVideoFrameCallback(() => {
        if (bench.frame === null && bench.pressed !== null
            && getComputedStyle(video).opacity === '1') bench.frame = performance.now();
        next();
      });
      next();
    };
    new MutationObserver(() => document.querySelectorAll('video').forEach(watch))
      .observe(document.documentElement, { childList: true, subtree: true });
    bench.arm = () => { bench.pressed = null; bench.frame = null; };
  }`;

async function main() {
  const service = await ensureService();
  const channel = (await (await fetch(`${API}/live-channels/${CHANNEL}`)).json()).data;
  const cardLabel = `پخش زنده ${channel.name}`;

  const port = await new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port: free } = server.address();
      server.close(() => resolve(free));
    });
  });
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  let sessionId = null;
  try {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        await call(base, 'GET', '/status');
        break;
      } catch {
        await sleep(100);
      }
    }
    ({ sessionId } = await call(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: hostBin, args: ['--automation'] },
        },
      },
    }));
    const path = `/session/${sessionId}`;
    const execute = (script, ...args) =>
      call(base, 'POST', `${path}/execute/sync`, { script, args });
    const until = async (script, timeoutMs, what) => {
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const value = await execute(script).catch(() => null);
        if (value) return value;
        await sleep(50);
      }
      throw new Error(`timed out waiting for ${what}`);
    };
    await call(base, 'POST', `${path}/window/rect`, { width: 1280, height: 800 });
    await call(base, 'POST', `${path}/url`, { url: `${ENTRY}television` });
    await until(
      `return document.readyState === 'complete' && !!window.__NORALUX_IPC__`,
      30_000,
      'the host',
    );

    const presses = [];
    for (let run = 0; run < runs; run += 1) {
      await until(
        `return document.querySelector('a[aria-label="${cardLabel}"]') !== null`,
        30_000,
        'the channel card',
      );
      await execute(INSTRUMENT);
      await execute('window.__bench.arm();');
      const found = await call(base, 'POST', `${path}/element`, {
        using: 'css selector',
        value: `a[aria-label="${cardLabel}"]`,
      });
      await call(base, 'POST', `${path}/element/${found[ELEMENT_KEY]}/click`, {});
      const figure = await until(
        `const b = window.__bench;
         return b.frame !== null && b.pressed !== null ? b.frame - b.pressed : null;`,
        60_000,
        'the first live frame',
      );
      presses.push(figure);
      if (run < runs - 1) {
        await execute(`document.querySelector('button[aria-label="بازگشت"]')?.click();`);
        await until(`return location.pathname === '/television'`, 10_000, 'the list');
        await sleep(500);
      }
    }

    // The last channel stays open: memory after one minute and after `minutes`.
    const [host] = children(driverProcess.pid).find(([, name]) => name.startsWith('noralux')) ?? [];
    if (!host) throw new Error('the host process was not found');
    const webProcesses = () =>
      children(host)
        .filter(([, name]) => name.startsWith('WebKitWebProces'))
        .map(([pid]) => residentMb(pid))
        .reduce((sum, mb) => sum + mb, 0);
    const playing = async () =>
      execute(`const v = document.querySelector('video'); return v ? v.currentTime : null;`);
    const startedAt = Date.now();
    const startTime = await playing();
    await sleep(Math.max(0, 60_000 - (Date.now() - startedAt)));
    const oneMinute = webProcesses();
    const timeAtOne = await playing();
    await sleep(Math.max(0, minutes * 60_000 - (Date.now() - startedAt)));
    const later = webProcesses();
    const timeLater = await playing();
    const elapsed = (Date.now() - startedAt) / 1000;

    const list = (values) => values.map((value) => value.toFixed(0)).join(', ');
    console.log(`live channel ${CHANNEL}, ${runs} runs:`);
    console.log(
      `  card pressed to first frame: median ${median(presses).toFixed(0)} ms (${list(presses)})`,
    );
    console.log(
      `  web process resident memory: ${oneMinute.toFixed(0)} MB after 1 min, ` +
        `${later.toFixed(0)} MB after ${minutes} min (${(later / oneMinute).toFixed(2)}x)`,
    );
    console.log(
      `  video clock: ${((timeAtOne ?? 0) - (startTime ?? 0)).toFixed(1)} s played in the first minute, ` +
        `${((timeLater ?? 0) - (startTime ?? 0)).toFixed(1)} s over ${elapsed.toFixed(0)} s`,
    );
  } finally {
    if (sessionId) await call(base, 'DELETE', `/session/${sessionId}`).catch(() => undefined);
    driverProcess.kill('SIGTERM');
    await service.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

// Start of playback in the real host, through the media relay against the same file
// from a plain loopback http:// address, in one run (inside tools/desktop-session,
// see watch_startup.sh):
//   - press: from the press on "تماشا" reaching the page to the first frame shown;
//   - seek: from setting currentTime to 20 s to the first frame shown from there.
// The relay figures come from the app itself: a subscriber on a film's title page.
// The same 720p MP4 is also played by a bare <video> element in the same page, from
// a small loopback server of this script (the plain baseline) and from a relay
// address registered directly (the relay alone, without the app's work).
//
// The catalogue lists a Matroska file first for every title, so the script starts
// its own local service on :8080 (the port must be free) with a data folder of its
// own in which the film lists its 720p MP4 first.
//
// Environment: NORALUX_HOST_BIN, NORALUX_SERVICE_BIN, NORALUX_SERVICE_MEDIA (a media
// folder made by an earlier start; default build/service-media when it is there),
// BENCH_RUNS.
import { execFileSync, spawn } from 'node:child_process';
import {
  createReadStream,
  existsSync,
  mkdtempSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { call, freePort, median, sleep, startDriver, waitUntil } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const sharedMedia = join(root, 'build/service-media');
const media =
  process.env.NORALUX_SERVICE_MEDIA ??
  (existsSync(join(sharedMedia, '.ready-v1')) ? sharedMedia : null);
const runs = Number(process.env.BENCH_RUNS ?? 5);
const API = 'http://127.0.0.1:8080/api/v1';
const ENTRY = 'noralux://localhost/';
const FILM = 'the-last-orchard';
const SEEK_TO = 20;
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// ---- The local service, with the film's 720p MP4 first -------------------------------

/** Whether the process `pid` listens on loopback `port`. */
function listensOn(pid, port) {
  const sockets = execFileSync('ss', ['-ltnpH', `sport = :${port}`], { encoding: 'utf8' });
  return sockets.includes(`pid=${pid},`);
}

/**
 * Starts the service on `port`; `ready` settles once this very process answers there
 * (another one may hold the port, or take it meanwhile).
 */
function startService(data, port) {
  const args = ['--port', String(port), '--data', data, ...(media ? ['--media', media] : [])];
  const child = spawn(serviceBin, args, { stdio: 'ignore' });
  const ended = new Promise((_, reject) =>
    child.once('exit', () => reject(new Error(`the local service ended; is port ${port} taken?`))),
  );
  ended.catch(() => undefined);
  const answering = waitUntil(
    () =>
      listensOn(child.pid, port) &&
      fetch(`http://127.0.0.1:${port}/api/v1/access-policy`).then((r) => r.ok),
    300_000,
    'the local service',
  );
  return { child, ready: Promise.race([answering, ended]) };
}

async function stopService(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

/** Moves the 720p group of the film's original version to the front of its list. */
function listMp4First(database) {
  const select = `SELECT downloads FROM titles WHERE slug = '${FILM}'`;
  const [row] = JSON.parse(
    execFileSync('sqlite3', ['-json', database, select], { encoding: 'utf8' }),
  );
  const downloads = JSON.parse(row.downloads);
  const original = downloads.find((variant) => variant.audio_type === 'original');
  const at = original.qualities.findIndex((group) => group.quality === '720p');
  original.qualities.unshift(...original.qualities.splice(at, 1));
  const text = JSON.stringify(downloads).replaceAll("'", "''");
  execFileSync('sqlite3', [
    database,
    `UPDATE titles SET downloads = '${text}' WHERE slug = '${FILM}'`,
  ]);
}

async function serviceJson(path, init = {}) {
  const response = await fetch(API + path, {
    ...init,
    headers: { Accept: 'application/json', 'Content-Type': 'application/json', ...init.headers },
  });
  const body = await response.json().catch(() => null);
  if (!response.ok || !body?.data)
    throw new Error(`${path}: ${response.status} ${JSON.stringify(body)}`);
  return body.data;
}

// ---- The plain baseline: the same bytes from a loopback server without the relay ------

function servePlain(file) {
  const size = statSync(file).size;
  const server = createServer((request, response) => {
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? '');
    const headers = { 'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes' };
    if (!range) {
      response.writeHead(200, { ...headers, 'Content-Length': size });
      if (request.method === 'HEAD') response.end();
      else createReadStream(file).pipe(response);
      return;
    }
    const start = Number(range[1]);
    const end = Math.min(range[2] === '' ? size - 1 : Number(range[2]), size - 1);
    if (start >= size) {
      response.writeHead(416, { 'Content-Range': `bytes */${size}` }).end();
      return;
    }
    response.writeHead(206, {
      ...headers,
      'Content-Length': end - start + 1,
      'Content-Range': `bytes ${start}-${end}/${size}`,
    });
    if (request.method === 'HEAD') response.end();
    else createReadStream(file, { start, end }).pipe(response);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port })),
  );
}

// ---- In the page -------------------------------------------------------------------

// Installs window.__bench: the time a press reaches the page, and for every video
// element the first frame shown (drawn while the element is visible) after `arm`.
const INSTRUMENT = `
  if (!window.__bench) {
    const bench = { pressed: null, src: null, frame: null, armed: 0 };
    window.__bench = bench;
    document.addEventListener('click', () => { bench.pressed ??= performance.now(); }, true);
    const watch = (video) => {
      if (video.__benchWatched) return;
      video.__benchWatched = true;
      const next = () => video.requestVideoFrameCallback((now, frame) => {
        if (bench.frame === null && bench.armed > 0 && frame.mediaTime >= bench.from
            && getComputedStyle(video).opacity === '1') bench.frame = performance.now();
        next();
      });
      next();
    };
    new MutationObserver(() => {
      document.querySelectorAll('video').forEach(watch);
      if (bench.src === null && bench.armed > 0 && document.querySelector('video[src]'))
        bench.src = performance.now();
    }).observe(document.documentElement,
      { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
    document.querySelectorAll('video').forEach(watch);
    bench.arm = (from) => { bench.pressed = null; bench.src = null; bench.frame = null; bench.from = from; bench.armed += 1; };
  }`;

function page(base, sessionId) {
  const path = `/session/${sessionId}`;
  const execute = (script, ...args) => call(base, 'POST', `${path}/execute/sync`, { script, args });
  const executeAsync = (script, ...args) =>
    call(base, 'POST', `${path}/execute/async`, { script, args });
  return {
    execute,
    executeAsync,
    navigate: (url) => call(base, 'POST', `${path}/url`, { url }),
    async click(xpath) {
      const found = await waitUntil(
        () => call(base, 'POST', `${path}/element`, { using: 'xpath', value: xpath }),
        30_000,
        xpath,
      );
      const id = found[ELEMENT_KEY];
      // A sliding screen moves its buttons; click once the button keeps its place.
      let last = '';
      for (let attempt = 0; attempt < 40; attempt += 1) {
        const rect = JSON.stringify(await call(base, 'GET', `${path}/element/${id}/rect`));
        if (rect === last) break;
        last = rect;
        await sleep(120);
      }
      await call(base, 'POST', `${path}/element/${id}/click`, {});
    },
  };
}

/** Seeks the page's playing video to SEEK_TO; answers the time to the first frame from there. */
async function seekTime(tab, css) {
  await waitUntil(
    () =>
      tab.execute(
        `const v = document.querySelector(arguments[0]); return v && v.currentTime > 1 && !v.paused;`,
        css,
      ),
    30_000,
    'playback before the seek',
  );
  const started = await tab.execute(
    `window.__bench.arm(${SEEK_TO});
     const t = performance.now();
     document.querySelector(arguments[0]).currentTime = ${SEEK_TO};
     return t;`,
    css,
  );
  const frame = await waitUntil(
    () => tab.execute('return window.__bench.frame'),
    30_000,
    'a frame after the seek',
  );
  return frame - started;
}

/** A bare element playing `address`: time to its first frame, then a seek. */
async function bareElement(tab, address) {
  const started = await tab.execute(
    `${INSTRUMENT}
     document.getElementById('bench-video')?.remove();
     const video = document.createElement('video');
     video.id = 'bench-video';
     video.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;z-index:99;background:#000';
     document.body.append(video);
     window.__bench.arm(0);
     const t = performance.now();
     video.src = arguments[0];
     video.play().catch(() => undefined);
     return t;`,
    address,
  );
  const frame = await waitUntil(
    () => tab.execute('return window.__bench.frame'),
    30_000,
    'the first frame',
  );
  const seek = await seekTime(tab, '#bench-video');
  await tab.execute(
    `const v = document.getElementById('bench-video'); v.removeAttribute('src'); v.load(); v.remove();`,
  );
  return { start: frame - started, seek };
}

/** The app: a press on "تماشا" on the title page, then a seek in the player. */
async function appPress(tab) {
  await tab.navigate(`${ENTRY}title/${FILM}`);
  await waitUntil(
    () => tab.execute(`return document.readyState === 'complete'`),
    30_000,
    'the page',
  );
  await tab.execute(INSTRUMENT);
  await tab.execute('window.__bench.arm(0)');
  await tab.click('//button[normalize-space(.)="تماشا"]');
  const { pressed, src, frame } = await waitUntil(
    async () => {
      const seen = await tab.execute(
        'const b = window.__bench; return { pressed: b.pressed, src: b.src, frame: b.frame }',
      );
      return seen.frame !== null ? seen : null;
    },
    60_000,
    'the first frame of the film',
  );
  const seek = await seekTime(tab, 'video');
  return { start: frame - pressed, address: src - pressed, seek };
}

async function main() {
  let service = null;
  let data = null;
  let plain = null;
  let driver = null;
  let sessionId = null;
  try {
    if (
      await fetch(`${API}/access-policy`).then(
        () => true,
        () => false,
      )
    ) {
      throw new Error('port 8080 is taken: this benchmark starts a service of its own there');
    }
    data = mkdtempSync(join(tmpdir(), 'noralux-bench-watch-'));
    // The first start seeds the data folder on a port of its own.
    const seeding = startService(join(data, 'data'), await freePort());
    await seeding.ready;
    await stopService(seeding.child);
    listMp4First(join(data, 'data', 'noralux.sqlite'));
    service = startService(join(data, 'data'), 8080);
    await service.ready;

    const { access_token: token } = await serviceJson('/auth/token', {
      method: 'POST',
      body: JSON.stringify({
        email: 'subscriber@noralux.local',
        password: 'noralux-subscriber',
        device_name: 'watch benchmark',
      }),
    });
    const title = await serviceJson(`/movies/${FILM}`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    const file = title.downloads[0].qualities[0].titles[0].files[0];
    if (!file.name.endsWith('.mp4')) throw new Error(`${FILM} lists ${file.name} first`);
    const bytes = await fetch(file.download_url, { headers: { Authorization: `Bearer ${token}` } });
    const copy = join(data, 'film.mp4');
    writeFileSync(copy, Buffer.from(await bytes.arrayBuffer()));
    plain = await servePlain(copy);

    driver = await startDriver();
    ({ sessionId } = await call(driver.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: hostBin, args: ['--automation'] } },
      },
    }));
    await call(driver.base, 'POST', `/session/${sessionId}/timeouts`, { script: 60_000 });
    await call(driver.base, 'POST', `/session/${sessionId}/window/rect`, {
      width: 1280,
      height: 800,
    });
    const tab = page(driver.base, sessionId);
    await tab.navigate(ENTRY);
    await tab.executeAsync(
      `const [token, done] = arguments;
       window.__NORALUX_IPC__.invoke('set_access_token', { token }).then(done, (e) => done(String(e)));`,
      token,
    );

    const results = { app: [], relay: [], plain: [] };
    // Run 0 warms up (the web process's first video sets up its media framework) and
    // is left out of the figures.
    for (let run = 0; run <= runs; run += 1) {
      // Alternate the order, so neither side always finds warmer caches.
      const order = run % 2 ? ['app', 'relay', 'plain'] : ['plain', 'relay', 'app'];
      for (const kind of order) {
        if (kind === 'app') {
          results.app.push(await appPress(tab));
          continue;
        }
        // The bare elements play on the title page of a fresh start.
        await tab.navigate(`${ENTRY}title/${FILM}`);
        let address = `http://127.0.0.1:${plain.port}/film.mp4?run=${run}`;
        let id = null;
        if (kind === 'relay') {
          const registered = await tab.executeAsync(
            `const [url, token, done] = arguments;
             window.__NORALUX_IPC__.invoke('plugin:media|register_source',
               { url, headers: [['Authorization', 'Bearer ' + token]] }).then(done, (e) => done(String(e)));`,
            // The address as the app has it: the host's scope admits the configured origin.
            file.download_url.replace('//127.0.0.1:8080/', '//localhost:8080/'),
            token,
          );
          if (typeof registered?.url !== 'string')
            throw new Error(`relay: ${JSON.stringify(registered)}`);
          ({ url: address, id } = registered);
        }
        results[kind].push(await bareElement(tab, address));
        if (id) {
          await tab.executeAsync(
            `const [id, done] = arguments;
             window.__NORALUX_IPC__.invoke('plugin:media|release_source', { id }).then(done, done);`,
            id,
          );
        }
      }
    }

    const figures = (list, key) => list.slice(1).map((entry) => entry[key]);
    const show = (times) => times.map((t) => t.toFixed(0)).join(', ');
    console.log(`720p MP4 (${file.name}, ${file.size_bytes} bytes), ${runs} runs, medians:`);
    for (const key of ['start', 'seek']) {
      const plainMedian = median(figures(results.plain, key));
      const line = (label, kind) => {
        const value = median(figures(results[kind], key));
        const ratio = kind === 'plain' ? '' : `, ${(value / plainMedian).toFixed(2)}x plain`;
        console.log(
          `  ${label}: ${value.toFixed(0)} ms${ratio} (${show(figures(results[kind], key))})`,
        );
      };
      console.log(
        key === 'start'
          ? 'to the first frame'
          : `seek to ${SEEK_TO} s to the first frame from there`,
      );
      if (key === 'start') {
        line('app, press on "تماشا", through the relay', 'app');
        const address = figures(results.app, 'address');
        console.log(
          `    of which press to the relay address on the element: ${median(address).toFixed(0)} ms (${show(address)})`,
        );
      } else line('app player, through the relay', 'app');
      line('bare element, relay address', 'relay');
      line('bare element, plain loopback address', 'plain');
    }
  } finally {
    if (driver && sessionId)
      await call(driver.base, 'DELETE', `/session/${sessionId}`).catch(() => undefined);
    driver?.stop();
    plain?.server.close();
    if (service) await stopService(service.child);
    if (data) rmSync(data, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

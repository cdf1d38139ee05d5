// A category catalogue of more than a thousand titles scrolled from top to bottom, in
// Chromium and in the real host (inside tools/desktop-session, see catalog_scroll.sh):
//   - cards: the largest number of title cards mounted at any moment (goal: 60 at most);
//   - longest task: the longest main-thread task during the scroll where the engine
//     reports tasks (Chromium), and the longest gap between two frames everywhere
//     (goal: under 50 ms);
//   - frames dropped: frames missed against a 60 Hz clock while scrolling.
// The list is scrolled by 60 units a frame; further pages are fetched as the end nears,
// so the scroll includes paging. Needs the local service in test mode on :8080 (the
// one there, or one started here) to add the thousand titles.
//
// Environment: NORALUX_HOST_BIN, NORALUX_SERVICE_BIN, NORALUX_SERVICE_MEDIA, BENCH_SKIP_HOST.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from '@playwright/test';
import { call, sleep, startDriver } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const sharedMedia = join(root, 'build/service-media');
const media = process.env.NORALUX_SERVICE_MEDIA ?? (existsSync(sharedMedia) ? sharedMedia : null);
const API = 'http://127.0.0.1:8080/api/v1';
const EXTRA_TITLES = 1000;
const LAST_CARD = `مشاهده فیلم نمونه ${EXTRA_TITLES}`;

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

async function ensureService() {
  if (await answers()) return { stop: async () => undefined };
  if (!(await portFree(8080)))
    throw new Error(':8080 is taken by something that is not the service');
  const data = mkdtempSync(join(tmpdir(), 'noralux-catalog-bench-'));
  const child = spawn(
    serviceBin,
    [
      '--port',
      '8080',
      '--data',
      join(data, 'data'),
      '--test-mode',
      ...(media ? ['--media', media] : []),
    ],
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

async function control(path, body = {}) {
  const response = await fetch(`${API}/test/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!response.ok)
    throw new Error(`${path}: ${response.status} (the service on :8080 must run in test mode)`);
}

// Runs in the page: scrolls the catalogue to its last title, one step a frame.
const SCROLL = `
  const done = arguments[arguments.length - 1];
  const lastCard = arguments[0];
  const started = performance.now();
  const wait = () => new Promise((resolve) => requestAnimationFrame(resolve));
  (async () => {
    let list = null;
    while (!(list = document.querySelector('[data-scroller="catalog"]'))
           || !list.querySelector('a')) {
      if (performance.now() - started > 30000) return done({ error: 'no catalogue' });
      await wait();
    }
    let longestTask = null;
    if ((PerformanceObserver.supportedEntryTypes || []).includes('longtask')) {
      longestTask = 0;
      new PerformanceObserver((entries) => entries.getEntries().forEach((entry) => {
        longestTask = Math.max(longestTask, entry.duration);
      })).observe({ type: 'longtask' });
    }
    const frame = 1000 / 60;
    let cards = 0, frames = 0, dropped = 0, longestFrame = 0;
    let last = await wait();
    const from = last;
    while (true) {
      const now = await wait();
      const gap = now - last;
      last = now;
      frames += 1;
      longestFrame = Math.max(longestFrame, gap);
      if (gap > frame * 1.5) dropped += Math.round(gap / frame) - 1;
      cards = Math.max(cards, list.querySelectorAll('a[aria-label^="مشاهده "]').length);
      const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
      if (atEnd && list.querySelector('a[aria-label="' + lastCard + '"]')) break;
      if (now - from > 300000) return done({ error: 'the end did not come' });
      list.scrollTop += 60;
    }
    done({ cards, frames, dropped, longestFrame, longestTask, seconds: (last - from) / 1000 });
  })();`;

// Runs in the page: swaps the document for a plain scroller as tall as the catalogue
// was, with only the last card's label at its bottom, to measure the floor.
const PLAIN_PAGE = `
  const height = document.querySelector('[data-scroller="catalog"]').scrollHeight;
  document.body.innerHTML = '<div data-scroller="catalog" style="height:100vh;overflow-y:auto">'
    + '<div style="height:' + height + 'px;position:relative"><a style="position:absolute;bottom:0">.</a>'
    + '</div></div>';
  document.querySelector('[data-scroller="catalog"] a').setAttribute('aria-label', arguments[0]);`;

function report(engine, result) {
  if (result.error) throw new Error(`${engine}: ${result.error}`);
  const task = result.longestTask === null ? 'not reported' : `${result.longestTask.toFixed(0)} ms`;
  console.log(
    `${engine}: at most ${result.cards} cards mounted; longest task ${task}; ` +
      `longest frame gap ${result.longestFrame.toFixed(0)} ms; ` +
      `${result.dropped} of ${result.frames + result.dropped} frames dropped; ` +
      `${result.seconds.toFixed(1)} s to the last title`,
  );
}

async function scrollInChromium(browser, label, { posters }) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    if (!posters) await page.route('**/media/images/**', (route) => route.abort());
    await page.goto('http://localhost:8080/category/drama');
    // The same body as in the host, where it runs as an asynchronous WebDriver script.
    const run = () =>
      page.evaluate(
        ([script, lastCard]) =>
          new Promise((resolve) => {
            new Function(script).call(null, lastCard, resolve);
          }),
        [SCROLL, LAST_CARD],
      );
    report(label, await run());
    if (!posters) return;
    // The floor: the same scroll over a plain page of the same height, no cards at all.
    await page.evaluate(
      ([script, lastCard]) => new Function(script).call(null, lastCard),
      [PLAIN_PAGE, LAST_CARD],
    );
    report(`${label}, plain page of the same height`, await run());
  } finally {
    await page.close();
  }
}

async function inChromium() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
  try {
    await scrollInChromium(browser, 'Chromium', { posters: true });
    // The service's posters are SVG, which this engine draws on the main thread: the
    // same scroll without them tells the grid's own share.
    await scrollInChromium(browser, 'Chromium, posters left out', { posters: false });
  } finally {
    await browser.close();
  }
}

async function inHost() {
  const driver = await startDriver();
  let sessionId = null;
  try {
    ({ sessionId } = await call(driver.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: hostBin, args: ['--automation'] },
        },
      },
    }));
    const path = `/session/${sessionId}`;
    await call(driver.base, 'POST', `${path}/timeouts`, { script: 320_000 });
    for (let attempt = 0; attempt < 300; attempt += 1) {
      const ready = await call(driver.base, 'POST', `${path}/execute/sync`, {
        script: `return document.readyState === 'complete' && typeof window.__NORALUX_IPC__;`,
        args: [],
      });
      if (ready === 'object') break;
      await sleep(100);
    }
    await call(driver.base, 'POST', `${path}/window/rect`, { width: 1280, height: 800 });
    await call(driver.base, 'POST', `${path}/url`, { url: 'noralux://localhost/category/drama' });
    const result = await call(driver.base, 'POST', `${path}/execute/async`, {
      script: SCROLL,
      args: [LAST_CARD],
    });
    report('host', result);
    await call(driver.base, 'POST', `${path}/execute/sync`, {
      script: PLAIN_PAGE,
      args: [LAST_CARD],
    });
    const floor = await call(driver.base, 'POST', `${path}/execute/async`, {
      script: SCROLL,
      args: [LAST_CARD],
    });
    report('host, plain page of the same height', floor);
  } finally {
    if (sessionId) await call(driver.base, 'DELETE', `/session/${sessionId}`).catch(() => {});
    driver.stop();
  }
}

async function main() {
  const service = await ensureService();
  try {
    await control('reset');
    await control('catalog/bulk', { count: EXTRA_TITLES });
    await inChromium();
    if (!process.env.BENCH_SKIP_HOST) await inHost();
  } finally {
    await control('reset').catch(() => {});
    await service.stop();
  }
}

await main();

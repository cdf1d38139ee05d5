// Cold start of the real host to the first painted home screen with data, and the
// size of the client's main script. Runs inside tools/desktop-session (see
// client_startup.sh). The home screen sets the performance mark
// "noralux:home-painted" in the first frame that shows the catalogue; the time from
// launching the host process to that mark is one run.
//
// Environment: NORALUX_HOST_BIN, NORALUX_SERVICE_BIN, NORALUX_CLIENT_DIST,
// NORALUX_SETTINGS (the settings the host was built with), BENCH_RUNS.
import { readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { call, median, startDriver, startService, waitUntil } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const clientDist = process.env.NORALUX_CLIENT_DIST ?? join(root, 'build/client');
const settingsFile = process.env.NORALUX_SETTINGS ?? join(root, 'config/settings.json');
const runs = Number(process.env.BENCH_RUNS ?? 5);
const MARK = 'noralux:home-painted';

function mainScriptSize() {
  const html = readFileSync(join(clientDist, 'index.html'), 'utf8');
  const source = /<script[^>]*\bsrc="\/?([^"]+)"/.exec(html)?.[1];
  if (!source) throw new Error('no main script in index.html');
  const bytes = readFileSync(join(clientDist, source));
  const assets = readdirSync(join(clientDist, 'assets'));
  const total = assets.reduce(
    (sum, name) => sum + statSync(join(clientDist, 'assets', name)).size,
    0,
  );
  return {
    file: source,
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes).length,
    allAssets: total,
  };
}

async function oneRun(driverBase) {
  const launched = Date.now();
  const { sessionId } = await call(driverBase, 'POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: hostBin, args: ['--automation'] } },
    },
  });
  try {
    const painted = await waitUntil(
      () =>
        call(driverBase, 'POST', `/session/${sessionId}/execute/sync`, {
          script: `const mark = performance.getEntriesByName(${JSON.stringify(MARK)})[0];
                   return mark ? [performance.timeOrigin + mark.startTime, mark.startTime] : null;`,
          args: [],
        }),
      60_000,
      'the painted home screen',
    );
    // From process launch, and from the page's own navigation start.
    return { fromLaunch: painted[0] - launched, fromNavigation: painted[1] };
  } finally {
    await call(driverBase, 'DELETE', `/session/${sessionId}`).catch(() => undefined);
  }
}

async function main() {
  const script = mainScriptSize();
  console.log(
    `client main script ${script.file}: ${script.raw} bytes raw, ${script.gzip} gzip, ` +
      `${script.brotli} brotli; all assets ${script.allAssets} bytes`,
  );

  const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
  const service = await startService(settings.API_BASE_URL, serviceBin, clientDist);
  let driver = null;
  try {
    driver = await startDriver();
    const results = [];
    for (let run = 0; run < runs; run += 1) results.push(await oneRun(driver.base));
    const report = (label, times) =>
      console.log(
        `${label}: median ${median(times).toFixed(0)} ms ` +
          `(${runs} runs: ${times.map((t) => t.toFixed(0)).join(', ')} ms)`,
      );
    report(
      'cold start to painted home with data (host launch)',
      results.map((r) => r.fromLaunch),
    );
    report(
      'page navigation start to painted home with data',
      results.map((r) => r.fromNavigation),
    );
  } finally {
    driver?.stop();
    if (service) {
      service.child.kill('SIGTERM');
      rmSync(service.data, { recursive: true, force: true });
    }
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

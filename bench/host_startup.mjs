// Start-up of the real host against a bare web view, side by side in one run. Both
// are launched the same way, by WebKitWebDriver with --automation, alternating run by
// run: the bare view (bench/bare_webview) to its trivial page's load event, the host
// to the first frame that shows the home screen with its catalogue. Memory is the
// resident size of each program with its web processes at that moment. The figures
// are ratios host / bare. Runs inside tools/desktop-session (see host_startup.sh).
//
// Environment: NORALUX_HOST_BIN, NORALUX_BARE_BIN, NORALUX_SERVICE_BIN,
// NORALUX_CLIENT_DIST, NORALUX_SETTINGS (the settings the host was built with), BENCH_RUNS.
import { readFileSync, readdirSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { call, median, sleep, startDriver, startService, waitUntil } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const bareBin = process.env.NORALUX_BARE_BIN ?? join(root, 'build/cmake/bench/bare_webview');
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const clientDist = process.env.NORALUX_CLIENT_DIST ?? join(root, 'build/client');
const settingsFile = process.env.NORALUX_SETTINGS ?? join(root, 'config/settings.json');
const runs = Number(process.env.BENCH_RUNS ?? 5);
// Time for the web processes to settle after the mark before memory is read.
const SETTLE_MS = 500;

const PROGRAMS = [
  { name: 'bare web view', binary: bareBin, mark: 'bare:loaded' },
  { name: 'host', binary: hostBin, mark: 'noralux:home-painted' },
];

/** Parent of every process, read from /proc. */
function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      let exe = '';
      try {
        exe = readlinkSync(`/proc/${entry}/exe`);
      } catch {
        // Another user's process, or gone.
      }
      table.push({ pid: Number(entry), ppid: Number(fields[1]), start: Number(fields[19]), exe });
    } catch {
      // Gone meanwhile.
    }
  }
  return table;
}

function residentKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    return Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** Resident MiB of the newest process running `binary` and all its descendants. */
function treeResidentMiB(binary) {
  const table = processTable();
  const program = table
    .filter((process) => process.exe === binary)
    .sort((a, b) => b.start - a.start)[0];
  if (!program) return NaN;
  let total = 0;
  const queue = [program.pid];
  while (queue.length > 0) {
    const pid = queue.shift();
    total += residentKiB(pid);
    for (const child of table) if (child.ppid === pid) queue.push(child.pid);
  }
  return total / 1024;
}

async function oneRun(driverBase, program) {
  const launched = Date.now();
  const { sessionId } = await call(driverBase, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: program.binary, args: ['--automation'] },
      },
    },
  });
  try {
    const reached = await waitUntil(
      () =>
        call(driverBase, 'POST', `/session/${sessionId}/execute/sync`, {
          script: `const mark = performance.getEntriesByName(${JSON.stringify(program.mark)})[0];
                   return mark ? performance.timeOrigin + mark.startTime : null;`,
          args: [],
        }),
      60_000,
      `${program.name}: ${program.mark}`,
      25,
    );
    await sleep(SETTLE_MS);
    return { ms: Math.round(reached - launched), mib: treeResidentMiB(program.binary) };
  } finally {
    await call(driverBase, 'DELETE', `/session/${sessionId}`).catch(() => undefined);
  }
}

async function main() {
  for (const program of PROGRAMS) program.binary = realpathSync(program.binary);
  const settings = JSON.parse(readFileSync(settingsFile, 'utf8'));
  const service = await startService(settings.API_BASE_URL, serviceBin, clientDist);
  let driver = null;
  try {
    driver = await startDriver();
    const results = new Map(PROGRAMS.map((program) => [program.name, []]));
    for (let run = 0; run < runs; run += 1) {
      // Alternating, so a busy moment of the machine weighs on both alike.
      for (const program of run % 2 ? [...PROGRAMS].reverse() : PROGRAMS) {
        const result = await oneRun(driver.base, program);
        results.get(program.name).push(result);
        console.error(
          `run ${run + 1} ${program.name}: ${result.ms} ms, ${result.mib.toFixed(0)} MiB`,
        );
      }
    }
    const summary = (name) => {
      const list = results.get(name);
      return { ms: median(list.map((r) => r.ms)), mib: median(list.map((r) => r.mib)) };
    };
    const bare = summary('bare web view');
    const host = summary('host');
    console.log(
      `bare web view to load: median ${bare.ms.toFixed(0)} ms, ${bare.mib.toFixed(0)} MiB with its web processes`,
    );
    console.log(
      `host to painted home with data: median ${host.ms.toFixed(0)} ms, ${host.mib.toFixed(0)} MiB with its web processes`,
    );
    console.log(
      `start-up ratio host / bare: ${(host.ms / bare.ms).toFixed(2)} (goal at most 1.25); ` +
        `memory ratio: ${(host.mib / bare.mib).toFixed(2)} (goal at most 1.2); ${runs} runs each`,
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

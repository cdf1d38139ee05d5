// Throughput of the host's native HTTP transport against the web view's own
// fetch(), both reading the same loopback URL in the same page in one run.
// A 256 MiB body is read to the end by each, alternating, BENCH_RUNS times; the
// figure of each is its median bytes per second, and the ratio transport/direct
// is what the transport is held to (goal: at least 0.8).
//
// Runs inside tools/desktop-session (see transport_throughput.sh). Needs port
// 8080 free: it is the loopback origin the host's scope admits.
// Environment: NORALUX_HOST_BIN, BENCH_RUNS, BENCH_MIB.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { join } from 'node:path';
import ts from 'typescript';
import { call, median, startDriver } from './webdriver-wire.mjs';

const root = new URL('..', import.meta.url).pathname;
const hostBin = process.env.NORALUX_HOST_BIN ?? join(root, 'build/cmake/host/noralux-desktop');
const runs = Number(process.env.BENCH_RUNS ?? 3);
const size = Number(process.env.BENCH_MIB ?? 256) * 1024 * 1024;
const ENTRY = 'noralux://localhost/';
const URL_PATH = `/bench/bytes/${size}`;
const GOAL = 0.8;

// The loopback peer: `size` bytes streamed in 1 MiB writes, readable by the page
// directly (CORS) as well as by the host.
function startPeer() {
  const block = Buffer.alloc(1024 * 1024);
  for (let i = 0; i < block.length; i += 1) block[i] = (i * 31 + 7) & 0xff;
  const server = createHttpServer((request, response) => {
    if (request.url !== URL_PATH) {
      response.writeHead(404, { 'Access-Control-Allow-Origin': '*' }).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': String(size),
      'Access-Control-Allow-Origin': '*',
    });
    let sent = 0;
    const pump = () => {
      while (sent < size) {
        const piece = block.subarray(0, Math.min(block.length, size - sent));
        sent += piece.length;
        if (!response.write(piece)) {
          response.once('drain', pump);
          return;
        }
      }
      response.end();
    };
    pump();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(8080, '127.0.0.1', () => resolve(server));
  });
}

// The host's own process ids (its web processes are children of it and are not
// counted: the transport's buffers live in the host).
function hostPids() {
  try {
    return execFileSync('pgrep', ['-f', `^${hostBin} `])
      .toString()
      .trim()
      .split('\n');
  } catch {
    return [];
  }
}

function rssKb(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      total += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return total;
}

// The page's transport adapter compiled from its source, installed as
// window.__nativeFetch, calling the host through the page's command object.
function adapterScript() {
  const source = readFileSync(join(root, 'client/core/transport/fetch.ts'), 'utf8').replace(
    /^import \{ invoke \} from '\.\.\/host\/ipc';$/m,
    `async function invoke(command, args) {
       try {
         return await window.__NORALUX_IPC__.invoke(command, args ?? {});
       } catch (reason) {
         throw reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : reason?.message);
       }
     }`,
  );
  const compiled = ts.transpileModule(source, {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  }).outputText;
  return `window.__nativeFetch = (() => { ${compiled.replace(/^export /gm, '')}; return fetch; })();`;
}

// Reads the whole body with `fetcher` in the page; answers bytes and seconds.
const READ_SCRIPT = `
  const [which, url, done] = arguments;
  const fetcher = which === 'transport' ? window.__nativeFetch : window.fetch.bind(window);
  (async () => {
    const start = performance.now();
    const response = await fetcher(url);
    const reader = response.body.getReader();
    let bytes = 0;
    for (;;) {
      const { done: end, value } = await reader.read();
      if (end) break;
      bytes += value.length;
    }
    return { bytes, seconds: (performance.now() - start) / 1000 };
  })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`;

async function main() {
  const peer = await startPeer();
  let driver = null;
  let sessionId = null;
  try {
    driver = await startDriver();
    const { base } = driver;
    ({ sessionId } = await call(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: hostBin, args: ['--automation'] } },
      },
    }));
    const session = `/session/${sessionId}`;
    await call(base, 'POST', `${session}/timeouts`, { script: 600_000, pageLoad: 60_000 });
    await call(base, 'POST', `${session}/url`, { url: ENTRY });
    await call(base, 'POST', `${session}/execute/sync`, { script: adapterScript(), args: [] });

    const url = `http://localhost:8080${URL_PATH}`;
    const rates = { direct: [], transport: [] };
    const pids = hostPids();
    const baselineKb = rssKb(pids);
    let peakKb = baselineKb;
    for (let run = 0; run < runs; run += 1) {
      for (const which of ['direct', 'transport']) {
        const sampler =
          which === 'transport'
            ? setInterval(() => {
                peakKb = Math.max(peakKb, rssKb(pids));
              }, 100)
            : null;
        const outcome = await call(base, 'POST', `${session}/execute/async`, {
          script: READ_SCRIPT,
          args: [which, url],
        }).finally(() => clearInterval(sampler));
        if (!outcome.ok) throw new Error(`${which}: ${outcome.error}`);
        const { bytes, seconds } = outcome.value;
        if (bytes !== size) throw new Error(`${which}: read ${bytes} of ${size} bytes`);
        rates[which].push(bytes / seconds);
        console.error(`run ${run + 1} ${which}: ${(bytes / seconds / 1e6).toFixed(1)} MB/s`);
      }
    }
    const direct = median(rates.direct);
    const transport = median(rates.transport);
    const ratio = transport / direct;
    console.log(
      JSON.stringify(
        {
          bench: 'transport_throughput',
          bodyBytes: size,
          runs,
          directBytesPerSecond: Math.round(direct),
          transportBytesPerSecond: Math.round(transport),
          ratio: Number(ratio.toFixed(3)),
          hostRssBeforeKb: baselineKb,
          hostRssPeakDuringTransportKb: peakKb,
          goal: GOAL,
          meetsGoal: ratio >= GOAL,
        },
        null,
        2,
      ),
    );
  } finally {
    if (sessionId) {
      await call(driver.base, 'DELETE', `/session/${sessionId}`).catch(() => undefined);
    }
    driver?.stop();
    peer.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

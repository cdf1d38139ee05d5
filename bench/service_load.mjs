// The local service under load: BENCH_CLIENTS concurrent clients (default 200), each
// on its own keep-alive connection, for BENCH_SECONDS (default 60), mixing catalogue
// calls, ranged reads of the generated media and live HLS playlists (with now and then
// one of their segments). Every answer is checked: the status, JSON bodies parse into a
// successful envelope, a ranged read carries exactly the requested bytes (compared with
// the file on disk), a playlist lists segments and a segment is whole TS packets.
// Reports requests, failures and p50/p99 latency, overall and per kind; exits 1 on any
// failure.
//
// Starts the service itself in test mode on BENCH_PORT (default 18092) with its own
// data folder, over media generated once into build/bench-cache/service-media.
// Environment: NORALUX_SERVICE_BIN, BENCH_CLIENTS, BENCH_SECONDS, BENCH_PORT.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, mkdirSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const root = new URL('..', import.meta.url).pathname;
const serviceBin =
  process.env.NORALUX_SERVICE_BIN ?? join(root, 'build/cmake/service/noralux-service');
const clients = Number(process.env.BENCH_CLIENTS ?? 200);
const seconds = Number(process.env.BENCH_SECONDS ?? 60);
const port = Number(process.env.BENCH_PORT ?? 18092);
const mediaDir = join(root, 'build/bench-cache/service-media');
const REQUEST_TIMEOUT_MS = 30_000;
const TS_PACKET = 188;

// One request on `agent`; resolves with status, headers and the whole body, or rejects.
function fetchRaw(agent, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', port, path, agent, headers, timeout: REQUEST_TIMEOUT_MS },
      (res) => {
        const chunks = [];
        res.on('data', (chunk) => chunks.push(chunk));
        res.on('end', () =>
          resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }),
        );
        res.on('error', reject);
      },
    );
    req.on('timeout', () => req.destroy(new Error(`no answer in ${REQUEST_TIMEOUT_MS} ms`)));
    req.on('error', reject);
    req.end();
  });
}

function envelope(reply) {
  if (reply.status !== 200) throw new Error(`status ${reply.status}`);
  const body = JSON.parse(reply.body.toString('utf8'));
  if (body.success !== true) throw new Error('envelope without success');
  return body.data;
}

async function startService(dataDir) {
  const child = spawn(
    serviceBin,
    ['--port', String(port), '--data', dataDir, '--media', mediaDir, '--test-mode'],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const agent = new Agent();
  // The first start generates the media (tens of seconds); later starts take a moment.
  for (let i = 0; i < 3000; i += 1) {
    const ready = await fetchRaw(agent, '/api/v1/access-policy').then(
      (reply) => reply.status === 200,
      () => false,
    );
    if (ready) return { child, exited };
    if (child.exitCode !== null) break;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  child.kill('SIGKILL');
  throw new Error('the service did not start');
}

// What the clients ask for: catalogue paths, media files with their bytes on disk, streams.
async function discover() {
  const agent = new Agent();
  const post = (path, body) =>
    new Promise((resolve, reject) => {
      const text = JSON.stringify(body);
      const req = request(
        {
          host: '127.0.0.1',
          port,
          path,
          method: 'POST',
          agent,
          headers: { 'Content-Type': 'application/json', 'Content-Length': text.length },
        },
        (res) => {
          const chunks = [];
          res.on('data', (chunk) => chunks.push(chunk));
          res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
        },
      );
      req.on('error', reject);
      req.end(text);
    });
  const login = envelope(
    await post('/api/v1/auth/token', { email: 'demo@noralux.local', password: 'noralux-demo' }),
  );
  const token = login.access_token;

  const films = envelope(await fetchRaw(agent, '/api/v1/movies?per_page=100'));
  const slugs = films.map((title) => title.slug);
  const onDisk = new Map();
  for (const name of readdirSync(mediaDir)) {
    if (!name.startsWith('clip-')) continue;
    const bytes = readFileSync(join(mediaDir, name));
    onDisk.set(bytes.length, bytes);
  }
  const files = new Map();
  for (const slug of slugs.slice(0, 12)) {
    const detail = envelope(await fetchRaw(agent, `/api/v1/movies/${slug}`));
    for (const variant of detail.downloads ?? []) {
      for (const quality of variant.qualities ?? []) {
        for (const title of quality.titles ?? []) {
          for (const file of title.files ?? []) {
            const url = new URL(file.download_url);
            const bytes = onDisk.get(file.size_bytes);
            if (url.pathname.startsWith('/media/files/') && bytes) files.set(url.pathname, bytes);
          }
        }
      }
    }
  }
  const channels = envelope(await fetchRaw(agent, '/api/v1/live-channels?per_page=50'));
  const streams = channels.flatMap((channel) => channel.streams.map((stream) => stream.id));
  if (files.size === 0 || streams.length === 0) throw new Error('no media files or live streams');

  const catalogue = [
    '/api/v1/access-policy',
    '/api/v1/homepage-slides',
    '/api/v1/categories',
    '/api/v1/movies/filter-options',
    '/api/v1/live-channels',
    '/api/v1/movies?per_page=20&sort=-imdb_rating',
    '/api/v1/movies?type=series&page=2&per_page=10',
    '/api/v1/movies?search=%D8%B4%D8%A8',
    ...slugs.slice(0, 20).map((slug) => `/api/v1/movies/${slug}`),
    ...slugs.slice(0, 5).map((slug) => `/api/v1/movies/${slug}/comments`),
  ];
  return { token, catalogue, files: [...files], streams };
}

const pick = (list) => list[Math.floor(Math.random() * list.length)];

// One request of each kind; each throws when the answer is not exactly what was asked for.
function kinds(targets) {
  const auth = { Authorization: `Bearer ${targets.token}` };
  return {
    async catalogue(agent) {
      envelope(await fetchRaw(agent, pick(targets.catalogue)));
    },
    async range(agent) {
      const [path, bytes] = pick(targets.files);
      const length = 1 + Math.floor(Math.random() * 512 * 1024);
      const first = Math.floor(Math.random() * (bytes.length - length));
      const last = first + length - 1;
      const reply = await fetchRaw(agent, path, { ...auth, Range: `bytes=${first}-${last}` });
      if (reply.status !== 206) throw new Error(`range: status ${reply.status}`);
      if (reply.headers['content-range'] !== `bytes ${first}-${last}/${bytes.length}`) {
        throw new Error(`range: Content-Range ${reply.headers['content-range']}`);
      }
      if (reply.body.length !== length) {
        throw new Error(`range: ${reply.body.length} bytes for ${length} asked`);
      }
      if (!reply.body.equals(bytes.subarray(first, last + 1))) {
        throw new Error('range: bytes differ from the file');
      }
    },
    async live(agent) {
      const stream = pick(targets.streams);
      const reply = await fetchRaw(agent, `/api/v1/live-streams/${stream}/proxy`);
      if (reply.status !== 200) throw new Error(`playlist: status ${reply.status}`);
      const lines = reply.body.toString('utf8').split('\n');
      const segments = lines.filter((line) => line.endsWith('.ts'));
      if (lines[0] !== '#EXTM3U' || segments.length === 0) throw new Error('playlist: malformed');
      if (Math.random() < 0.25) {
        const segment = await fetchRaw(agent, `/api/v1/live-streams/${stream}/${pick(segments)}`);
        const body = segment.body;
        if (segment.status !== 200 || body.length === 0 || body.length % TS_PACKET !== 0) {
          throw new Error(`segment: status ${segment.status}, ${body.length} bytes`);
        }
        for (let i = 0; i < body.length; i += TS_PACKET) {
          if (body[i] !== 0x47) throw new Error('segment: lost TS sync');
        }
      }
    },
  };
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  const work = mkdtempSync(join(tmpdir(), 'noralux-load-'));
  mkdirSync(mediaDir, { recursive: true });
  const service = await startService(join(work, 'data'));
  try {
    const targets = await discover();
    const run = kinds(targets);
    // Catalogue calls most often, then ranged reads, then live playlists.
    const mix = [
      ...Array(5).fill('catalogue'),
      ...Array(3).fill('range'),
      ...Array(2).fill('live'),
    ];
    const stats = Object.fromEntries(
      Object.keys(run).map((kind) => [kind, { latencies: [], failures: 0 }]),
    );
    const errors = new Map();
    const deadline = Date.now() + seconds * 1000;

    const client = async () => {
      const agent = new Agent({ keepAlive: true, maxSockets: 1 });
      while (Date.now() < deadline) {
        const kind = pick(mix);
        const started = process.hrtime.bigint();
        try {
          await run[kind](agent);
          stats[kind].latencies.push(Number(process.hrtime.bigint() - started) / 1e6);
        } catch (error) {
          stats[kind].failures += 1;
          const text = `${kind}: ${error.message}`;
          errors.set(text, (errors.get(text) ?? 0) + 1);
        }
      }
      agent.destroy();
    };
    console.log(`service_load: ${clients} clients for ${seconds} s against ${serviceBin}`);
    await Promise.all(Array.from({ length: clients }, client));

    let failures = 0;
    const all = [];
    const line = (name, latencies, failed) => {
      latencies.sort((a, b) => a - b);
      const requests = latencies.length + failed;
      console.log(
        `service_load: ${name.padEnd(9)} ${String(requests).padStart(7)} requests, ` +
          `${failed} failed, p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
          `p99 ${percentile(latencies, 99).toFixed(1)} ms, max ${latencies.at(-1)?.toFixed(1)} ms`,
      );
    };
    for (const [kind, { latencies, failures: failed }] of Object.entries(stats)) {
      line(kind, latencies, failed);
      failures += failed;
      all.push(...latencies);
    }
    line('all', all, failures);
    console.log(
      `service_load: ${((all.length + failures) / seconds).toFixed(0)} requests/s overall`,
    );
    for (const [text, count] of errors) console.log(`service_load: failure ×${count}: ${text}`);
    process.exitCode = failures === 0 ? 0 : 1;
  } finally {
    service.child.kill('SIGTERM');
    const ended = await Promise.race([
      service.exited.then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), 10_000)),
    ]);
    if (!ended) service.child.kill('SIGKILL');
    rmSync(work, { recursive: true, force: true });
  }
}

await main();

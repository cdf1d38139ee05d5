// What the host benchmarks share: the median of their runs, waiting for a probe,
// a local service of their own, and a bare WebDriver wire client for
// WebKitWebDriver driving the real host.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Polls `probe` until it answers something truthy; failures count as not yet. */
export async function waitUntil(probe, timeoutMs, what, intervalMs = 50) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch {
      // Not there yet.
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}`);
}

/**
 * Starts `serviceBin` serving `clientDist` at the port of `apiBase` unless a service
 * already answers there; answers the child and its data folder, or null.
 */
export async function startService(apiBase, serviceBin, clientDist) {
  const port = new URL(apiBase).port || '80';
  const policy = `${apiBase}/access-policy`;
  const running = await fetch(policy)
    .then((r) => r.ok)
    .catch(() => false);
  if (running) return null;
  const data = mkdtempSync(join(tmpdir(), 'noralux-bench-service-'));
  const child = spawn(serviceBin, ['--port', port, '--data', data, '--client', clientDist], {
    stdio: 'ignore',
  });
  await waitUntil(() => fetch(policy).then((r) => r.ok), 300_000, 'the local service');
  return { child, data };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** One WebDriver command; answers its `value` or throws with the driver's answer. */
export async function call(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

/** Starts WebKitWebDriver on a free loopback port; answers its base URL and `stop`. */
export async function startDriver() {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  const stop = () => child.kill('SIGTERM');
  for (let attempt = 0; attempt < 100; attempt += 1) {
    try {
      await call(base, 'GET', '/status');
      return { base, stop };
    } catch {
      await sleep(100);
    }
  }
  stop();
  throw new Error('WebKitWebDriver did not start');
}

// What the host benchmarks share: the median of their runs and a bare WebDriver
// wire client for WebKitWebDriver driving the real host.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function freePort() {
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

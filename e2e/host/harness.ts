// What every end-to-end suite of the real host shares: calling the page's command
// object, waiting for a condition, the local service on the one loopback port the
// host admits, and a stand-in for the desktop's URL opener.
import { spawn, type ChildProcess } from 'node:child_process';
import {
  chmodSync,
  closeSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Driver, Session } from './webdriver';

export const SERVICE_PORT = 8080;

/** The page the host loads by itself at start. */
export const ENTRY_URL = 'noralux://localhost/';

/**
 * Puts a program that writes down its arguments (their count, then one a line) in
 * place of the desktop's URL opener, for hosts started from now on (they inherit it
 * through the driver). Answers the path of the record, under `folder`.
 */
export function recordUrlOpener(folder: string): string {
  const record = join(folder, 'opened');
  const opener = join(folder, 'record-url');
  writeFileSync(
    opener,
    `#!/bin/sh\n{ echo "$#"; for a in "$@"; do echo "$a"; done; } >> '${record}'\n`,
  );
  chmodSync(opener, 0o755);
  process.env.NORALUX_URL_OPENER = opener;
  return record;
}

/** How a promise in the page settled. */
export interface Outcome {
  ok: boolean;
  value?: unknown;
  error?: string;
}

/**
 * Calls `window.__NORALUX_IPC__.invoke(command, args)` in the page and reports how it
 * settled; raw byte answers come back as arrays of numbers.
 */
export function invokeIn(session: Session, command: string, args: unknown = {}): Promise<Outcome> {
  return session.executeAsync<Outcome>(
    `const [command, args, done] = arguments;
     window.__NORALUX_IPC__.invoke(command, args).then(
       (value) => done({ ok: true, value: value instanceof ArrayBuffer ? Array.from(new Uint8Array(value)) : value }),
       (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
    command,
    args,
  );
}

/** Probes until `accept` holds or the tries run out; answers the last probe either way. */
export async function waitFor<T>(
  probe: () => Promise<T>,
  accept: (value: T) => boolean,
  { tries = 150, intervalMs = 100 }: { tries?: number; intervalMs?: number } = {},
): Promise<T> {
  let last = await probe();
  for (let attempt = 0; attempt < tries && !accept(last); attempt += 1) {
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
    last = await probe();
  }
  return last;
}

/**
 * Starts the host under `driver` and waits for the page it loads by itself. A
 * navigation right after the start races that load: the driver may take the host's
 * own load for the end of its navigation, so the test talks to a page that is
 * replaced under it (its first command fails with "Load failed", and the app's
 * start-up read of the token is cancelled, after which the app drops the token).
 */
export async function openHost(
  driver: Driver,
  binary: string,
  timeouts: { script: number; pageLoad: number } = { script: 30_000, pageLoad: 30_000 },
): Promise<Session> {
  const session = await driver.session(binary, ['--automation']);
  await session.setTimeouts(timeouts);
  const loaded = `${ENTRY_URL} complete object`;
  const state = await waitFor(
    () =>
      session.execute<string>(
        `return location.href + ' ' + document.readyState + ' ' + typeof window.__NORALUX_IPC__`,
      ),
    (text) => text === loaded,
  );
  if (state !== loaded) throw new Error(`the host did not load its entry page: ${state}`);
  return session;
}

export function portInUse(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

/**
 * The local service on :8080: the one already there (`make test` runs one), or one
 * started here in test mode with a data folder of its own. `stop` ends only what it
 * started, also when the start was cut short.
 */
export function localService(binary: string, apiBase: string) {
  let child: ChildProcess | null = null;
  let data: string | null = null;
  let failure: Error | null = null;

  async function answers(): Promise<boolean> {
    try {
      return (await fetch(`${apiBase}/access-policy`, { signal: AbortSignal.timeout(2_000) })).ok;
    } catch {
      return false;
    }
  }

  function stop(): void {
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    child = null;
    if (data) rmSync(data, { recursive: true, force: true });
    data = null;
  }

  async function ensure(): Promise<void> {
    if (await portInUse(SERVICE_PORT)) {
      // Another suite's stand-in may hold the port; these journeys need the real service.
      const probe = await fetch(`${apiBase}/movies?per_page=1`, {
        signal: AbortSignal.timeout(5_000),
      }).catch(() => null);
      if (!probe?.ok) {
        throw new Error(`:${SERVICE_PORT} is held by something other than the local service`);
      }
      return;
    }
    data = mkdtempSync(join(tmpdir(), 'noralux-e2e-service-'));
    const log = openSync(join(data, 'service.log'), 'w');
    // A media folder made by an earlier run (NORALUX_SERVICE_MEDIA) spares the start
    // its minutes of media generation.
    const media = process.env.NORALUX_SERVICE_MEDIA;
    const started = spawn(
      binary,
      [
        '--port',
        String(SERVICE_PORT),
        '--data',
        join(data, 'data'),
        ...(media ? ['--media', media] : []),
        '--test-mode',
      ],
      { stdio: ['ignore', log, log] },
    );
    closeSync(log);
    child = started;
    started.once('error', (error) => (failure = error));
    // The first start generates the demo media; on two busy cores that takes a while.
    const deadline = Date.now() + 240_000;
    while (Date.now() < deadline && started.exitCode === null && !failure) {
      if (await answers()) return;
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    const output = readFileSync(join(data, 'service.log'), 'utf8').slice(-2_000);
    stop();
    throw new Error(
      `the local service (${binary}) did not start on :${SERVICE_PORT}` +
        (failure ? `: ${(failure as Error).message}` : '') +
        `\n${output}`,
    );
  }

  return { ensure, stop };
}

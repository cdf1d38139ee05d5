// Support for the sign-in journey in the real host: the client core compiled into
// one page script, the peer on :8080, the secret service seen over D-Bus, and a
// search of the session's files for a secret.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import {
  closeSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
} from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build, type Rolldown } from 'vite';
import { settingsDefines } from '../../config/settings';

export const APP_ID = 'com.larklabs.noralux.desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';

/**
 * The client core (client/core/index.ts) built as one classic script that, run in
 * the page, installs the core as `window.__authCore`. The core sees a command object
 * that records every command before passing it to the host's own, and a `fetch`
 * that refuses, so a request that slipped past the host transport fails loudly.
 * The record is `window.__authCommands`.
 */
export async function coreScript(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    publicDir: false,
    define: settingsDefines(),
    build: {
      write: false,
      minify: false,
      target: 'es2022',
      lib: { entry: 'client/core/index.ts', formats: ['iife'], name: 'noraluxCore' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  const chunks = outputs.flatMap((output) => output.output).filter((item) => item.type === 'chunk');
  if (chunks.length !== 1) throw new Error(`expected one script, got ${String(chunks.length)}`);
  const code = (chunks[0] as Rolldown.OutputChunk).code;
  return `
    const hostIpc = window.__NORALUX_IPC__;
    const commands = [];
    window.__authCommands = commands;
    const recordingIpc = {
      invoke(command, args, options) {
        const config = args && args.clientConfig;
        commands.push(config ? { command, method: config.method, url: config.url } : { command });
        return hostIpc.invoke(command, args, options);
      },
      transformCallback: (...rest) => hostIpc.transformCallback(...rest),
      unregisterCallback: (...rest) => hostIpc.unregisterCallback(...rest),
    };
    // The host's command object is a fixed property of the window, so the core gets
    // a stand-in window that lends it everything else.
    const pageWindow = new Proxy({}, {
      get(_, key) {
        if (key === '__NORALUX_IPC__') return recordingIpc;
        const value = Reflect.get(window, key);
        return typeof value === 'function' ? value.bind(window) : value;
      },
      has: (_, key) => key in window,
    });
    const refusingFetch = (input) => Promise.reject(new Error('web view fetch used for ' + String(input)));
    window.__authCore = ((window, fetch) => {
      ${code};
      return noraluxCore;
    })(pageWindow, refusingFetch);`;
}

function portInUse(port: number): Promise<boolean> {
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
 * The local service on :8080: the one already there, or one this peer starts in
 * test mode with a data folder of its own. `stop` ends only what it started, also
 * when the start was cut short.
 */
export function servicePeer(apiBase: string) {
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
    if (await portInUse(8080)) {
      // Another suite's stand-in may hold the port; this journey needs the real service.
      const probe = await fetch(`${apiBase}/movies?per_page=1`, {
        signal: AbortSignal.timeout(5_000),
      }).catch(() => null);
      if (!probe?.ok) {
        throw new Error(':8080 is held by something other than the local service');
      }
      return;
    }
    data = mkdtempSync(join(tmpdir(), 'noralux-auth-service-'));
    const log = openSync(join(data, 'service.log'), 'w');
    const started = spawn(
      SERVICE_BIN,
      ['--port', '8080', '--data', join(data, 'data'), '--test-mode'],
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
      `the local service (${SERVICE_BIN}) did not start on :8080` +
        (failure ? `: ${(failure as Error).message}` : '') +
        `\n${output}`,
    );
  }

  return { ensure, stop };
}

function secretServiceCall(method: string, argument: string): string {
  return execFileSync(
    'gdbus',
    [
      'call',
      '--session',
      '--dest',
      'org.freedesktop.secrets',
      '--object-path',
      '/org/freedesktop/secrets',
      '--method',
      `org.freedesktop.Secret.Service.${method}`,
      argument,
    ],
    { encoding: 'utf8' },
  );
}

function objectPaths(answer: string): string[] {
  return [...answer.matchAll(/'(\/org\/freedesktop\/secrets\/[^']+)'/g)].map(
    (match) => match[1] ?? '',
  );
}

/** The collection the secret service keeps on disk for the user (its "default" alias). */
export function defaultCollection(): string {
  const [path] = objectPaths(secretServiceCall('ReadAlias', 'default'));
  if (!path) throw new Error('the secret service has no default collection');
  return path;
}

/**
 * Items of the host's credential schema in the session's secret service, found by
 * their attributes over D-Bus (no client library of our own in between).
 */
export function secretItems(): string[] {
  return objectPaths(
    secretServiceCall('SearchItems', `{'service': '${APP_ID}', 'username': 'access-token'}`),
  );
}

function filesUnder(root: string, found: string[] = []): string[] {
  let entries: string[];
  try {
    entries = readdirSync(root);
  } catch {
    return found;
  }
  for (const name of entries) {
    const path = join(root, name);
    let info;
    try {
      info = statSync(path);
    } catch {
      continue; // sockets and files gone meanwhile
    }
    if (info.isDirectory()) filesUnder(path, found);
    else if (info.isFile()) found.push(path);
  }
  return found;
}

/** Files under `roots` that hold `secret` as UTF-8 or UTF-16 text. */
export function filesHolding(secret: string, roots: string[]): string[] {
  const forms = [Buffer.from(secret, 'utf8'), Buffer.from(secret, 'utf16le')];
  return roots
    .flatMap((root) => filesUnder(root))
    .filter((path) => {
      try {
        const bytes = readFileSync(path);
        return forms.some((form) => bytes.includes(form));
      } catch {
        return false;
      }
    });
}

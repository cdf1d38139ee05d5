// Support for the sign-in journey in the real host: the client core compiled into
// one page script, the secret service seen over D-Bus, and a search of the
// session's files for a secret.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { build, type Rolldown } from 'vite';
import { settingsDefines } from '../../config/settings';

export const APP_ID = 'com.larklabs.noralux.desktop';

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

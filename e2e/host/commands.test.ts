// The host's own commands and its HTTP transport in the real host, driven by
// WebKitWebDriver inside tools/desktop-session (display, session bus, keyring).
// The transport's peer is whatever answers on localhost:8080, the loopback
// origin the host's scope admits: the local service under `make test`, or a
// small server of this file when that port is free.
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import ts from 'typescript';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeIn, portInUse, recordUrlOpener, type Outcome } from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const PEER = 'http://localhost:8080';
const BIG_SIZE = 20 * 1024 * 1024;
const BIG_PATH = `/api/v1/test/bytes/${BIG_SIZE}`;

const settings = JSON.parse(readFileSync('config/settings.json', 'utf8')) as {
  GITHUB_WEB_ORIGIN: string;
  RELEASE_OWNER: string;
};

let driver: Driver;
let session: Session;
let ownPeer: Server | null = null;
let scratch: string;
let openerRecord: string;

// The same deterministic bytes the service's test route answers.
function testBytes(size: number): Buffer {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 31 + 7) & 0xff;
  return bytes;
}

async function startOwnPeer(): Promise<void> {
  const big = testBytes(BIG_SIZE);
  ownPeer = createServer((request, response) => {
    if (request.url === '/api/v1/access-policy') {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify({ success: true, data: { is_free_access_enabled: false } }));
    } else if (request.url === BIG_PATH) {
      response.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Length': String(big.length),
      });
      response.end(big);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => ownPeer?.listen(8080, '127.0.0.1', resolve));
}

// What the peer answers for `path`, fetched directly (not through the host).
async function directDigest(path: string): Promise<{ size: number; sha256: string }> {
  const body = Buffer.from(await (await fetch(`http://127.0.0.1:8080${path}`)).arrayBuffer());
  return { size: body.length, sha256: createHash('sha256').update(body).digest('hex') };
}

// The page's transport adapter, compiled from its source and installed in the
// page as window.__nativeFetch. Its command calls go through the page's command
// object; the last response head is kept in window.__lastHead.
function adapterScript(): string {
  const source = readFileSync('client/core/transport/fetch.ts', 'utf8').replace(
    /^import \{ invoke \} from '\.\.\/host\/ipc';$/m,
    `async function invoke(command, args) {
       try {
         const value = await window.__NORALUX_IPC__.invoke(command, args ?? {});
         if (command === 'plugin:http|fetch_send') window.__lastHead = value;
         return value;
       } catch (reason) {
         throw reason instanceof Error ? reason : new Error(typeof reason === 'string' ? reason : reason?.message);
       }
     }`,
  );
  const compiled = ts.transpileModule(source, {
    compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  }).outputText;
  const body = compiled.replace(/^export /gm, '');
  return `window.__nativeFetch = (() => { ${body}; return fetch; })();`;
}

function invoke(command: string, args: unknown = {}): Promise<Outcome> {
  return invokeIn(session, command, args);
}

beforeAll(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'noralux-commands-'));
  // The recording program stands in for the desktop's URL opener.
  openerRecord = recordUrlOpener(scratch);
  if (!(await portInUse(8080))) await startOwnPeer();

  driver = await Driver.start();
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 60_000, pageLoad: 30_000 });
  // The host has loaded its entry page by itself (Driver.session waits for it).
  await session.execute(adapterScript());
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  ownPeer?.close();
  delete process.env.NORALUX_URL_OPENER;
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe('installer hand-off', () => {
  const address = (version: string, file = version) =>
    `${settings.GITHUB_WEB_ORIGIN}/${settings.RELEASE_OWNER}/noralux-releases/releases/download/v${version}/Noralux_${file}_x64.exe`;

  it('hands exactly the validated address to the URL opener', async () => {
    expect(await invoke('open_app_download', { url: address('1.0.3') })).toEqual({
      ok: true,
      value: null,
    });
    expect(readFileSync(openerRecord, 'utf8')).toBe(`1\n${address('1.0.3')}\n`);
  });

  it('refuses another address and starts nothing', async () => {
    const before = readFileSync(openerRecord, 'utf8');
    for (const url of [address('1.0.3', '1.0.4'), `${address('1.0.3')}?x=1`, address('1.007.3')]) {
      expect(await invoke('open_app_download', { url })).toEqual({
        ok: false,
        error: 'آدرس دانلود معتبر نیست.',
      });
    }
    expect(await invoke('open_app_download', {})).toEqual({
      ok: false,
      error: 'command open_app_download missing required key url',
    });
    expect(readFileSync(openerRecord, 'utf8')).toBe(before);
  });
});

describe('credential store', () => {
  it('keeps the token in the secret service', async () => {
    expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
    expect(await invoke('set_access_token', { token: 'توکن-😀' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: 'توکن-😀' });
    expect(await invoke('set_access_token', { token: 'x'.repeat(1281) })).toEqual({
      ok: false,
      error: "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars",
    });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: 'توکن-😀' });
    expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
    expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
  });
});

describe('native HTTP transport through the page adapter', () => {
  it('fetches a JSON answer', async () => {
    const answer = await session.executeAsync<Outcome>(
      `const [url, done] = arguments;
       window.__nativeFetch(url).then(
         async (response) => done({ ok: true, value: { status: response.status, url: response.url, body: await response.json() } }),
         (error) => done({ ok: false, error: error.message }));`,
      `${PEER}/api/v1/access-policy`,
    );
    expect(answer.ok).toBe(true);
    expect(answer.value).toMatchObject({
      status: 200,
      url: `${PEER}/api/v1/access-policy`,
      body: { success: true },
    });
  });

  it('streams a 20 MB body intact', async () => {
    const expected = await directDigest(BIG_PATH);
    expect(
      expected.size,
      `the peer on :8080 must answer GET ${BIG_PATH} with ${BIG_SIZE} bytes (service test mode)`,
    ).toBe(BIG_SIZE);
    const received = await session.executeAsync<Outcome>(
      `const [url, done] = arguments;
       (async () => {
         const response = await window.__nativeFetch(url);
         const body = new Uint8Array(await response.arrayBuffer());
         const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
         return { size: body.length, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
       })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error.message }));`,
      `${PEER}${BIG_PATH}`,
    );
    expect(received).toEqual({ ok: true, value: expected });
  });

  it('fails the stream with "Request cancelled" on abort mid-body and releases it', async () => {
    const aborted = await session.executeAsync<Outcome>(
      `const [url, done] = arguments;
       (async () => {
         const controller = new AbortController();
         const response = await window.__nativeFetch(url, { signal: controller.signal });
         const reader = response.body.getReader();
         const first = await reader.read();
         controller.abort();
         try {
           for (;;) { const { done: end } = await reader.read(); if (end) return 'ended'; }
         } catch (error) {
           return { first: first.value.length, error: error.message, rid: window.__lastHead.rid };
         }
       })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error.message }));`,
      `${PEER}${BIG_PATH}`,
    );
    expect(aborted.ok).toBe(true);
    const value = aborted.value as { first: number; error: string; rid: number };
    expect(value.first).toBeGreaterThan(0);
    expect(value.error).toBe('Request cancelled');
    // The host no longer holds the body (the release may still be on its way).
    let again = await invoke('plugin:http|fetch_read_body', { rid: value.rid });
    for (let attempt = 0; attempt < 20 && again.ok; attempt += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      again = await invoke('plugin:http|fetch_read_body', { rid: value.rid });
    }
    expect(again.ok).toBe(false);
  });

  it('refuses a URL outside the scope before any connection', async () => {
    expect(
      await invoke('plugin:http|fetch', {
        clientConfig: { method: 'GET', url: 'http://localhost:8081/', headers: [], data: null },
      }),
    ).toEqual({
      ok: false,
      error: 'url not allowed on the configured scope: http://localhost:8081/',
    });
  });
});

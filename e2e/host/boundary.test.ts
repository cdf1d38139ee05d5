// The HTTP transport's boundary in the real host, tried the way a hostile page
// would: calling the host's commands directly with addresses that parsers read
// two ways, a proxy of its own choosing, or an open redirect on an allowed
// origin. A second loopback listener stands for "any other host": it must never
// see a connection.
import { createServer, type Server } from 'node:http';
import { createServer as createTcpServer, type Server as TcpServer } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { portInUse, type Outcome } from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const PEER = 'http://localhost:8080';
const SCOPE_REFUSAL = 'url not allowed on the configured scope: ';

let driver: Driver;
let session: Session;
let ownPeer: Server | null = null;
let elsewhere: TcpServer;
let elsewherePort = 0;
let connections = 0;

// Stands in for the local service when :8080 is free: the one route these cases use.
async function startOwnPeer(): Promise<void> {
  ownPeer = createServer((request, response) => {
    const url = new URL(request.url ?? '/', PEER);
    if (url.pathname === '/api/v1/test/redirect') {
      response.writeHead(Number(url.searchParams.get('status') ?? 302), {
        Location: url.searchParams.get('to') ?? '/',
      });
      response.end();
    } else {
      response.writeHead(200, { 'Content-Type': 'application/json' }).end('{"success":true}');
    }
  });
  await new Promise<void>((resolve) => ownPeer?.listen(8080, '127.0.0.1', resolve));
}

function fetchThroughHost(clientConfig: Record<string, unknown>): Promise<Outcome> {
  return session.executeAsync<Outcome>(
    `const [config, done] = arguments;
     const ipc = window.__NORALUX_IPC__;
     (async () => {
       const rid = await ipc.invoke('plugin:http|fetch', { clientConfig: config });
       const head = await ipc.invoke('plugin:http|fetch_send', { rid });
       return { status: head.status, url: head.url };
     })().then((value) => done({ ok: true, value }),
               (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
    { method: 'GET', headers: [], data: null, ...clientConfig },
  );
}

beforeAll(async () => {
  if (!(await portInUse(8080))) await startOwnPeer();
  elsewhere = createTcpServer((socket) => {
    connections += 1;
    socket.end('HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nreached');
  });
  await new Promise<void>((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
  elsewherePort = (elsewhere.address() as { port: number }).port;

  driver = await Driver.start();
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000 });
  // The host has loaded its entry page by itself (Driver.session waits for it).
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  ownPeer?.close();
  elsewhere?.close();
});

describe('the HTTP scope in the real host', () => {
  it('refuses addresses that two parsers read differently, before connecting', async () => {
    const other = `127.0.0.1:${elsewherePort}`;
    for (const url of [
      `http://localhost:8080\\@${other}/x`,
      `http://localhost:8080@${other}/x`,
      `http://user:pass@localhost:8080/x`,
      `http:\\\\${other}/x`,
      `http://${other}/x`,
      `http://local\thost:8080/x`,
    ]) {
      expect(await fetchThroughHost({ url }), url).toEqual({
        ok: false,
        error: SCOPE_REFUSAL + url,
      });
    }
    expect(connections).toBe(0);
  });

  it('refuses a proxy chosen by the page', async () => {
    for (const proxy of [
      `http://127.0.0.1:${elsewherePort}`,
      { all: `http://127.0.0.1:${elsewherePort}` },
      { http: { url: `http://127.0.0.1:${elsewherePort}` } },
    ]) {
      expect(await fetchThroughHost({ url: `${PEER}/api/v1/access-policy`, proxy })).toEqual({
        ok: false,
        error: 'proxy settings used but are not enabled',
      });
    }
    expect(connections).toBe(0);
  });

  it('checks every redirect hop against the scope', async () => {
    const outside = `http://127.0.0.1:${elsewherePort}/x`;
    const via = (to: string, status = 302) =>
      `${PEER}/api/v1/test/redirect?status=${status}&to=${encodeURIComponent(to)}`;
    for (const status of [301, 302, 303, 307, 308]) {
      expect(await fetchThroughHost({ url: via(outside, status) }), String(status)).toEqual({
        ok: false,
        error: SCOPE_REFUSAL + outside,
      });
    }
    // Two hops: the first stays in the scope, the second leaves it.
    expect(await fetchThroughHost({ url: via(via(outside)) })).toEqual({
      ok: false,
      error: SCOPE_REFUSAL + outside,
    });
    expect(connections).toBe(0);
    // A hop that stays in the scope is followed as before.
    expect(await fetchThroughHost({ url: via(`${PEER}/api/v1/access-policy`) })).toEqual({
      ok: true,
      value: { status: 200, url: `${PEER}/api/v1/access-policy` },
    });
  });
});

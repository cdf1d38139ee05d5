// A stand-in for the desktop host's loopback media relay, for the Chromium walk: the
// page registers a source (address and headers) and gets a 127.0.0.1 address under an
// unguessable id; requests to it are forwarded with the registered headers and the
// player's Range, and the answer streams back. Wired to the page through the host
// double's `plugin:media|…` commands.
import { randomBytes } from 'node:crypto';
import { createServer, request as httpRequest } from 'node:http';
import type { IncomingHttpHeaders, OutgoingHttpHeaders } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from '@playwright/test';

interface Source {
  url: string;
  headers: [string, string][];
}

export interface RelayDouble {
  /** Every relay address handed out, in order. */
  addresses: string[];
  released: string[];
  attach(page: Page): Promise<void>;
  close(): Promise<void>;
}

const PASSED_BACK = ['content-type', 'content-length', 'content-range', 'accept-ranges'];

function passedBack(headers: IncomingHttpHeaders): OutgoingHttpHeaders {
  const out: OutgoingHttpHeaders = {};
  for (const name of PASSED_BACK) if (headers[name] !== undefined) out[name] = headers[name];
  return out;
}

export async function startRelayDouble(): Promise<RelayDouble> {
  const sources = new Map<string, Source>();
  const server = createServer((request, response) => {
    const source = sources.get((request.url ?? '').slice(1));
    if (!source || (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404).end();
      return;
    }
    const headers: OutgoingHttpHeaders = Object.fromEntries(source.headers);
    for (const name of ['range', 'if-range']) {
      if (request.headers[name]) headers[name] = request.headers[name];
    }
    const upstream = httpRequest(source.url, { method: request.method, headers }, (answer) => {
      response.writeHead(answer.statusCode ?? 502, passedBack(answer.headers));
      answer.pipe(response);
    });
    upstream.on('error', () => response.destroy());
    response.on('close', () => upstream.destroy());
    upstream.end();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  const relay: RelayDouble = {
    addresses: [],
    released: [],
    async attach(page) {
      await page.exposeFunction('__relayRegister', (url: string, headers: [string, string][]) => {
        const id = randomBytes(16).toString('hex');
        sources.set(id, { url, headers });
        const address = `http://127.0.0.1:${String(port)}/${id}`;
        relay.addresses.push(address);
        return { id, url: address };
      });
      await page.exposeFunction('__relayRelease', (id: string) => {
        sources.delete(id);
        relay.released.push(id);
        return null;
      });
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
  return relay;
}

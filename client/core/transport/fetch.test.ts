import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fetch } from './fetch';

type Handler = (args: Record<string, unknown>) => unknown;

// The host side of the channel: each command answers through a handler the
// test sets; every call is recorded.
const host = vi.hoisted(() => ({
  calls: [] as { command: string; args: Record<string, unknown> }[],
  handlers: new Map<string, (args: Record<string, unknown>) => unknown>(),
}));

vi.mock('../host/ipc', () => ({
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ command, args });
    const handler = host.handlers.get(command);
    if (!handler) throw new Error(`Command ${command} not found`);
    return handler(args);
  },
}));

function on(command: string, handler: Handler) {
  host.handlers.set(`plugin:http|${command}`, handler);
}

function called(command: string) {
  return host.calls.filter((c) => c.command === `plugin:http|${command}`);
}

const encoder = new TextEncoder();
function dataChunk(text: string): Uint8Array {
  return Uint8Array.from([...encoder.encode(text), 0]);
}
const END = Uint8Array.of(1);

function head(status: number, extra: Partial<Record<string, unknown>> = {}) {
  return {
    status,
    statusText: status === 200 ? 'OK' : '',
    url: 'https://api.test/final',
    headers: [['content-type', 'application/json']],
    rid: 20,
    ...extra,
  };
}

// Answers body reads from a list of chunks, in order.
function serveBody(...chunks: Uint8Array[]) {
  const queue = [...chunks];
  on('fetch_read_body', () => {
    const next = queue.shift();
    if (!next) throw new Error('read after the end');
    return next.buffer.slice(next.byteOffset, next.byteOffset + next.byteLength);
  });
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function bodyOf(response: Response): ReadableStream<Uint8Array> {
  if (!response.body) throw new Error('response without body');
  return response.body;
}

async function failure(promise: Promise<unknown>): Promise<Error> {
  const outcome = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(outcome).toBeInstanceOf(Error);
  return outcome as Error;
}

beforeEach(() => {
  host.calls.length = 0;
  host.handlers.clear();
  on('fetch', () => 10);
  on('fetch_cancel', () => null);
  on('fetch_cancel_body', () => null);
});

describe('native fetch adapter', () => {
  it('describes the request to the host and streams the body back', async () => {
    on('fetch_send', () => head(200));
    serveBody(dataChunk('{"ok":'), dataChunk('true}'), END);

    const response = await fetch('https://api.test/items', {
      method: 'POST',
      headers: [
        ['X-One', 'a'],
        ['X-One', 'b'],
      ],
      body: 'hi',
      maxRedirections: 0,
    });

    const [sent] = called('fetch');
    expect(sent?.args).toEqual({
      clientConfig: {
        method: 'POST',
        url: 'https://api.test/items',
        headers: [
          ['X-One', 'a'],
          ['X-One', 'b'],
          ['content-type', 'text/plain;charset=UTF-8'],
        ],
        data: [104, 105],
        maxRedirections: 0,
        connectTimeout: undefined,
        proxy: undefined,
        danger: undefined,
      },
    });
    expect(called('fetch_send')[0]?.args).toEqual({ rid: 10 });
    expect(response.status).toBe(200);
    expect(response.statusText).toBe('OK');
    expect(response.url).toBe('https://api.test/final');
    expect(response.clone().url).toBe('https://api.test/final');
    expect(response.headers.get('content-type')).toBe('application/json');
    await expect(response.json()).resolves.toEqual({ ok: true });
    expect(called('fetch_read_body')).toHaveLength(3);
    expect(called('fetch_cancel_body')).toHaveLength(0);
  });

  it('sends an empty body as null', async () => {
    on('fetch_send', () => head(200));
    serveBody(END);
    const response = await fetch(new URL('https://api.test/x'));
    expect(called('fetch')[0]?.args.clientConfig).toMatchObject({ method: 'GET', data: null });
    await expect(response.text()).resolves.toBe('');
  });

  it.each([101, 103, 204, 205, 304])('never reads the body of a %i answer', async (status) => {
    on('fetch_send', () => head(status));
    const response = await fetch('https://api.test/x');
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(called('fetch_read_body')).toHaveLength(0);
  });

  it('fails at once when the signal has already fired', async () => {
    const controller = new AbortController();
    controller.abort();
    const error = await failure(fetch('https://api.test/x', { signal: controller.signal }));
    expect(error.message).toBe('Request cancelled');
    expect(host.calls).toHaveLength(0);
  });

  it('cancels the host request when the abort comes while it is being registered', async () => {
    const registered = deferred<number>();
    on('fetch', () => registered.promise);
    const controller = new AbortController();
    const pending = fetch('https://api.test/x', { signal: controller.signal });
    await vi.waitFor(() => expect(called('fetch')).toHaveLength(1));
    controller.abort();
    registered.resolve(10);
    expect((await failure(pending)).message).toBe('Request cancelled');
    expect(called('fetch_cancel')[0]?.args).toEqual({ rid: 10 });
    expect(called('fetch_send')).toHaveLength(0);
  });

  it('passes on the host text when the abort reaches it while waiting for the head', async () => {
    const answered = deferred<unknown>();
    on('fetch_send', () => answered.promise);
    on('fetch_cancel', () => {
      answered.reject(new Error('Request canceled'));
      return null;
    });
    const controller = new AbortController();
    const pending = fetch('https://api.test/x', { signal: controller.signal });
    await vi.waitFor(() => expect(called('fetch_send')).toHaveLength(1));
    controller.abort();
    expect((await failure(pending)).message).toBe('Request canceled');
    expect(called('fetch_cancel')[0]?.args).toEqual({ rid: 10 });
  });

  it('fails the stream with "Request cancelled" on abort mid-body and releases it', async () => {
    on('fetch_send', () => head(200));
    const second = deferred<Uint8Array>();
    let reads = 0;
    on('fetch_read_body', () => (++reads === 1 ? dataChunk('part') : second.promise));
    const controller = new AbortController();
    const response = await fetch('https://api.test/x', { signal: controller.signal });
    const reader = bodyOf(response).getReader();
    const first = await reader.read();
    expect(new TextDecoder().decode(first.value)).toBe('part');
    const next = reader.read();
    controller.abort();
    expect((await failure(next)).message).toBe('Request cancelled');
    second.resolve(dataChunk('late'));
    expect(called('fetch_cancel_body')[0]?.args).toEqual({ rid: 20 });
  });

  it('fails the stream with the host text when a read fails, and releases the body', async () => {
    on('fetch_send', () => head(200));
    on('fetch_read_body', () => {
      throw new Error('transfer closed with 500 bytes remaining to read');
    });
    const response = await fetch('https://api.test/x');
    const error = await failure(response.arrayBuffer());
    expect(error.message).toBe('transfer closed with 500 bytes remaining to read');
    expect(called('fetch_cancel_body')[0]?.args).toEqual({ rid: 20 });
  });

  it('releases the body when the reader cancels', async () => {
    on('fetch_send', () => head(200));
    serveBody(dataChunk('a'), dataChunk('b'), END);
    const response = await fetch('https://api.test/x');
    const reader = bodyOf(response).getReader();
    await reader.read();
    await reader.cancel();
    expect(called('fetch_cancel_body')[0]?.args).toEqual({ rid: 20 });
  });

  it('rejects with the host text when the request is refused', async () => {
    on('fetch', () => {
      throw new Error('url not allowed on the configured scope: https://elsewhere.test/');
    });
    const error = await failure(fetch('https://elsewhere.test/'));
    expect(error.message).toBe('url not allowed on the configured scope: https://elsewhere.test/');
  });
});

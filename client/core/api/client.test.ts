import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tokenStore } from '../auth/tokenStore';
import { createFakeTransport, envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { apiRequest, apiTextRequest, playbackFetch } from './client';
import { setApiBaseUrl } from './config';
import { ApiError } from './errors';
import type { NoraluxIpc } from '../host/ipc';

const hostTransport = vi.hoisted(() => ({ current: null as FakeTransport | null }));
vi.mock('../transport/fetch', () => ({
  fetch: (input: RequestInfo | URL, init?: RequestInit) => requireHost().fetch(input, init),
}));

function requireHost(): FakeTransport {
  if (!hostTransport.current) throw new Error('no host transport installed');
  return hostTransport.current;
}

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

function enterHost(token: string | null = null): FakeTransport {
  const host = createFakeTransport();
  hostTransport.current = host;
  const ipc: NoraluxIpc = {
    invoke: vi.fn(async (command: string) => {
      if (command === 'get_access_token') return token;
      return null;
    }),
    transformCallback: vi.fn(() => 1),
    unregisterCallback: vi.fn(),
  };
  window.__NORALUX_IPC__ = ipc;
  return host;
}

async function failureOf(promise: Promise<unknown>): Promise<ApiError> {
  const failure = await promise.then(
    () => null,
    (e: unknown) => e,
  );
  expect(failure).toBeInstanceOf(ApiError);
  return failure as ApiError;
}

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.clear();
});

afterEach(() => {
  delete window.__NORALUX_IPC__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('apiRequest addresses and headers', () => {
  it('joins paths with and without a leading slash to the same address', async () => {
    web.answer({ json: envelope(null) });
    await apiRequest('/movies?page=2');
    await apiRequest('movies?page=2');
    expect(web.requests.map((r) => r.url)).toEqual([
      `${BASE}/movies?page=2`,
      `${BASE}/movies?page=2`,
    ]);
  });

  it('sends the standard headers in order, the body type only with a body, the token only when asked', async () => {
    await tokenStore.set('tok-1');
    web.answer({ json: envelope(null) });
    await apiRequest('a');
    await apiRequest('b', { method: 'POST', body: '{"x":1}', authenticated: true });
    await apiRequest('c', { method: 'POST', body: '', authenticated: true });
    expect(web.request(0).headers).toEqual([
      ['Accept', 'application/json'],
      ['Accept-Language', 'fa'],
    ]);
    expect(web.request(1).headers).toEqual([
      ['Accept', 'application/json'],
      ['Accept-Language', 'fa'],
      ['Content-Type', 'application/json'],
      ['Authorization', 'Bearer tok-1'],
    ]);
    expect(web.request(1).body).toBe('{"x":1}');
    expect(web.request(1).method).toBe('POST');
    expect(web.request(2).headers).toEqual([
      ['Accept', 'application/json'],
      ['Accept-Language', 'fa'],
      ['Authorization', 'Bearer tok-1'],
    ]);
  });

  it('lets the caller replace a standard header by name, whatever its letter case', async () => {
    web.answer({ json: envelope(null) });
    await apiRequest('a', { headers: { accept: 'text/plain', 'X-Extra': '1' } });
    expect(web.request(0).headers).toEqual([
      ['accept', 'text/plain'],
      ['Accept-Language', 'fa'],
      ['X-Extra', '1'],
    ]);
  });

  it('reads the token at every call and sends none when none is stored', async () => {
    web.answer({ json: envelope(null) });
    await apiRequest('a', { authenticated: true });
    await tokenStore.set('t2');
    await apiRequest('a', { authenticated: true });
    await tokenStore.clear();
    await apiRequest('a', { authenticated: true });
    const auth = web.requests.map((r) => r.headers.find(([n]) => n === 'Authorization')?.[1]);
    expect(auth).toEqual([undefined, 'Bearer t2', undefined]);
  });

  it('passes the cache hint to the transport', async () => {
    web.answer({ json: envelope(null) });
    await apiRequest('movies/x', { cache: 'no-store' });
    expect(web.request(0).init.cache).toBe('no-store');
  });
});

describe('apiRequest envelope and failures', () => {
  it('returns the whole envelope on success', async () => {
    const answer = { success: true, data: { a: 1 }, meta: { m: 2 }, errors: null, message: 'ok' };
    web.answer({ json: answer });
    await expect(apiRequest('x')).resolves.toEqual(answer);
  });

  it.each([
    [
      '200 with success false and a message',
      { status: 200, json: { success: false, data: null, meta: {}, errors: {}, message: 'نه' } },
      { message: 'نه', kind: 'unknown', status: 200, code: null },
    ],
    [
      '404 with an empty message',
      { status: 404, json: { success: false, data: null, meta: {}, errors: {}, message: '' } },
      { message: 'درخواست انجام نشد.', kind: 'not-found', status: 404, code: null },
    ],
    [
      '401 with an error code',
      {
        status: 401,
        json: {
          success: false,
          data: null,
          meta: {},
          errors: {},
          message: 'x',
          error_code: 'AUTH',
        },
      },
      { message: 'x', kind: 'unauthorized', status: 401, code: 'AUTH' },
    ],
    [
      '403',
      { status: 403, json: { success: false, data: null, meta: {}, errors: {} } },
      { message: 'درخواست انجام نشد.', kind: 'forbidden', status: 403, code: null },
    ],
    [
      '422 with success true still fails',
      { status: 422, json: { success: true, data: null, meta: {}, errors: {} } },
      { message: 'درخواست انجام نشد.', kind: 'validation', status: 422, code: null },
    ],
    [
      '503',
      { status: 503, json: { success: false, data: null, meta: {}, errors: null } },
      { message: 'درخواست انجام نشد.', kind: 'server', status: 503, code: null },
    ],
    [
      '409',
      { status: 409, json: { success: false, data: null, meta: {}, errors: null, message: 7 } },
      { message: 'درخواست انجام نشد.', kind: 'unknown', status: 409, code: null },
    ],
    [
      'success as the text "true"',
      { status: 200, json: { success: 'true', data: null, meta: {}, errors: null } },
      { message: 'درخواست انجام نشد.', kind: 'unknown', status: 200, code: null },
    ],
    [
      'JSON without errors',
      { status: 200, json: { success: true, data: 1, meta: {} } },
      { message: 'پاسخ نامعتبر از سرور دریافت شد.', kind: 'unknown', status: 200, code: null },
    ],
    [
      'a JSON array',
      { status: 500, json: [1, 2] },
      { message: 'پاسخ نامعتبر از سرور دریافت شد.', kind: 'unknown', status: 500, code: null },
    ],
    [
      'JSON null',
      { status: 200, json: null },
      { message: 'پاسخ نامعتبر از سرور دریافت شد.', kind: 'unknown', status: 200, code: null },
    ],
    [
      'an HTML page',
      { status: 200, text: '<!doctype html><p>hi</p>' },
      { message: 'ارتباط با سرور برقرار نشد.', kind: 'network', status: null, code: null },
    ],
    [
      'a transport failure',
      { error: new TypeError('Failed to fetch') },
      { message: 'ارتباط با سرور برقرار نشد.', kind: 'network', status: null, code: null },
    ],
  ])('%s', async (_, answer, expected) => {
    web.answer(answer);
    const failure = await failureOf(apiRequest('x'));
    expect({
      message: failure.message,
      kind: failure.kind,
      status: failure.status,
      code: failure.code,
    }).toEqual(expected);
  });

  it('accepts envelope members that hold null', async () => {
    web.answer({ json: { success: true, data: null, meta: null, errors: null } });
    await expect(apiRequest('x')).resolves.toMatchObject({ success: true });
  });

  it('reports a failing token read as a network failure', async () => {
    enterHost();
    const ipc = window.__NORALUX_IPC__;
    vi.mocked(ipc?.invoke ?? vi.fn()).mockRejectedValue('secret store locked');
    const failure = await failureOf(apiRequest('x', { authenticated: true }));
    expect(failure.kind).toBe('network');
    expect(failure.message).toBe('ارتباط با سرور برقرار نشد.');
  });
});

describe('time limit', () => {
  it.each([
    ['the web view transport', false],
    ['the native transport', true],
  ])('fails with kind timeout after 12 seconds under %s', async (_, insideHost) => {
    vi.useFakeTimers();
    const transport = insideHost ? enterHost() : web;
    transport.answer({ hang: true });
    const pending = failureOf(apiRequest('slow'));
    await vi.advanceTimersByTimeAsync(11_999);
    expect(transport.requests).toHaveLength(1);
    expect(transport.request(0).init.signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const failure = await pending;
    expect(failure.kind).toBe('timeout');
    expect(failure.message).toBe('زمان پاسخگویی سرور به پایان رسید.');
    expect(failure.status).toBeNull();
    expect(transport.request(0).init.signal?.aborted).toBe(true);
  });

  it('fails at the limit even when the transport never reacts to the cancellation', async () => {
    vi.useFakeTimers();
    web.fetch = vi.fn(() => new Promise<Response>(() => undefined));
    vi.stubGlobal('fetch', web.fetch);
    const pending = failureOf(apiRequest('deaf'));
    await vi.advanceTimersByTimeAsync(12_000);
    expect((await pending).kind).toBe('timeout');
  });

  it('covers reading the body: a body that stalls times out', async () => {
    vi.useFakeTimers();
    const stalled = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"success":'));
      },
    });
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(stalled, { status: 200 })),
    );
    const pending = failureOf(apiRequest('stall'));
    await vi.advanceTimersByTimeAsync(12_000);
    expect((await pending).kind).toBe('timeout');
  });

  it('honours a timeout given by the caller', async () => {
    vi.useFakeTimers();
    web.answer({ hang: true });
    const pending = failureOf(apiRequest('x', { timeoutMs: 50 }));
    await vi.advanceTimersByTimeAsync(50);
    expect((await pending).kind).toBe('timeout');
  });
});

describe('transport choice', () => {
  it('goes through the native transport inside the host, with the stored token', async () => {
    const host = enterHost('host-token');
    host.answer({ json: envelope({ ok: 1 }) });
    await apiRequest('auth/me', { authenticated: true });
    expect(web.requests).toHaveLength(0);
    expect(host.request(0).url).toBe(`${BASE}/auth/me`);
    expect(host.request(0).headers).toContainEqual(['Authorization', 'Bearer host-token']);
  });

  it('decides per call', async () => {
    const host = enterHost();
    host.answer({ json: envelope(1) });
    web.answer({ json: envelope(2) });
    await apiRequest('one');
    delete window.__NORALUX_IPC__;
    await apiRequest('two');
    expect(host.requests.map((r) => r.url)).toEqual([`${BASE}/one`]);
    expect(web.requests.map((r) => r.url)).toEqual([`${BASE}/two`]);
  });
});

describe('apiTextRequest', () => {
  it.each([
    ['a relative path', 'subtitles/5?offset=0', `${BASE}/subtitles/5?offset=0`],
    ['a root path', '/media/sub.vtt', 'https://api.noralux.test/media/sub.vtt'],
    ['a full address on the API', `${BASE}/subtitles/5`, `${BASE}/subtitles/5`],
    [
      'plain HTTP on another host under the API path',
      'http://cdn.other.test:9000/api/v1/subtitles/5.vtt?offset=-1500&x=a%20b',
      'https://api.noralux.test/api/v1/subtitles/5.vtt?offset=-1500&x=a%20b',
    ],
  ])('fetches %s from the API origin', async (_, address, expected) => {
    web.answer({ text: 'WEBVTT\n' });
    await expect(apiTextRequest(address)).resolves.toBe('WEBVTT\n');
    expect(web.request(0).url).toBe(expected);
  });

  it.each([
    ['another host with another path', 'https://evil.test/subs/5.vtt'],
    ['another host under a look-alike path', 'https://evil.test/api/v10/subs.vtt'],
    ['another host at the bare base path', 'https://evil.test/api/v1'],
  ])('refuses %s without sending anything', async (_, address) => {
    const failure = await failureOf(apiTextRequest(address));
    expect(failure).toMatchObject({
      message: 'آدرس زیرنویس معتبر نیست.',
      kind: 'validation',
      status: null,
    });
    expect(web.requests).toHaveLength(0);
  });

  it('reports a malformed address as a network failure', async () => {
    const failure = await failureOf(apiTextRequest('http://[::1'));
    expect(failure.kind).toBe('network');
    expect(web.requests).toHaveLength(0);
  });

  it('sends the subtitle Accept header and the token', async () => {
    await tokenStore.set('tk');
    web.answer({ text: 'WEBVTT' });
    await apiTextRequest('subtitles/1', { authenticated: true });
    expect(web.request(0).headers).toEqual([
      ['Accept', 'text/vtt, text/plain;q=0.9'],
      ['Accept-Language', 'fa'],
      ['Authorization', 'Bearer tk'],
    ]);
  });

  it.each([
    [401, 'دسترسی به زیرنویس امکانپذیر نیست.', 'unauthorized'],
    [403, 'دسترسی به زیرنویس امکانپذیر نیست.', 'forbidden'],
    [404, 'زیرنویس بارگذاری نشد.', 'unknown'],
    [422, 'زیرنویس بارگذاری نشد.', 'unknown'],
    [502, 'زیرنویس بارگذاری نشد.', 'server'],
  ])('maps status %i', async (status, message, kind) => {
    web.answer({ status, text: '{"success":false}' });
    const failure = await failureOf(apiTextRequest('subtitles/1'));
    expect(failure).toMatchObject({ message, kind, status });
  });

  it('times out with its own message', async () => {
    vi.useFakeTimers();
    web.answer({ hang: true });
    const pending = failureOf(apiTextRequest('subtitles/1'));
    await vi.advanceTimersByTimeAsync(12_000);
    expect(await pending).toMatchObject({
      kind: 'timeout',
      message: 'زمان دریافت زیرنویس به پایان رسید.',
    });
  });

  it('reports a transport failure as network', async () => {
    web.answer({ error: new TypeError('Load failed') });
    expect(await failureOf(apiTextRequest('subtitles/1'))).toMatchObject({
      kind: 'network',
      message: 'ارتباط با سرور برقرار نشد.',
    });
  });
});

describe('playbackFetch', () => {
  it.each([
    ['another host', 'https://cdn.test/media/1.mkv'],
    ['the same host over another scheme', 'http://api.noralux.test/media/1.mkv'],
    ['the same host on another port', 'https://api.noralux.test:8443/media/1.mkv'],
  ])('refuses %s before sending', async (_, address) => {
    const failure = await failureOf(playbackFetch(address, { headers: { Range: 'bytes=0-' } }));
    expect(failure).toMatchObject({ message: 'آدرس پخش معتبر نیست.', kind: 'validation' });
    expect(web.requests).toHaveLength(0);
  });

  it('returns the response unchanged, with only the caller headers and no redirects followed', async () => {
    web.answer({ status: 206, text: 'abc', headers: { 'Content-Range': 'bytes 0-2/10' } });
    const controller = new AbortController();
    const response = await playbackFetch('https://api.noralux.test/media/1.mkv', {
      headers: { Range: 'bytes=0-' },
      signal: controller.signal,
    });
    expect(response.status).toBe(206);
    expect(await response.text()).toBe('abc');
    const sent = web.request(0);
    expect(sent.headers).toEqual([['Range', 'bytes=0-']]);
    expect(sent.init.redirect).toBe('error');
    expect(sent.init.signal).toBe(controller.signal);
  });

  it('takes an existing request object unchanged', async () => {
    web.answer({ status: 200, text: 'x' });
    const request = new Request('https://api.noralux.test/media/2.mp4', {
      headers: { Range: 'bytes=5-' },
    });
    await playbackFetch(request);
    expect(web.request(0).url).toBe(request.url);
  });

  it('asks the native transport for no redirects and refuses a 3xx it hands back', async () => {
    const host = enterHost();
    host.answer({ status: 302, text: '', headers: { Location: 'https://cdn.test/x' } });
    const failure = await playbackFetch('https://api.noralux.test/media/1.mkv').catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(ApiError);
    expect(host.request(0).init.maxRedirections).toBe(0);
  });

  it('passes transport failures through unchanged', async () => {
    const original = new TypeError('Request cancelled');
    web.answer({ error: original });
    await expect(playbackFetch('https://api.noralux.test/m')).rejects.toBe(original);
  });
});

// The API client over the real native transport adapter, with the host's
// HTTP commands played by a small fake behind the command object.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoraluxIpc } from '../host/ipc';
import { apiRequest, playbackFetch } from './client';
import { setApiBaseUrl } from './config';
import { ApiError } from './errors';

const BASE = 'https://api.noralux.test/api/v1';

interface HostAnswer {
  status: number;
  headers?: [string, string][];
  body?: string;
  /** The head never arrives; only fetch_cancel ends the wait. */
  hang?: boolean;
}

interface FakeHost {
  calls: [string, Record<string, unknown>][];
  configs: Record<string, unknown>[];
}

function installHost(answer: HostAnswer, token: string | null = 'host-token'): FakeHost {
  const host: FakeHost = { calls: [], configs: [] };
  const pendingHeads = new Map<number, (reason: unknown) => void>();
  const bodies = new Map<number, Uint8Array[]>();
  let nextId = 1;
  const invoke = vi.fn(async (command: string, args: unknown = {}) => {
    const a = args as Record<string, unknown>;
    host.calls.push([command, a]);
    switch (command) {
      case 'get_access_token':
        return token;
      case 'plugin:http|fetch':
        host.configs.push(a.clientConfig as Record<string, unknown>);
        return nextId++;
      case 'plugin:http|fetch_send': {
        const rid = a.rid as number;
        if (answer.hang) {
          return new Promise((_, reject) => pendingHeads.set(rid, reject));
        }
        const bodyId = nextId++;
        const bytes = new TextEncoder().encode(answer.body ?? '');
        bodies.set(
          bodyId,
          bytes.length ? [Uint8Array.from([...bytes, 0]), Uint8Array.of(1)] : [Uint8Array.of(1)],
        );
        return {
          status: answer.status,
          statusText: '',
          url: BASE,
          headers: answer.headers ?? [],
          rid: bodyId,
        };
      }
      case 'plugin:http|fetch_read_body':
        return bodies.get(a.rid as number)?.shift() ?? Uint8Array.of(1);
      case 'plugin:http|fetch_cancel':
        pendingHeads.get(a.rid as number)?.('Request canceled');
        return null;
      case 'plugin:http|fetch_cancel_body':
        bodies.delete(a.rid as number);
        return null;
      default:
        throw `Command ${command} not found`;
    }
  });
  const ipc: NoraluxIpc = {
    invoke,
    transformCallback: vi.fn(() => 1),
    unregisterCallback: vi.fn(),
  };
  window.__NORALUX_IPC__ = ipc;
  return host;
}

beforeEach(() => setApiBaseUrl(BASE));
afterEach(() => {
  delete window.__NORALUX_IPC__;
  vi.useRealTimers();
});

describe('API client over the native transport', () => {
  it('sends the request description with the host token and reads the envelope', async () => {
    const host = installHost({
      status: 200,
      body: '{"success":true,"data":{"x":1},"meta":{},"errors":null}',
    });
    const envelope = await apiRequest('/auth/me', {
      authenticated: true,
      method: 'POST',
      body: '{"a":1}',
    });
    expect(envelope.data).toEqual({ x: 1 });
    const config = host.configs[0];
    expect(config).toMatchObject({ method: 'POST', url: `${BASE}/auth/me` });
    expect(config?.headers).toEqual(
      expect.arrayContaining([
        ['Accept', 'application/json'],
        ['Accept-Language', 'fa'],
        ['Content-Type', 'application/json'],
        ['Authorization', 'Bearer host-token'],
      ]),
    );
    expect(config?.data).toEqual(Array.from(new TextEncoder().encode('{"a":1}')));
  });

  it('times out after 12 seconds and cancels the request on the host', async () => {
    vi.useFakeTimers();
    const host = installHost({ status: 200, hang: true });
    const pending = apiRequest('slow').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(12_000);
    const failure = await pending;
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({
      kind: 'timeout',
      message: 'زمان پاسخگویی سرور به پایان رسید.',
    });
    expect(host.calls.map(([command]) => command)).toContain('plugin:http|fetch_cancel');
  });

  it('reports the host refusing an address as a network failure', async () => {
    installHost({ status: 200 });
    vi.mocked(window.__NORALUX_IPC__?.invoke ?? vi.fn()).mockImplementation(
      async (command: string) => {
        if (command === 'plugin:http|fetch') throw 'url not allowed on the configured scope: x';
        return null;
      },
    );
    await expect(apiRequest('x')).rejects.toMatchObject({ kind: 'network' });
  });

  it('asks for no redirects on media reads and refuses the 3xx, releasing its body', async () => {
    const host = installHost({
      status: 302,
      headers: [['Location', 'https://cdn.test/x']],
      body: 'moved',
    });
    const failure = await playbackFetch(`${BASE}/media/1.mkv`, {
      headers: { Range: 'bytes=0-' },
    }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TypeError);
    expect(host.configs[0]).toMatchObject({ maxRedirections: 0, headers: [['Range', 'bytes=0-']] });
    await vi.waitFor(() =>
      expect(host.calls.map(([command]) => command)).toContain('plugin:http|fetch_cancel_body'),
    );
  });

  it('streams a ranged media answer through unchanged', async () => {
    installHost({ status: 206, headers: [['Content-Range', 'bytes 0-4/100']], body: 'bytes' });
    const response = await playbackFetch(`${BASE}/media/1.mkv`, { headers: { Range: 'bytes=0-' } });
    expect(response.status).toBe(206);
    expect(response.headers.get('content-range')).toBe('bytes 0-4/100');
    expect(await response.text()).toBe('bytes');
  });
});

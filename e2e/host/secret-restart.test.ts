// The stored token across restarts of the real host, round after round: a token
// set in one launch is read back in the next, cleared there (two clears at once,
// as the app's own sign-out may race another), and gone in the launch after.
// Runs inside tools/desktop-session (display, session bus, keyring) against the
// local service on :8080, which it starts itself when the port is free: the app
// checks a stored token with the service at start and drops one it cannot confirm.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { secretItems } from './auth-support';
import { invokeIn, localService, openHost, type Outcome } from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const API = (JSON.parse(readFileSync('config/settings.json', 'utf8')) as { API_BASE_URL: string })
  .API_BASE_URL;
const ROUNDS = 5;

let driver: Driver;
let session: Session | null = null;
const peer = localService(SERVICE_BIN, API);
let token: string;

function page(): Session {
  if (!session) throw new Error('no host running');
  return session;
}

async function startHost(): Promise<void> {
  session = await openHost(driver, HOST_BIN);
}

/** Closes the window, which ends the host process. */
async function stopHost(): Promise<void> {
  await session?.close();
  session = null;
}

function invoke(command: string, args: unknown = {}): Promise<Outcome> {
  return invokeIn(page(), command, args);
}

beforeAll(async () => {
  await peer.ensure();
  const email = `secret-restart-${randomUUID()}@noralux.local`;
  const registered = await fetch(`${API}/auth/register-token`, {
    method: 'POST',
    headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
    body: JSON.stringify({
      name: 'آزمون کلید',
      email,
      password: 'noralux-secret-restart',
      password_confirmation: 'noralux-secret-restart',
      device_name: 'secret-restart e2e',
    }),
  });
  const body = (await registered.json()) as { data?: { access_token?: string } };
  expect(registered.ok, JSON.stringify(body)).toBe(true);
  token = body.data?.access_token ?? '';
  expect(token).not.toBe('');
  driver = await Driver.start();
}, 300_000); // a first start of the local service makes its media: minutes when busy

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  if (session) {
    await invoke('clear_access_token').catch(() => undefined);
    await stopHost();
  }
  driver?.stop();
  peer.stop();
});

describe('the stored token across restarts', () => {
  it(`is read back, cleared and gone, ${String(ROUNDS)} rounds running`, async () => {
    await startHost();
    expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
    for (let round = 1; round <= ROUNDS; round += 1) {
      const label = `round ${String(round)}`;
      expect(await invoke('set_access_token', { token }), label).toEqual({
        ok: true,
        value: null,
      });
      await stopHost();

      await startHost();
      expect(await invoke('get_access_token'), label).toEqual({ ok: true, value: token });
      const clears = await page().executeAsync<Outcome[]>(
        `const done = arguments[0];
         const clear = () => window.__NORALUX_IPC__.invoke('clear_access_token').then(
           (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
         Promise.all([clear(), clear()]).then(done);`,
      );
      expect(clears, label).toEqual([
        { ok: true, value: null },
        { ok: true, value: null },
      ]);
      expect(secretItems(), label).toEqual([]);
      await stopHost();

      await startHost();
      expect(await invoke('get_access_token'), label).toEqual({ ok: true, value: null });
    }
    await stopHost();
  }, 600_000);
});

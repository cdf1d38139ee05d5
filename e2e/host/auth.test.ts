// Sign-in inside the real host, end to end: the client core signs in through the
// host's HTTP transport, the token lands in the session's secret service and in no
// plain file, a restarted host restores the user at start, and signing out clears
// the token. Runs inside tools/desktop-session (display, session bus, keyring)
// against the local service on :8080, which it starts itself when the port is free.
//
// The bundle exposes no sign-in or profile screen yet, so the core (built from
// client/core) is installed in the page to sign in and out; what the app itself
// restores at start is read from its title page, whose favourite heart is filled
// only for a signed-in user whose favourite the service confirms.
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FAVORITE_LABEL } from '../../client/screens/title/titleRules';
import { coreScript, defaultCollection, filesHolding, secretItems } from './auth-support';
import { invokeIn, localService, waitFor, type Outcome } from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const ENTRY = 'noralux://localhost/';
const API = (JSON.parse(readFileSync('config/settings.json', 'utf8')) as { API_BASE_URL: string })
  .API_BASE_URL;
const SLUG = 'shadows-of-the-city';
const MARKER = `auth-e2e-marker-${randomUUID()}`;

// A fresh account per run, so the shared demo accounts keep their favourites.
const account = {
  name: 'آزمون ورود',
  email: `auth-e2e-${randomUUID()}@noralux.local`,
  password: 'noralux-auth-e2e',
};

let driver: Driver;
let session: Session | null = null;
const peer = localService(SERVICE_BIN, API);
let core: string;
let token: string;

function page(): Session {
  if (!session) throw new Error('no host running');
  return session;
}

/** Starts the host (a new process in the same desktop session) on one of its pages. */
async function startHost(path = ''): Promise<void> {
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000 });
  await session.navigate(ENTRY + path);
  await waitFor(
    () => page().execute<string>('return document.readyState'),
    (state) => state === 'complete',
  );
}

/** Closes the window, which ends the host process. */
async function stopHost(): Promise<void> {
  await session?.close();
  session = null;
}

function invoke(command: string, args: unknown = {}): Promise<Outcome> {
  return invokeIn(page(), command, args);
}

/** Calls `window.__authCore[operation](...args)` in the page, installing the core first. */
async function callCore(operation: string, ...args: unknown[]): Promise<Outcome> {
  await page().execute(`if (!window.__authCore) { ${core} }`);
  return page().executeAsync<Outcome>(
    `const [operation, args, done] = arguments;
     window.__authCommands.length = 0;
     window.__authCore[operation](...args).then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
    operation,
    args,
  );
}

/** The commands the installed core sent during its last operation. */
function coreCommands(): Promise<{ command: string; method?: string; url?: string }[]> {
  return page().execute('return window.__authCommands');
}

/** The title page's favourite heart: "true", "false", or null while it is not drawn. */
function heartPressed(): Promise<string | null> {
  return page().execute<string | null>(
    `const heart = document.querySelector('button[aria-label="' + arguments[0] + '"]');
     return heart ? heart.getAttribute('aria-pressed') : null;`,
    FAVORITE_LABEL,
  );
}

/** What the service says of `bearer`, asked directly rather than through the host. */
async function serviceMe(bearer: string): Promise<{ status: number; email?: string }> {
  const response = await fetch(`${API}/auth/me`, {
    headers: { Accept: 'application/json', Authorization: `Bearer ${bearer}` },
  });
  const body = (await response.json()) as { data?: { email?: string } | null };
  return { status: response.status, email: body.data?.email };
}

/** The throwaway session's own folders: where the host and its web view keep files. */
function sessionFolders(): string[] {
  const folders = ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR']
    .map((name) => process.env[name])
    .filter((folder): folder is string => Boolean(folder));
  expect(process.env.NORALUX_IN_DESKTOP_SESSION, 'run inside tools/desktop-session').toBe('1');
  return folders;
}

beforeAll(async () => {
  await peer.ensure();
  const registered = await fetch(`${API}/auth/register-token`, {
    method: 'POST',
    headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
    body: JSON.stringify({
      name: account.name,
      email: account.email,
      password: account.password,
      password_confirmation: account.password,
      device_name: 'auth-e2e setup',
    }),
  });
  expect(registered.ok, await registered.clone().text()).toBe(true);
  core = await coreScript();
  driver = await Driver.start();
  // Start with nothing stored, then let the app start once more as a guest.
  await startHost();
  expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
  await stopHost();
}, 300_000); // a first start of the local service makes its media: minutes when busy

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  if (session) {
    // Leave no sign-in behind for the next suite in this session.
    await invoke('clear_access_token').catch(() => undefined);
    await stopHost();
  }
  driver?.stop();
  peer.stop();
});

describe('sign-in in the real host', () => {
  it('shows the service refusal of a wrong password and stores nothing', async () => {
    await startHost();
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
    expect(await callCore('login', account.email, `${account.password}-wrong`)).toEqual({
      ok: false,
      error: 'ایمیل یا رمز عبور نادرست است.',
    });
    expect((await coreCommands()).map((sent) => sent.command)).not.toContain('set_access_token');
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
    expect(secretItems()).toEqual([]);
  });

  it('signs in through the host transport and keeps the token in the secret service only', async () => {
    const signedIn = await callCore(
      'login',
      ` ${account.email.toUpperCase()}\u200F`,
      account.password,
    );
    expect(signedIn.error).toBeUndefined();
    expect(signedIn.value).toMatchObject({ email: account.email, name: account.name });
    // The request went through the host's transport, and the token to the host's store.
    const sent = await coreCommands();
    expect(sent).toContainEqual({
      command: 'plugin:http|fetch',
      method: 'POST',
      url: `${API}/auth/token`,
    });
    expect(sent.at(-1)).toEqual({ command: 'set_access_token' });

    const stored = await invoke('get_access_token');
    expect(stored.ok).toBe(true);
    expect(typeof stored.value).toBe('string');
    token = stored.value as string;
    expect(token.length).toBeGreaterThan(0);
    expect(await serviceMe(token)).toEqual({ status: 200, email: account.email });
    // One item, in the collection kept across logins rather than the session's.
    const items = secretItems();
    expect(items).toHaveLength(1);
    expect(items[0]?.startsWith(`${defaultCollection()}/`)).toBe(true);
    // The web view's own storage never sees it either.
    expect(
      await page().execute<boolean>(
        `const t = arguments[0];
         return Object.keys(localStorage).some((k) => (localStorage.getItem(k) ?? '').includes(t));`,
        token,
      ),
    ).toBe(false);
    // A value the web view does keep on disk, to show the file search below reaches it.
    await page().execute(`localStorage.setItem('auth-e2e.marker', arguments[0])`, MARKER);

    // Something the restarted app can only show to this user.
    expect(await callCore('setFavorite', SLUG, true)).toEqual({ ok: true, value: true });
    expect(await coreCommands()).toEqual(
      expect.arrayContaining([
        { command: 'get_access_token' },
        { command: 'plugin:http|fetch', method: 'POST', url: `${API}/favorites/${SLUG}` },
      ]),
    );
  });

  it('writes the token into no plain file of the session', async () => {
    // The host has ended, so whatever it and its web view keep is on disk now.
    await stopHost();
    const folders = sessionFolders();
    // The web view's storage process commits on its own schedule, and may still be
    // writing after the window has gone.
    const markers = await waitFor(
      () => Promise.resolve(filesHolding(MARKER, folders)),
      (found) => found.length > 0,
    );
    expect(markers.length).toBeGreaterThan(0);
    expect(filesHolding(token, folders)).toEqual([]);
  });

  it('restores the user at the next start from the stored token', async () => {
    await startHost(`title/${SLUG}`);
    // A guest never sees a filled heart; the app's own start-up restore made the
    // favourite read with the stored token.
    expect(await waitFor(heartPressed, (pressed) => pressed === 'true')).toBe('true');
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: token });
    await page().execute(`localStorage.removeItem('auth-e2e.marker')`);
    const me = await callCore('me');
    expect(me).toMatchObject({ ok: true, value: { email: account.email } });
  });

  it('signs out: the service drops the token and the host clears it', async () => {
    expect(await callCore('logout')).toEqual({ ok: true, value: null });
    const sent = await coreCommands();
    expect(sent).toContainEqual({
      command: 'plugin:http|fetch',
      method: 'POST',
      url: `${API}/auth/logout`,
    });
    expect(sent.at(-1)).toEqual({ command: 'clear_access_token' });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
    expect(secretItems()).toEqual([]);
    expect((await serviceMe(token)).status).toBe(401);
  });

  it('starts as a guest after signing out', async () => {
    await stopHost();
    await startHost(`title/${SLUG}`);
    expect(await waitFor(heartPressed, (pressed) => pressed !== null)).toBe('false');
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
  });

  it('drops a stored token the service refuses when it starts', async () => {
    expect(await invoke('set_access_token', { token: 'refused-by-the-service' })).toEqual({
      ok: true,
      value: null,
    });
    await stopHost();
    await startHost(`title/${SLUG}`);
    const left = await waitFor(
      () => invoke('get_access_token'),
      (outcome) => outcome.ok && outcome.value === null,
    );
    expect(left).toEqual({ ok: true, value: null });
    expect(secretItems()).toEqual([]);
    expect(await waitFor(heartPressed, (pressed) => pressed !== null)).toBe('false');
  });
});

// The account in the real host, as a user goes through it (inside tools/desktop-session,
// against the local service on :8080 in test mode): sign-in through the modal with
// the token kept in the secret service only, a subscription bought in the host's own
// pop-up over the local HTTPS gateway, a film that then plays, the update strip with
// a release the service publishes, and sign-out that holds across a restart.
import { randomUUID, X509Certificate } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connect } from 'node:tls';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { filesHolding, secretItems } from './auth-support';
import { invokeIn, localService, recordUrlOpener, waitFor } from './harness';
import { SERVICE_API, pageActions } from './walk-support';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const SHOTS = process.env.NORALUX_SCREENSHOTS ?? '';
const ENTRY = 'noralux://localhost/';
const FILM = 'shadows-of-the-city';
const settings = JSON.parse(readFileSync('config/settings.json', 'utf8')) as {
  GITHUB_WEB_ORIGIN: string;
  RELEASE_OWNER: string;
};
const account = {
  name: 'آزمون حساب',
  email: `account-e2e-${randomUUID()}@noralux.local`,
  password: 'noralux-account-e2e',
};
// Newer than anything the demo lists, and new on every run.
const RELEASE = `1.${Math.floor(Date.now() / 1000) % 1_000_000}.0`;
const installer = `${settings.GITHUB_WEB_ORIGIN}/${settings.RELEASE_OWNER}/noralux-releases/releases/download/v${RELEASE}/Noralux_${RELEASE}_x64.exe`;

let driver: Driver;
let session: Session | null = null;
let actions: ReturnType<typeof pageActions>;
let scratch: string;
let openerRecord: string;
const service = localService(SERVICE_BIN, SERVICE_API);

function page(): Session {
  if (!session) throw new Error('no host running');
  return session;
}

async function post(path: string, body: unknown, token?: string): Promise<Response> {
  return fetch(SERVICE_API + path, {
    method: 'POST',
    headers: {
      Accept: 'application/json',
      'Content-Type': 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: JSON.stringify(body),
  });
}

/** The gateway's own certificate as PEM, taken from its TLS handshake. */
function gatewayCertificate(port: number): Promise<string> {
  return new Promise((resolve, reject) => {
    const socket = connect({ host: '127.0.0.1', port, rejectUnauthorized: false }, () => {
      const raw = socket.getPeerCertificate(true).raw;
      socket.end();
      resolve(new X509Certificate(raw).toString());
    });
    socket.once('error', reject);
  });
}

/** The gateway's port, from the page address of a payment started for a throwaway account. */
async function gatewayPort(): Promise<number> {
  const email = `gateway-probe-${randomUUID()}@noralux.local`;
  const registered = await post('/auth/register-token', {
    name: 'پروب',
    email,
    password: account.password,
    password_confirmation: account.password,
    device_name: 'account-e2e',
  });
  const token = ((await registered.json()) as { data: { access_token: string } }).data.access_token;
  const plans = (await (await fetch(`${SERVICE_API}/subscription-plans`)).json()) as {
    data: { plans: { id: string }[] };
  };
  const started = await post(
    '/subscription-payments',
    { plan_id: plans.data.plans[0]?.id, gateway: 'payping', return_url: 'noralux://x' },
    token,
  );
  const redirect = ((await started.json()) as { data: { redirect_url: string } }).data.redirect_url;
  return Number(new URL(redirect).port);
}

async function startHost(): Promise<void> {
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 30_000, pageLoad: 30_000 });
  actions = pageActions(driver, session);
}

async function stopHost(): Promise<void> {
  await session?.close();
  session = null;
}

const text = () => page().execute<string>('return document.body.innerText');
const shows = (wanted: string) =>
  waitFor(text, (body) => body.includes(wanted), { tries: 300 }).then((body) =>
    body.includes(wanted),
  );
const hides = (gone: string) =>
  waitFor(text, (body) => !body.includes(gone), { tries: 300 }).then(
    (body) => !body.includes(gone),
  );
const clickLabel = (label: string) => actions.click(`button[aria-label="${label}"]`);
const clickButton = async (wording: string) => {
  const marked = await page().execute<boolean>(
    `const button = Array.from(document.querySelectorAll('button'))
       .find((candidate) => candidate.textContent.trim() === arguments[0]);
     if (button) button.setAttribute('data-e2e-target', '1');
     return Boolean(button);`,
    wording,
  );
  expect(marked, wording).toBe(true);
  await actions.click('[data-e2e-target]');
  await page().execute(
    `document.querySelector('[data-e2e-target]')?.removeAttribute('data-e2e-target')`,
  );
};

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** Element commands of the wire protocol the shared page actions do not have. */
async function onElement(css: string, command: 'value' | 'clear', body: unknown): Promise<void> {
  const base = `${driver.base}/session/${page().id}`;
  const wire = async (url: string, payload: unknown) => {
    const response = await fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(payload),
    });
    const answer = (await response.json()) as { value: Record<string, string> | null };
    if (!response.ok) throw new Error(`${css}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  const found = await wire(`${base}/element`, { using: 'css selector', value: css });
  await wire(`${base}/element/${found?.[ELEMENT_KEY] ?? ''}/${command}`, body);
}

const typeInto = (css: string, value: string) => onElement(css, 'value', { text: value });
const clearField = (css: string) => onElement(css, 'clear', {});

async function screenshot(name: string): Promise<void> {
  if (SHOTS) writeFileSync(join(SHOTS, name), await actions.screenshot());
}

beforeAll(async () => {
  await service.ensure();
  scratch = mkdtempSync(join(tmpdir(), 'noralux-account-'));
  openerRecord = recordUrlOpener(scratch);
  const pem = join(scratch, 'gateway.pem');
  writeFileSync(pem, await gatewayCertificate(await gatewayPort()));
  // The host inherits it through the driver.
  process.env.NORALUX_GATEWAY_CERTIFICATE = pem;

  const registered = await post('/auth/register-token', {
    name: account.name,
    email: account.email,
    password: account.password,
    password_confirmation: account.password,
    device_name: 'account-e2e setup',
  });
  expect(registered.ok, await registered.clone().text()).toBe(true);
  const published = await post('/test/releases', {
    version: RELEASE,
    notes: 'پخش روانتر و رفع اشکال',
    draft: false,
    prerelease: false,
  });
  expect(published.status, 'the service must run with --test-mode').toBe(201);

  driver = await Driver.start();
  await startHost();
  expect(await invokeIn(page(), 'clear_access_token')).toEqual({ ok: true, value: null });
}, 300_000);

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  if (session) {
    await invokeIn(page(), 'clear_access_token').catch(() => undefined);
    await stopHost();
  }
  driver?.stop();
  service.stop();
  delete process.env.NORALUX_URL_OPENER;
  delete process.env.NORALUX_GATEWAY_CERTIFICATE;
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

describe('the account in the host', () => {
  it('signs in through the modal; the token is in the secret service and nowhere in the page', async () => {
    await page().navigate(`${ENTRY}profile`);
    expect(await shows('ورود یا ساخت حساب')).toBe(true);
    await clickButton('ورود یا ساخت حساب');
    expect(await shows('ورود به نورالوکس')).toBe(true);
    await typeInto('#login-email', account.email);
    await typeInto('#login-password', 'wrong-password');
    await clickButton('ورود');
    expect(await shows('ایمیل یا رمز عبور نادرست است.')).toBe(true);
    await screenshot('host-login-refused.png');
    await clearField('#login-password');
    await typeInto('#login-password', account.password);
    await clickButton('ورود');
    expect(await shows('حساب کاربری')).toBe(true);
    expect(await shows(account.email)).toBe(true);

    const stored = await invokeIn(page(), 'get_access_token');
    const token = typeof stored.value === 'string' ? stored.value : '';
    expect(token).not.toBe('');
    expect(secretItems()).toHaveLength(1);
    const pageStorage = await page().execute<string>(
      `const all = [];
       for (const store of [localStorage, sessionStorage])
         for (let i = 0; i < store.length; i += 1) all.push(store.getItem(store.key(i)));
       return all.join('\\n') + document.cookie;`,
    );
    expect(pageStorage).not.toContain(token);
    const roots = ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME']
      .map((name) => process.env[name])
      .filter((root): root is string => Boolean(root))
      .map((root) => join(root, 'com.larklabs.noralux.desktop'));
    expect(filesHolding(token, roots)).toEqual([]);
  });

  it('buys a subscription in the host pop-up over the local HTTPS gateway', async () => {
    expect(await shows('اشتراک فعال ندارید')).toBe(true);
    await clickLabel('خرید یا تمدید اشتراک');
    expect(await shows('پرداخت و فعالسازی اشتراک')).toBe(true);
    const main = await page().windowHandle();
    await clickLabel('پرداخت اشتراک');
    const handles = await waitFor(
      () => page().windowHandles(),
      (list) => list.length === 2,
      { tries: 100 },
    );
    const popup = handles.find((handle) => handle !== main) as string;
    await page().switchTo(popup);
    // The gateway's page loads: its certificate is trusted for the loopback gateway.
    expect(
      await waitFor(
        () =>
          page()
            .title()
            .catch(() => ''),
        (title) => title === 'درگاه پرداخت نورالوکس',
        { tries: 200 },
      ),
    ).toBe('درگاه پرداخت نورالوکس');
    const inside = await page().execute<{ url: string; size: [number, number]; ipc: string }>(
      `return { url: location.href, size: [innerWidth, innerHeight],
                ipc: typeof window.__NORALUX_IPC__ };`,
    );
    expect(inside.url).toMatch(/^https:\/\/127\.0\.0\.1:\d+\/pay\//);
    expect(inside.size).toEqual([500, 650]);
    expect(inside.ipc).toBe('undefined');
    // The gateway page cannot take over the main window.
    await page().execute(
      `try { window.opener.location = location.href; } catch (e) {} return null;`,
    );
    await page().execute(`document.querySelector('button.pay').click(); return null;`);
    expect(
      await waitFor(
        () =>
          page()
            .execute<string>('return document.body.innerText')
            .catch(() => ''),
        (body) => body.includes('پرداخت با موفقیت انجام شد'),
        { tries: 100 },
      ),
    ).toContain('پرداخت با موفقیت انجام شد');
    await page().execute(`setTimeout(() => window.close(), 0); return null;`);
    await page().switchTo(main);
    expect(
      await waitFor(
        () => page().windowHandles(),
        (list) => list.length === 1,
      ),
    ).toEqual([main]);
    // The app looks at the window once a second, then shows the result.
    expect(
      await waitFor(
        () => page().url(),
        (url) => url.includes('/subscription/result?payment='),
      ),
    ).toMatch(/^noralux:\/\/localhost\/subscription\/result\?payment=/);
    expect(await shows('اشتراک شما فعال شد')).toBe(true);
    await screenshot('host-result-paid.png');
    await clickLabel('بازگشت به حساب کاربری');
    expect(await shows('روز باقیمانده')).toBe(true);
    expect(await shows('تمدید اشتراک')).toBe(true);
  });

  it('shows the newer release, hands its installer to the opener, and "later" hides it', async () => {
    expect(await shows(`نسخهٔ جدید ${RELEASE} آماده است`)).toBe(true);
    await screenshot('host-update-strip.png');
    await clickButton('دانلود نسخهٔ جدید');
    expect(
      await waitFor(
        () => Promise.resolve(existsSync(openerRecord) ? readFileSync(openerRecord, 'utf8') : ''),
        (record) => record !== '',
      ),
    ).toBe(`1\n${installer}\n`);
    await clickButton('بعداً');
    expect(await hides(`نسخهٔ جدید ${RELEASE} آماده است`)).toBe(true);
    expect(await text()).toContain('بررسی بهروزرسانی');
  });

  it('plays a film on its watch route, where the strip is not drawn', async () => {
    await page().navigate(`${ENTRY}watch/${FILM}`);
    const moving = await waitFor(
      () =>
        page().execute<{ time: number; error: number | null } | null>(
          `const video = document.querySelector('video');
           return video ? { time: video.currentTime, error: video.error && video.error.code } : null;`,
        ),
      (state) => state !== null && (state.error !== null || state.time > 1),
      { tries: 600 },
    );
    expect(moving?.error ?? null).toBeNull();
    expect(moving?.time).toBeGreaterThan(1);
    expect(await text()).not.toContain('بررسی بهروزرسانی');
  });

  it('signs out from the profile, and the next start is a guest', async () => {
    await page().navigate(`${ENTRY}profile`);
    expect(await shows('خروج از حساب')).toBe(true);
    await clickButton('خروج از حساب');
    expect(await shows('ورود یا ساخت حساب')).toBe(true);
    expect(await invokeIn(page(), 'get_access_token')).toEqual({ ok: true, value: null });
    await stopHost();
    await startHost();
    await page().navigate(`${ENTRY}profile`);
    expect(await shows('ورود یا ساخت حساب')).toBe(true);
  });
});

// Downloads in the real host under WebKitWebDriver (inside tools/desktop-session),
// walked as a user would: a subscriber downloads a film from the title page's sheet,
// pauses and resumes it; the host is killed mid-transfer and started again, the entry
// is resumed from the bytes on disk and completes; the file equals the service's byte
// for byte and plays from the offline route; delete asks through the in-page dialog.
// A vip without a subscription is refused in the dialog. Transfers are slowed down
// (NORALUX_DOWNLOAD_MAX_BYTES_PER_SECOND) so that they can be caught running.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ENTRY_URL, invokeIn, localService, openHost, waitFor } from './harness';
import { SERVICE_API, pageActions, putOffUpdateStrip } from './walk-support';
import { coreCaller, watchActions } from './watch-support';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const SHOTS = join(process.env.NORALUX_SCREENSHOT_DIR ?? 'build/screenshots', 'downloads');
const FILM = 'the-last-orchard';
const SUBSCRIBER = ['subscriber@noralux.local', 'noralux-subscriber'];
const VIP = ['vip@noralux.local', 'noralux-vip'];
const CHOICE_720 = 'button[aria-label^="دانلود 720p · زبان اصلی"]';
const FOLDER = join(homedir(), 'Documents', 'Noralux');
const RELAY_ADDRESS = /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}$/;

/**
 * The host's transfers are slowed so that a whole download of `size` bytes takes
 * about 45 s, whatever size the service's media have: long enough to pause, resume
 * and kill it while it runs.
 */
function slowTransfersFor(size: number): void {
  process.env.NORALUX_DOWNLOAD_MAX_BYTES_PER_SECOND = String(
    Math.max(64_000, Math.ceil(size / 45)),
  );
}

let driver: Driver;
let session: Session;
let core: Awaited<ReturnType<typeof coreCaller>>;
let shoot: () => Promise<Buffer>;
let actions: ReturnType<typeof watchActions>;
let page: ReturnType<typeof pageActions>;
let filmFile = { id: '', url: '', size: 0 };
const service = localService(SERVICE_BIN, SERVICE_API);

const script = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);

async function start(): Promise<void> {
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN);
  await session.setWindowRect({ width: 1280, height: 800 });
  page = pageActions(driver, session);
  shoot = page.screenshot;
  actions = watchActions(driver, session);
}

async function open(path: string): Promise<void> {
  await session.navigate(ENTRY_URL + path);
  await waitFor(
    () => script<string>('return document.readyState'),
    (state) => state === 'complete',
  );
  await putOffUpdateStrip(session);
}

async function screenshot(name: string): Promise<void> {
  // Lets a screen that just arrived finish its entrance before it is pictured.
  await new Promise((resolve) => setTimeout(resolve, 800));
  writeFileSync(join(SHOTS, `${name}.png`), await shoot());
}

interface CardState {
  status: string;
  line: string;
  buttons: string[];
}

const card = () =>
  script<CardState | null>(
    `const card = document.querySelector('[data-download-id]');
     if (!card) return null;
     return { status: card.dataset.status, line: card.querySelector('[data-role="status"]').textContent,
              buttons: Array.from(card.querySelectorAll('button')).map((b) => b.getAttribute('aria-label')) };`,
  );

const waitForCard = (accept: (state: CardState | null) => boolean, tries = 300) =>
  waitFor(card, accept, { tries });

const present = (css: string) =>
  script<boolean>('return document.querySelector(arguments[0]) !== null', css);

const dialogText = () =>
  script<string | null>(
    `const d = document.querySelector('[role="alertdialog"]'); return d ? d.textContent : null;`,
  );

/** The offline route's video once it has played past its first second or failed. */
const offlinePlaying = () =>
  waitFor(
    () =>
      script<{ src: string; time: number; error: number | null } | null>(
        `const v = document.querySelector('video[data-offline-id]');
         return v ? { src: v.getAttribute('src'), time: v.currentTime, error: v.error ? v.error.code : null } : null;`,
      ),
    (state) => (state?.time ?? 0) > 1 || (state?.error ?? null) !== null,
    { tries: 300 },
  );

function sha256(bytes: Buffer): string {
  return createHash('sha256').update(bytes).digest('hex');
}

/** The host's own process (the driver's child), for a kill without warning. */
function hostPid(): number {
  const rows = execFileSync('ps', ['-A', '-o', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/));
  const row = rows.find(
    ([, ppid, comm]) => Number(ppid) === driver.pid && comm?.startsWith('noralux'),
  );
  if (!row) throw new Error('the host process was not found');
  return Number(row[0]);
}

beforeAll(async () => {
  await service.ensure();
  mkdirSync(SHOTS, { recursive: true });
  const title = await fetch(`${SERVICE_API}/movies/${FILM}`);
  const data = (await title.json()) as {
    data: {
      downloads: {
        audio_type: string;
        qualities: {
          quality: string;
          titles: { files: { id: string; download_url: string; size_bytes: number }[] }[];
        }[];
      }[];
    };
  };
  const file = data.data.downloads
    .find((variant) => variant.audio_type === 'original')
    ?.qualities.find((group) => group.quality === '720p')?.titles[0]?.files[0];
  if (!file) throw new Error('the film has no original 720p file');
  filmFile = { id: file.id, url: file.download_url, size: file.size_bytes };
  slowTransfersFor(filmFile.size);
  core = await coreCaller();
  await start();
  expect(await invokeIn(session, 'clear_access_token')).toEqual({ ok: true, value: null });
  await script('localStorage.clear()');
}, 300_000);

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  if (session) await invokeIn(session, 'clear_access_token').catch(() => undefined);
  await session?.close().catch(() => undefined);
  driver?.stop();
  service.stop();
});

describe('downloads in the real host', () => {
  it('shows the empty state before anything is downloaded', async () => {
    await open('downloads');
    // The tab's own heading, on screen (not a hidden tab's).
    const shown = `const h = Array.from(document.querySelectorAll('h2'))
      .find((e) => e.textContent === 'هنوز چیزی دانلود نکردهاید');
      return !!h && h.getBoundingClientRect().width > 0 && h.checkVisibility();`;
    expect(await waitFor(() => script<boolean>(shown), Boolean)).toBe(true);
    await screenshot('empty');
  });

  it('a vip without a subscription is refused in the dialog, and nothing is added', async () => {
    expect(await core(session, 'login', ...VIP)).toMatchObject({ ok: true });
    await open(`title/${FILM}`);
    await page.click('button[aria-label="دانلود فیلم"]');
    await page.click(CHOICE_720);
    const text = await waitFor(dialogText, (value) => value !== null);
    expect(text).toContain('دانلود شروع نشد');
    expect(text).toContain('برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.');
    // Escape closes the dialog and leaves the sheet open.
    await script(
      `document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`,
    );
    expect(await waitFor(dialogText, (value) => value === null)).toBeNull();
    expect(await present('[role="dialog"][aria-label="انتخاب کیفیت دانلود"]')).toBe(true);
    expect(
      await script<string | null>(`return localStorage.getItem('noralux.downloads.v1')`),
    ).toBeNull();
    expect(await core(session, 'logout')).toMatchObject({ ok: true });
  });

  it('a subscriber starts the film from the sheet and sees it progress', async () => {
    expect(await core(session, 'login', ...SUBSCRIBER)).toMatchObject({ ok: true });
    await open(`title/${FILM}`);
    await page.click('button[aria-label="دانلود فیلم"]');
    await waitFor(() => present(CHOICE_720), Boolean);
    await screenshot('sheet');
    await page.click(CHOICE_720);
    expect(
      await waitFor(
        () => session.url(),
        (url) => url.endsWith('/downloads'),
      ),
    ).toBe(`${ENTRY_URL}downloads`);
    const running = await waitForCard((state) => state?.line.includes(' از ') ?? false);
    expect(running?.status).toBe('downloading');
    expect(running?.line).toMatch(/٪ · .* از .*مگابایت$/);
    await screenshot('running');
  });

  it('pauses and resumes', async () => {
    expect(await card()).toMatchObject({ status: 'downloading' });
    await page.click('button[aria-label="توقف دانلود"]');
    const paused = await waitForCard((state) => state?.status === 'paused');
    expect(paused?.line).toBe('دانلود متوقف شده');
    const partial = readdirSync(FOLDER).find((name) => name.endsWith('.mp4.part'));
    expect(partial).toBeDefined();
    await screenshot('paused');
    await page.click('button[aria-label="ادامه دانلود"]');
    expect((await waitForCard((state) => state?.status === 'downloading'))?.status).toBe(
      'downloading',
    );
  });

  it(
    'survives a killed host: the entry is interrupted, resumes from disk and completes',
    {
      timeout: 180_000,
    },
    async () => {
      // Let some more bytes land, then kill the host without warning.
      await waitForCard((state) => /^[۱-۹]/.test(state?.line ?? ''));
      const partialName = readdirSync(FOLDER).find((name) => name.endsWith('.mp4.part')) ?? '';
      process.kill(hostPid(), 'SIGKILL');
      await session.close().catch(() => undefined);
      driver.stop();
      const kept = readFileSync(join(FOLDER, partialName)).length;
      expect(kept).toBeGreaterThan(0);
      expect(kept).toBeLessThan(filmFile.size);

      // The rest may go faster; slow enough still that a restart from the first byte
      // would be seen below.
      slowTransfersFor(filmFile.size * 5);
      await start();
      await open('downloads');
      const interrupted = await waitForCard((state) => state?.status === 'error');
      expect(interrupted?.line).toBe('دانلود متوقف شده است؛ دوباره تلاش کنید.');
      await screenshot('failed');
      await page.click('button[aria-label="ادامه دانلود"]');
      // Continued from the bytes on disk: a transfer that started again would first
      // cut the partial file back to nothing.
      for (let look = 0; look < 20; look += 1) {
        const now = existsSync(join(FOLDER, partialName))
          ? statSync(join(FOLDER, partialName)).size
          : filmFile.size;
        expect(now).toBeGreaterThanOrEqual(kept);
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      const done = await waitForCard((state) => state?.status === 'completed', 900);
      expect(done?.line).toBe('آمادهٔ پخش آفلاین');
      await screenshot('completed');

      const finalName = partialName.replace(/\.part$/, '');
      expect(existsSync(join(FOLDER, partialName))).toBe(false);
      const token = (await invokeIn(session, 'get_access_token')).value as string;
      const original = Buffer.from(
        await (
          await fetch(filmFile.url, { headers: { Authorization: `Bearer ${token}` } })
        ).arrayBuffer(),
      );
      const saved = readFileSync(join(FOLDER, finalName));
      expect(saved.length).toBe(original.length);
      expect(sha256(saved)).toBe(sha256(original));
    },
  );

  it('plays the completed file from the offline route', async () => {
    // Stops the service only when this suite started it; a shared one stays up.
    service.stop();
    await page.click('button[aria-label^="پخش آفلاین"]');
    const playing = await offlinePlaying();
    expect(playing?.error ?? null).toBeNull();
    expect(playing?.src).toMatch(RELAY_ADDRESS);
    expect(playing?.time).toBeGreaterThan(1);
    await screenshot('offline-player');
  });

  it('delete asks through the dialog and removes the file', async () => {
    await service.ensure();
    await open('downloads');
    await waitForCard((state) => state?.status === 'completed');
    // A press while the screen is still settling may land before its handler is live.
    const text = await waitFor(
      async () => {
        if ((await dialogText()) === null) await page.click('button[aria-label^="حذف دانلود"]');
        return dialogText();
      },
      (value) => value !== null,
      { tries: 30, intervalMs: 300 },
    );
    expect(text).toContain('حذف دانلود');
    expect(text).toContain('فایل ذخیرهشده هم حذف شود؟');
    expect(await script<string>(`return document.activeElement.textContent`)).toBe('انصراف');
    await screenshot('delete-dialog');
    await actions.clickText('حذف', 'button', '//*[@role="alertdialog"]');
    expect(await waitForCard((state) => state === null)).toBeNull();
    expect(readdirSync(FOLDER).filter((name) => name.includes('720p'))).toEqual([]);
  });
});

describe('a Matroska download', () => {
  it('plays offline through the desktop media adapter over the relay', async () => {
    // A service started again by this suite has forgotten the earlier sign-in.
    await service.ensure();
    await core(session, 'logout');
    expect(await core(session, 'login', ...SUBSCRIBER)).toMatchObject({ ok: true });
    await open(`title/${FILM}`);
    await page.click('button[aria-label="دانلود فیلم"]');
    await page.click('button[aria-label^="دانلود 480p · زبان اصلی"]');
    const done = await waitForCard((state) => state?.status === 'completed', 900);
    expect(done?.line).toBe('آمادهٔ پخش آفلاین');
    expect(readdirSync(FOLDER).some((name) => name.endsWith('-480p-f10.mkv'))).toBe(true);
    service.stop();
    await page.click('button[aria-label^="پخش آفلاین"]');
    const playing = await offlinePlaying();
    expect(playing?.error ?? null).toBeNull();
    // The adapter's media source, fed from the relay's copy of the local file.
    expect(playing?.src).toMatch(/^blob:/);
    expect(playing?.time).toBeGreaterThan(1);
  }, 180_000);
});

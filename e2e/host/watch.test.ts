// Watching in the real host under WebKitWebDriver (inside tools/desktop-session), one
// host session walked in order as a user would: a subscriber signs in, presses "تماشا"
// on a film's title page, and its MP4 files play through the host's media relay (a
// seek, a quality change, a subtitle shifted by its offset); leaving records the
// position; an episode chip opens the next episode; the window goes fullscreen and
// back; a user without a subscription and a guest are turned away.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { cueTextAt, parseWebVtt } from '../../client/playback/subtitles/webvtt';
import { ENTRY_URL, invokeIn, localService, openHost, waitFor, type Outcome } from './harness';
import { SERVICE_API, pageActions } from './walk-support';
import {
  coreCaller,
  pictureSize,
  relayAnswer,
  videoState,
  watchActions,
  type VideoState,
} from './watch-support';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const SHOTS = process.env.NORALUX_SCREENSHOT_DIR ?? 'build/screenshots';
const ENTRY = ENTRY_URL;
// A film whose subtitled version carries a Persian subtitle with offset -1500, and a series.
const FILM = 'the-last-orchard';
const SERIES = 'the-tehran-files';
const SUBSCRIBER = ['subscriber@noralux.local', 'noralux-subscriber'];
const NO_SUBSCRIPTION = ['demo@noralux.local', 'noralux-demo'];
const PROGRESS_KEY = 'noralux.local-progress';

const QUALITY_BUTTON = 'button[aria-label="انتخاب کیفیت و نسخه صدا"]';
const PLAYER_BACK = 'div:has(> video) > button[aria-label="بازگشت"]';
const PANEL = '[role="dialog"][aria-label="تنظیمات"]';
// The relay hands out 127.0.0.1 addresses under an id of 128 random bits or more.
const RELAY_ADDRESS = /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32,}$/;

interface MediaFile {
  id: string;
  download_url: string;
  subtitles: { id: string; language: string; offset_ms: number; playback_url: string }[];
}
interface Variant {
  audio_type: string;
  qualities: { quality: string; titles: { files: MediaFile[] }[] }[];
}
interface ProgressEntry {
  slug: string;
  position: number;
  duration: number;
  season?: number;
  episode?: number;
}

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof watchActions>;
let screenshot: () => Promise<Buffer>;
let core: Awaited<ReturnType<typeof coreCaller>>;
let token = '';
let downloads: Variant[] = [];
const service = localService(SERVICE_BIN, SERVICE_API);
// Every relay address the player was given, in order.
const relayed: string[] = [];

const script = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);
const invoke = (command: string, args: unknown = {}): Promise<Outcome> =>
  invokeIn(session, command, args);

/** Navigates (a fresh start of the app in the same host) and waits for the document. */
async function open(path: string): Promise<void> {
  await session.navigate(ENTRY + path);
  await waitFor(
    () => script<string>('return document.readyState'),
    (state) => state === 'complete',
  );
}

function fileOf(audio: string, quality: string): MediaFile {
  const file = downloads
    .find((variant) => variant.audio_type === audio)
    ?.qualities.find((group) => group.quality === quality)?.titles[0]?.files[0];
  if (!file) throw new Error(`${FILM} has no ${quality} ${audio} file`);
  return file;
}

const present = (css: string) =>
  script<boolean>('return document.querySelector(arguments[0]) !== null', css);

// Each move goes somewhere else, so the page sees a move every time.
let moves = 0;
const movePointer = () => {
  moves += 1;
  return actions.pointerTo(500 + (moves % 2) * 60, 400 + (moves % 3) * 20);
};

/** A pointer move over the stage brings the hidden buttons back. */
async function showControls(): Promise<void> {
  const shown = await waitFor(
    async () => {
      await movePointer();
      return present(QUALITY_BUTTON);
    },
    Boolean,
    { tries: 50 },
  );
  expect(shown).toBe(true);
}

/** Opens the settings panel with its button, brought back by a pointer move first. */
async function openPanel(): Promise<void> {
  const opened = await waitFor(
    async () => {
      await movePointer();
      return (await actions.tryClick(QUALITY_BUTTON)) && present(PANEL);
    },
    Boolean,
    { tries: 50 },
  );
  expect(opened).toBe(true);
}

/**
 * Presses `chip` in the panel's `section`. The video element there now belongs to the
 * old selection and is marked, so the next unmarked one is the new file's.
 */
async function pressChip(section: string, chip: string): Promise<void> {
  await script(`document.querySelectorAll('video').forEach((v) => { v.dataset.old = '1'; })`);
  await actions.clickText(chip, 'button', `//*[@role="dialog"]//section[@aria-label="${section}"]`);
  expect(
    await waitFor(
      () => present(PANEL),
      (shown) => !shown,
    ),
  ).toBe(false);
}

async function choose(section: string, chip: string): Promise<void> {
  await openPanel();
  await pressChip(section, chip);
}

const freshVideo = () =>
  script<VideoState | null>(
    `const video = document.querySelector('video:not([data-old])');
     if (!video) return null;
     return { src: video.getAttribute('src') ?? '', currentTime: video.currentTime,
              paused: video.paused, readyState: video.readyState,
              size: [video.videoWidth, video.videoHeight],
              error: video.error ? video.error.code : null };`,
  );

/** Waits until the new file's element plays from a new relay address and its time moves on. */
async function playsNewFile(): Promise<VideoState> {
  const loaded = await waitFor(
    freshVideo,
    (state) => state !== null && (state.error !== null || state.readyState >= 2),
    { tries: 300 },
  );
  expect(loaded?.error ?? null).toBeNull();
  const src = loaded?.src ?? '';
  expect(src).toMatch(RELAY_ADDRESS);
  expect(relayed).not.toContain(src);
  relayed.push(src);
  const start = loaded?.currentTime ?? 0;
  const moving = await waitFor(freshVideo, (state) => (state?.currentTime ?? 0) > start + 0.5);
  expect(moving?.currentTime).toBeGreaterThan(start + 0.5);
  expect(moving?.paused).toBe(false);
  // The picture is on screen: the loading layer has gone.
  expect(
    await waitFor(
      () => present('[role="progressbar"]'),
      (shown) => !shown,
    ),
  ).toBe(false);
  return moving as VideoState;
}

const qualityLabel = () =>
  script<string | null>(
    `const button = document.querySelector(arguments[0]);
     return button ? button.textContent : null;`,
    QUALITY_BUTTON,
  );

const progressEntries = async () =>
  JSON.parse(
    (await script<string | null>('return localStorage.getItem(arguments[0])', PROGRESS_KEY)) ??
      '[]',
  ) as ProgressEntry[];

async function subtitleCues(url: string, offset: number) {
  const response = await fetch(`${url}?offset=${String(offset)}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  expect(response.ok).toBe(true);
  return parseWebVtt(await response.text());
}

beforeAll(async () => {
  await service.ensure();
  core = await coreCaller();
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN);
  await session.setWindowRect({ width: 1280, height: 800 });
  actions = watchActions(driver, session);
  screenshot = pageActions(driver, session).screenshot;
  mkdirSync(SHOTS, { recursive: true });
  expect(await invoke('clear_access_token')).toEqual({ ok: true, value: null });
  await script('localStorage.removeItem(arguments[0])', PROGRESS_KEY);
}, 300_000); // a first start of the local service makes its media: minutes when busy

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  if (session) await invoke('clear_access_token').catch(() => undefined);
  await session?.close();
  driver?.stop();
  service.stop();
});

describe('watching in the real host', () => {
  it('a subscriber presses "تماشا" on a film and its 720p MP4 plays through the relay', async () => {
    const signedIn = await core(session, 'login', ...SUBSCRIBER);
    expect(signedIn).toMatchObject({ ok: true, value: { email: SUBSCRIBER[0] } });
    const stored = await invoke('get_access_token');
    token = typeof stored.value === 'string' ? stored.value : '';
    expect(token).not.toBe('');
    const title = await fetch(`${SERVICE_API}/movies/${FILM}`, {
      headers: { Accept: 'application/json', Authorization: `Bearer ${token}` },
    });
    downloads = ((await title.json()) as { data: { downloads: Variant[] } }).data.downloads;

    await open(`title/${FILM}`);
    await actions.clickText('تماشا');
    expect(
      await waitFor(
        () => session.url(),
        (url) => url.endsWith(`/watch/${FILM}`),
      ),
    ).toBe(`${ENTRY}watch/${FILM}`);
    // The catalogue lists a Matroska file first; the MP4 of the same audio is a chip away.
    await choose('کیفیت', '720p');
    expect(await qualityLabel()).toBe('720p · زبان اصلی');
    const playing = await playsNewFile();
    expect(playing.src).not.toContain(token);
    expect(playing.size).toEqual(pictureSize(fileOf('original', '720p').download_url, token));
    // The relay answers a range of the file to anyone holding the address, and only that.
    expect(await relayAnswer(playing.src)).toBe(206);
    expect(await relayAnswer(playing.src.replace(/[0-9a-f]{8}$/, '00000000'))).toBe(404);
  });

  it('a seek to 20 s plays on from there', async () => {
    await script(`document.querySelector('video').currentTime = 20`);
    const after = await waitFor(
      () => videoState(session),
      (state) => (state?.currentTime ?? 0) > 20.5 && state?.paused === false,
    );
    expect(after?.currentTime).toBeGreaterThan(20.5);
    expect(after?.currentTime).toBeLessThan(29);
    expect(after?.paused).toBe(false);
  });

  it('the subtitled version shows its Persian subtitle moved by its offset', async () => {
    await choose('نسخه صدا', 'زیرنویسدار');
    expect(await qualityLabel()).toBe('720p · زیرنویسدار');
    const file = fileOf('subtitled', '720p');
    const persian = file.subtitles.find((subtitle) => subtitle.language === 'fa');
    expect(persian?.offset_ms).not.toBe(0);
    const playing = await playsNewFile();
    expect(playing.size).toEqual(pictureSize(file.download_url, token));
    const shifted = await subtitleCues(persian?.playback_url ?? '', persian?.offset_ms ?? 0);
    const unshifted = await subtitleCues(persian?.playback_url ?? '', 0);

    // The cue drawn is that of the last time update (every 250 ms): a sample taken
    // 0.3 s or more into a cue must show that cue.
    const inside = (time: number) =>
      shifted.some((cue) => time >= cue.start + 0.3 && time < cue.end - 0.05);
    const sample = await waitFor(
      () =>
        script<{ time: number; text: string; dir: string | null }>(
          `const cue = document.querySelector('[data-layer="cue"] p');
           return { time: document.querySelector('video').currentTime,
                    text: cue ? cue.textContent : '', dir: cue ? cue.getAttribute('dir') : null };`,
        ),
      // Where the unshifted subtitle would show another line (or none), so the offset counts.
      (seen) =>
        seen.text !== '' &&
        inside(seen.time) &&
        cueTextAt(unshifted, seen.time) !== cueTextAt(shifted, seen.time),
      { tries: 200, intervalMs: 50 },
    );
    expect(inside(sample.time)).toBe(true);
    expect(sample.text).toBe(cueTextAt(shifted, sample.time));
    expect(sample.text).not.toBe(cueTextAt(unshifted, sample.time));
    expect(sample.dir).toBe('rtl');

    // A look at it: the controls over the picture with a cue, both still there once taken.
    const onScreen = () =>
      script<boolean>(
        `return document.querySelector('[data-layer="cue"]') !== null
           && document.querySelector(arguments[0]) !== null`,
        QUALITY_BUTTON,
      );
    let picture: Buffer | null = null;
    for (let attempt = 0; attempt < 30 && picture === null; attempt += 1) {
      await movePointer();
      if (!(await onScreen())) continue;
      const taken = await screenshot();
      if (await onScreen()) picture = taken;
    }
    expect(picture).not.toBeNull();
    if (picture) writeFileSync(join(SHOTS, 'host-watch-player.png'), picture);
  });

  it('the panel switches quality and the new file plays, its subtitle still Persian', async () => {
    await openPanel();
    const pressed = await script<Record<string, string[]>>(
      `const out = {};
       for (const section of document.querySelectorAll(arguments[0] + ' section[aria-label]')) {
         out[section.getAttribute('aria-label')] = Array.from(
           section.querySelectorAll('button[aria-pressed="true"]'), (chip) => chip.textContent);
       }
       return out;`,
      PANEL,
    );
    expect(pressed).toEqual({
      کیفیت: ['720p'],
      'نسخه صدا': ['زیرنویسدار'],
      زیرنویس: ['فارسی · fa'],
    });
    writeFileSync(join(SHOTS, 'host-watch-panel.png'), await screenshot());

    await pressChip('کیفیت', '480p');
    expect(await qualityLabel()).toBe('480p · زیرنویسدار');
    const playing = await playsNewFile();
    expect(playing.size).toEqual(pictureSize(fileOf('subtitled', '480p').download_url, token));
    // The files left behind are no longer relayed.
    for (const address of relayed.slice(0, -1)) expect(await relayAnswer(address)).toBe(404);
  });

  it('leaving records the position reached and releases the relay address', async () => {
    // The file switched to in the case before has just started: let it pass a second.
    const reached =
      (
        await waitFor(
          () => videoState(session),
          (state) => (state?.currentTime ?? 0) > 1,
        )
      )?.currentTime ?? 0;
    expect(reached).toBeGreaterThan(1);
    await showControls();
    await actions.click(PLAYER_BACK);
    expect(
      await waitFor(
        () => session.url(),
        (url) => url.endsWith(`/title/${FILM}`),
      ),
    ).toBe(`${ENTRY}title/${FILM}`);
    const entries = await waitFor(progressEntries, (list) => list.length > 0);
    expect(entries).toHaveLength(1);
    const [entry] = entries;
    expect(entry).toMatchObject({ slug: FILM });
    expect(entry?.season).toBeUndefined();
    expect(entry?.position).toBeGreaterThan(reached - 0.5);
    expect(entry?.position).toBeLessThanOrEqual(entry?.duration ?? 0);
    expect(await relayAnswer(relayed.at(-1) ?? '')).toBe(404);
    // Nor did the token reach a line the host or its web view wrote.
    expect(driver.output.join('')).not.toContain(token);
  });

  it('an episode chip opens the next episode in place of this one', async () => {
    // A source the page still holds is forgotten when the page goes. (The address as
    // the app has it, under the configured origin that the host's scope admits.)
    const held = await invoke('plugin:media|register_source', {
      url: fileOf('subtitled', '480p').download_url.replace('//127.0.0.1:', '//localhost:'),
      headers: [['Authorization', `Bearer ${token}`]],
    });
    const address = (held.value as { url?: string } | undefined)?.url ?? '';
    expect(address).toMatch(RELAY_ADDRESS);
    expect(await relayAnswer(address)).toBe(206);
    await open(`watch/${SERIES}?season=1&episode=1`);
    expect(
      await waitFor(
        () => relayAnswer(address),
        (status) => status === 404,
      ),
    ).toBe(404);

    await choose('قسمت', 'فصل 1، قسمت 2');
    expect(
      await waitFor(
        () => session.url(),
        (url) => url.endsWith('episode=2'),
      ),
    ).toBe(`${ENTRY}watch/${SERIES}?season=1&episode=2`);
    await openPanel();
    const current = await script<string[]>(
      `return Array.from(document.querySelectorAll(
         arguments[0] + ' section[aria-label="قسمت"] button[aria-pressed="true"]'),
         (chip) => chip.textContent);`,
      PANEL,
    );
    expect(current).toEqual(['فصل 1، قسمت 2']);
    await actions.click('[role="dialog"] button[aria-label="بستن انتخاب کیفیت"]');
    // The episode left was recorded as any other way out.
    expect(
      (await waitFor(progressEntries, (list) => list.some((e) => e.slug === SERIES))).find(
        (e) => e.slug === SERIES,
      ),
    ).toMatchObject({ slug: SERIES, season: 1, episode: 1 });
  });

  it('the fullscreen button switches the host window to fullscreen and back', async () => {
    const fullscreen = () => invoke('plugin:window|is_fullscreen');
    expect(await fullscreen()).toEqual({ ok: true, value: false });
    await showControls();
    await actions.click('button[aria-label="نمایش تمام صفحه"]');
    expect(await waitFor(fullscreen, (outcome) => outcome.value === true)).toEqual({
      ok: true,
      value: true,
    });
    expect(
      await waitFor(
        () => script<[number, number]>('return [window.innerWidth, window.innerHeight]'),
        ([width]) => width > 1280,
      ),
    ).toEqual([1920, 1080]);
    await showControls();
    await actions.click('button[aria-label="خروج از تمام صفحه"]');
    expect(await waitFor(fullscreen, (outcome) => outcome.value === false)).toEqual({
      ok: true,
      value: false,
    });
    expect(
      await waitFor(
        () => script<[number, number]>('return [window.innerWidth, window.innerHeight]'),
        ([width]) => width === 1280,
      ),
    ).toEqual([1280, 800]);
    await showControls();
    expect(await present('button[aria-label="نمایش تمام صفحه"]')).toBe(true);

    // The video view's own fullscreen button (drawn by the web view at the video's
    // top-left corner while the pointer is over it, out of reach of element lookups)
    // ends in the same window fullscreen, the page's layers still over the picture.
    await movePointer();
    await actions.clickAt(30, 21);
    expect(await waitFor(fullscreen, (outcome) => outcome.value === true)).toEqual({
      ok: true,
      value: true,
    });
    const state = await waitFor(
      () =>
        script<{ element: string | null; size: [number, number] }>(
          `return { element: document.fullscreenElement ? document.fullscreenElement.tagName : null,
                    size: [window.innerWidth, window.innerHeight] };`,
        ),
      (seen) => seen.element === null && seen.size[0] === 1920,
    );
    expect(state).toEqual({ element: null, size: [1920, 1080] });
    await showControls();
    writeFileSync(join(SHOTS, 'host-watch-fullscreen.png'), await screenshot());
    await actions.click('button[aria-label="خروج از تمام صفحه"]');
    expect(await waitFor(fullscreen, (outcome) => outcome.value === false)).toEqual({
      ok: true,
      value: false,
    });
  });

  it('a signed-in user without a subscription is offered one, without a way back', async () => {
    expect(await core(session, 'logout')).toEqual({ ok: true, value: null });
    expect(await core(session, 'login', ...NO_SUBSCRIPTION)).toMatchObject({ ok: true });
    await open(`watch/${FILM}`);
    const view = await waitFor(
      () =>
        script<{ text: boolean; buy: boolean; back: boolean; video: boolean }>(
          `return { text: document.body.textContent.includes(arguments[0]),
                    buy: document.querySelector('button[aria-label="خرید اشتراک"]') !== null,
                    back: document.querySelector('button[aria-label="بازگشت"]') !== null,
                    video: document.querySelector('video') !== null };`,
          'برای تماشای فیلم به اشتراک فعال نیاز دارید.',
        ),
      (state) => state.text,
    );
    expect(view).toEqual({ text: true, buy: true, back: false, video: false });
  });

  it('a guest is asked to sign in', async () => {
    expect(await core(session, 'logout')).toEqual({ ok: true, value: null });
    expect(await invoke('get_access_token')).toEqual({ ok: true, value: null });
    await open(`watch/${FILM}`);
    const view = await waitFor(
      () =>
        script<{ heading: boolean; signIn: boolean; video: boolean }>(
          `const texts = (css) => Array.from(document.querySelectorAll(css), (e) => e.textContent);
           return { heading: texts('h2').includes('برای تماشا وارد شوید'),
                    signIn: texts('button').includes('ورود به حساب'),
                    video: document.querySelector('video') !== null };`,
        ),
      (state) => state.heading,
    );
    expect(view).toEqual({ heading: true, signIn: true, video: false });
  });
});

// Live television in the real host (WebKitWebDriver inside tools/desktop-session), as
// a guest uses it: the tab, a category, a channel whose stream plays for a minute
// across playlist refreshes and the loop's restart, a second stream, the hidden
// controls brought back by the pointer, and back to the list where it was left.
// This web view plays no HLS itself: the stream runs on the HLS library over Media
// Source Extensions, fetched by the page straight from the service.
import { mkdirSync, writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './webdriver';
import { localService, openHost, waitFor } from './harness';
import { SERVICE_API, pageActions, putOffUpdateStrip } from './walk-support';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const SHOTS = 'build/screenshots';
/** How long the first stream must keep playing: more than one pass of the demo loop. */
const PLAY_FOR_MS = 60_000;

interface ChannelJson {
  slug: string;
  name: string;
  streams: { id: string; quality: string | null; label: string | null }[];
}

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof pageActions>;
const service = localService(SERVICE_BIN, SERVICE_API);

async function channels(query: string): Promise<ChannelJson[]> {
  const response = await fetch(`${SERVICE_API}/live-channels?per_page=48&${query}`);
  return ((await response.json()) as { data: ChannelJson[] }).data;
}

const pageScript = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The names on the cards the grid shows, in order. */
const cardNames = () =>
  pageScript<string[]>(
    `return Array.from(document.querySelectorAll('[data-scroller="television"] a'),
       (link) => link.getAttribute('aria-label').replace(/^پخش زنده /, ''));`,
  );

const listScrollTop = () =>
  pageScript<number>(
    `return Math.round(document.querySelector('[data-scroller="television"]').scrollTop);`,
  );

interface VideoState {
  time: number;
  source: string;
  alert: string | null;
  playlists: number;
}

/** The live video's clock, its source and how often the page has read the playlist. */
const videoState = () =>
  pageScript<VideoState | null>(
    `const video = document.querySelector('video');
     if (!video) return null;
     const playlists = performance.getEntriesByType('resource')
       .filter((entry) => entry.name.endsWith('/proxy')).length;
     return { time: video.currentTime, source: video.src, playlists,
              alert: document.querySelector('[role="alert"]')?.textContent ?? null };`,
  );

const backShown = () =>
  pageScript<boolean>(`return document.querySelector('button[aria-label="بازگشت"]') !== null;`);

/** Moves the pointer over the player the way a mouse would. */
async function movePointer(x: number, y: number): Promise<void> {
  const response = await fetch(`${driver.base}/session/${session.id}/actions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', duration: 100, x, y, origin: 'viewport' }],
        },
      ],
    }),
  });
  if (!response.ok) throw new Error(`pointer move: ${response.status} ${await response.text()}`);
}

/** Waits until the video's clock has moved at least `seconds` past `from`. */
async function playsOn(from: number, seconds: number, tries = 100): Promise<VideoState | null> {
  return waitFor(videoState, (state) => state !== null && state.time >= from + seconds, {
    tries,
    intervalMs: 200,
  });
}

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  await service.ensure();
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN);
  actions = pageActions(driver, session);
  await session.setWindowRect({ width: 1280, height: 640 });
  // The update strip (the local service lists a newer release) would take a third of
  // this short window from the channel grid: put it off for this run.
  await putOffUpdateStrip(session, 300);
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  service.stop();
});

describe('live television in the host', () => {
  it('plays a channel for a minute, switches streams, and comes back to the list', async () => {
    const all = await channels('page=1');
    const sports = await channels('page=1&category=sports');
    expect(sports.length).toBeGreaterThan(0);

    // The strip was put off before this press: nothing moves the rail under the pointer.
    await actions.click('nav a[aria-label="تلویزیون"]');
    expect(
      await waitFor(
        () => pageScript<string>('return location.pathname;'),
        (path) => path === '/television',
        { tries: 20 },
      ),
    ).toBe('/television');
    // The first visit loads the tab's own script before its list.
    expect(
      await waitFor(cardNames, (names) => names.length === all.length, { tries: 300 }),
    ).toEqual(all.map((channel) => channel.name));
    await actions.click('button[aria-label="دستهبندی ورزشی"]');
    expect(await waitFor(cardNames, (names) => names.length === sports.length)).toEqual(
      sports.map((channel) => channel.name),
    );
    await actions.click('button[aria-label="دستهبندی همه"]');
    await waitFor(cardNames, (names) => names.length === all.length);

    // Scrolled to the end, a card of a channel with two streams is in view.
    await pageScript(
      `const list = document.querySelector('[data-scroller="television"]');
       list.scrollTop = list.scrollHeight;`,
    );
    const scrolled = await listScrollTop();
    expect(scrolled).toBeGreaterThan(0);
    // The logos in view arrive from the service like any image of the page.
    const logosLoaded = () =>
      pageScript<boolean>(
        `const images = Array.from(document.querySelectorAll('[data-scroller="television"] img'));
         return images.length > 0 && images.every((image) => image.complete && image.naturalWidth > 0);`,
      );
    expect(await waitFor(logosLoaded, Boolean)).toBe(true);
    writeFileSync(`${SHOTS}/host-live-list.png`, await actions.screenshot());
    // The grid draws the cards of its new place a frame or more after the scroll.
    const cardInView = () =>
      pageScript<string | null>(
        `const list = document.querySelector('[data-scroller="television"]').getBoundingClientRect();
       const wanted = new Set(arguments[0]);
       const card = Array.from(document.querySelectorAll('[data-scroller="television"] a'))
         .find((link) => {
           const box = link.getBoundingClientRect();
           return wanted.has(link.getAttribute('aria-label')) && box.top >= list.top &&
             box.bottom <= list.bottom;
         });
       return card ? card.getAttribute('aria-label') : null;`,
        all
          .filter((channel) => channel.streams.length >= 2)
          .map((channel) => `پخش زنده ${channel.name}`),
      );
    const target = await waitFor(cardInView, (label) => label !== null);
    expect(target).not.toBeNull();
    const channel = all.find((entry) => `پخش زنده ${entry.name}` === target);
    if (!channel || !target) throw new Error('no channel with two streams in view');
    await pageScript('performance.setResourceTimingBufferSize(5000);');
    // Where the list stands when the card is pressed (rows measured since the scroll
    // may have moved its end) is where going back must find it.
    const leftAt = await listScrollTop();
    await actions.click(`a[aria-label="${target}"]`);

    // The first stream plays on Media Source Extensions, read by the page itself.
    const started = await playsOn(0, 0.5, 150);
    expect(started?.alert ?? null).toBeNull();
    expect(started?.source).toMatch(/^blob:noralux:\/\/localhost\//);
    const requested = await pageScript<string[]>(
      `return performance.getEntriesByType('resource').map((entry) => entry.name)
         .filter((name) => name.includes('/live-streams/'));`,
    );
    expect(requested[0]).toContain(`/live-streams/${channel.streams[0]?.id}/proxy`);
    if (!started) throw new Error('the live video did not start');

    // A minute on: the clock kept up with the wall clock across playlist refreshes.
    const wallStart = Date.now();
    await sleep(PLAY_FOR_MS);
    const later = await videoState();
    const wall = (Date.now() - wallStart) / 1000;
    expect(later?.alert ?? null).toBeNull();
    expect(later?.source).toBe(started.source);
    expect((later?.time ?? 0) - started.time).toBeGreaterThan(wall - 6);
    expect((later?.playlists ?? 0) - started.playlists).toBeGreaterThanOrEqual(PLAY_FOR_MS / 4000);

    // The controls hid long ago; the pointer brings them back with the stream chips.
    expect(await backShown()).toBe(false);
    await movePointer(640, 300);
    expect(await waitFor(backShown, Boolean, { tries: 20 })).toBe(true);
    writeFileSync(`${SHOTS}/host-live-player.png`, await actions.screenshot());
    const second = channel.streams[1];
    const secondText = second?.quality || second?.label || 'پخش 2';
    // The player's stream chips are the only buttons marked as current or not.
    await actions.click('button[data-current="false"]');
    expect(
      await pageScript<string | null>(
        `return document.querySelector('button[data-current="true"][aria-pressed="true"]')
           ?.textContent ?? null;`,
      ),
    ).toBe(secondText);
    const switched = await waitFor(
      videoState,
      (state) => state !== null && state.source !== started.source && state.time > 0.5,
      { tries: 150, intervalMs: 200 },
    );
    expect(switched?.source).toMatch(/^blob:/);
    expect(switched?.source).not.toBe(started.source);
    const afterSwitch = await playsOn(switched?.time ?? 0, 3);
    expect(afterSwitch?.alert ?? null).toBeNull();
    expect((afterSwitch?.time ?? 0) - (switched?.time ?? 0)).toBeGreaterThanOrEqual(3);

    // Hidden again after the wait; a move brings them back; back returns to the list.
    expect(await waitFor(backShown, (shown) => !shown, { tries: 60 })).toBe(false);
    await movePointer(660, 320);
    expect(await waitFor(backShown, Boolean, { tries: 20 })).toBe(true);
    await actions.click('button[aria-label="بازگشت"]');
    await waitFor(
      () => pageScript<string>('return location.pathname;'),
      (path) => path === '/television',
    );
    expect(await pageScript<string>('return location.pathname;')).toBe('/television');
    // The list comes back where it was once it is uncovered, though its area was taller
    // while the player (over which the update strip is not drawn) covered it.
    const uncovered = await waitFor(
      () =>
        pageScript<boolean>(
          `return document.querySelector('[data-scroller="television"]').closest('[inert]') === null;`,
        ),
      Boolean,
    );
    expect(uncovered).toBe(true);
    expect(Math.abs((await listScrollTop()) - leftAt)).toBeLessThanOrEqual(2);
    const stillInView = await pageScript<boolean>(
      `const list = document.querySelector('[data-scroller="television"]').getBoundingClientRect();
       const card = document.querySelector('[data-scroller="television"] a[aria-label="' + arguments[0] + '"]');
       const box = card ? card.getBoundingClientRect() : null;
       return box !== null && box.bottom > list.top && box.top < list.bottom;`,
      target,
    );
    expect(stillInView).toBe(true);
    // The player leaves with its animation; then no video is left in the page.
    expect(
      await waitFor(
        () => pageScript<number>(`return document.querySelectorAll('video').length;`),
        (count) => count === 0,
      ),
    ).toBe(0);
  }, 180_000);
});

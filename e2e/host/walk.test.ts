// A short user walk through the real host under WebKitWebDriver (inside
// tools/desktop-session): home with the service's data, a title page and back, the
// tab bar turning into the rail as the window widens, the page hidden while the
// window is minimized. Every API call goes through the host's own HTTP transport to
// the local service.
import { mkdirSync, writeFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './webdriver';
import { localService, waitFor } from './harness';
import { SERVICE_API, pageActions } from './walk-support';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const ENTRY = 'noralux://localhost/';
const SCREENSHOT = 'build/screenshots/host-home.png';

interface TitleJson {
  slug: string;
  type: string;
  title: string;
  persian_title?: string | null;
}

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof pageActions>;
const service = localService(SERVICE_BIN, SERVICE_API);
let expected: { films: TitleJson[]; series: TitleJson[]; featured: TitleJson | undefined };

const shownName = (title: TitleJson) => title.persian_title || title.title;

async function getJson<T>(path: string): Promise<T> {
  const response = await fetch(SERVICE_API + path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return (await response.json()) as T;
}

// The home screen asks for the newest dozen of the catalogue and the slides.
async function homeData(): Promise<typeof expected> {
  const catalog = await getJson<{ data: TitleJson[] }>('/movies?sort=-published_at&per_page=12');
  const slides = await getJson<{ data: { movie: TitleJson }[] }>('/homepage-slides');
  return {
    films: catalog.data.filter((item) => item.type === 'movie'),
    series: catalog.data.filter((item) => item.type === 'series'),
    featured: slides.data[0]?.movie,
  };
}

const pageScript = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);

/** Resolves once the home screen has painted the catalogue (its own performance mark). */
async function homePainted(): Promise<boolean> {
  return waitFor(
    () =>
      pageScript<boolean>(
        // The featured block fills its kept place after the rails have painted.
        `return performance.getEntriesByName('noralux:home-painted').length > 0
           && document.querySelector('[data-scroller="home"]') !== null
           && Array.from(document.querySelectorAll('[data-scroller="home"] a'))
                .some((link) => link.textContent.includes('پیشنهاد ویژه'))`,
      ),
    Boolean,
    { tries: 300 },
  );
}

async function resizeTo(width: number, height: number): Promise<void> {
  await session.setWindowRect({ width, height });
  await waitFor(
    () => pageScript<[number, number]>('return [window.innerWidth, window.innerHeight]'),
    ([w, h]) => w === width && h === height,
  );
}

interface NavBox {
  x: number;
  y: number;
  width: number;
  height: number;
  viewport: [number, number];
}

const navBox = () =>
  pageScript<NavBox | null>(
    `const nav = document.querySelector('nav');
     if (!nav) return null;
     const box = nav.getBoundingClientRect();
     return { x: box.x, y: box.y, width: box.width, height: box.height,
              viewport: [window.innerWidth, window.innerHeight] };`,
  );

const homeScrollTop = () =>
  pageScript<number | null>(
    `const scroller = document.querySelector('[data-scroller="home"]');
     return scroller ? Math.round(scroller.scrollTop) : null;`,
  );

beforeAll(async () => {
  await service.ensure();
  expected = await homeData();
  driver = await Driver.start();
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 15_000, pageLoad: 30_000 });
  actions = pageActions(driver, session);
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  service.stop();
});

describe('user walk in the host', () => {
  it('home shows the brand, the featured title and both rails with the service data', async () => {
    await session.navigate(ENTRY);
    expect(await homePainted()).toBe(true);
    const home = await pageScript<{
      size: [number, number];
      logo: boolean;
      featured: { label: string | null; text: string } | null;
      rails: Record<string, string[]>;
      cardWidth: number | null;
    }>(
      `const rails = {};
       for (const section of document.querySelectorAll('section[aria-label]')) {
         rails[section.getAttribute('aria-label')] =
           Array.from(section.querySelectorAll('a'), (link) => link.getAttribute('href'));
       }
       const featured = Array.from(document.querySelectorAll('[data-scroller="home"] a'))
         .find((link) => link.textContent.includes('پیشنهاد ویژه'));
       const firstCard = document.querySelector('section[aria-label] a');
       return {
         size: [window.innerWidth, window.innerHeight],
         logo: document.querySelector('img[alt="لوگوی نورالوکس"]') !== null,
         featured: featured
           ? { label: featured.getAttribute('aria-label'), text: featured.textContent }
           : null,
         rails,
         cardWidth: firstCard ? Math.round(firstCard.getBoundingClientRect().width) : null,
       };`,
    );
    expect(home.size).toEqual([1280, 800]);
    expect(home.logo).toBe(true);
    expect(expected.featured).toBeDefined();
    if (expected.featured) {
      expect(home.featured?.label).toBe(`مشاهده ${shownName(expected.featured)}`);
      expect(home.featured?.text).toContain('مشاهده و پخش');
    }
    expect(expected.films.length).toBeGreaterThan(0);
    expect(expected.series.length).toBeGreaterThan(0);
    expect(home.rails).toEqual({
      'آخرین فیلمها': expected.films.map((film) => `/title/${film.slug}`),
      'آخرین سریالها': expected.series.map((series) => `/title/${series.slug}`),
    });
    expect(home.cardWidth).toBe(146);

    // The wide window has the rail on the right edge.
    const rail = await navBox();
    expect(rail).toMatchObject({ width: 248, x: 1280 - 248 });

    // The service's pictures and the own faces arrive through the host; the picture is
    // taken once they are painted (faded-in posters, the banner decoded, a fresh frame).
    const settled = await session.executeAsync<{
      posters: number;
      shown: number;
      faces: Record<string, string>;
      used: string[];
      banner: boolean;
    }>(
      `const done = arguments[0];
       const unquote = (family) => family.split(',')[0].replace(/["']/g, '').trim();
       const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
       const posters = () => Array.from(document.querySelectorAll('section[aria-label] a img'));
       const shown = () => posters().filter((img) =>
         img.complete && img.naturalWidth > 0 && getComputedStyle(img).opacity === '1').length;
       (async () => {
         const used = ['h1', '[data-scroller="home"] p'].map((css) =>
           unquote(getComputedStyle(document.querySelector(css)).fontFamily));
         await document.fonts.ready;
         const picture = document.querySelector('[data-scroller="home"] [style*="background-image"]');
         const url = picture && getComputedStyle(picture).backgroundImage.match(/url\\("?([^")]*)"?\\)/);
         let banner = false;
         if (url) {
           const image = new Image();
           image.src = url[1];
           banner = await image.decode().then(() => image.naturalWidth > 0, () => false);
         }
         for (let i = 0; i < 100 && shown() < posters().length; i += 1) await sleep(50);
         await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
         const faces = {};
         for (const font of document.fonts) faces[unquote(font.family)] = font.status;
         return { posters: posters().length, shown: shown(), faces, used, banner };
       })().then(done, (error) => done({ error: String(error) }));`,
    );
    expect(settled.posters).toBe(expected.films.length + expected.series.length);
    expect(settled.shown).toBe(settled.posters);
    expect(settled.banner).toBe(true);
    expect(settled.used).toEqual([
      expect.stringMatching(/^Vazirmatn/),
      expect.stringMatching(/^Vazirmatn/),
    ]);
    for (const face of settled.used) expect(settled.faces[face]).toBe('loaded');
    expect(Object.values(settled.faces)).not.toContain('error');
    mkdirSync('build/screenshots', { recursive: true });
    writeFileSync(SCREENSHOT, await actions.screenshot());
  });

  it('a card opens its title page and back returns home', async () => {
    const target = expected.series[0];
    expect(target).toBeDefined();
    if (!target) return;
    await actions.click(
      `section[aria-label="آخرین سریالها"] a[href=${JSON.stringify(`/title/${target.slug}`)}]`,
    );
    expect(
      await waitFor(
        () => session.url(),
        (url) => url.endsWith(`/title/${target.slug}`),
      ),
    ).toBe(`${ENTRY}title/${target.slug}`);
    const page = await waitFor(
      () =>
        pageScript<{ heading: string | null; seasons: boolean }>(
          `const heading = document.querySelector('[data-scroller="title"] h1');
           return { heading: heading ? heading.textContent : null,
                    seasons: document.body.textContent.includes('فصلها و قسمتها') };`,
        ),
      (value) => value.heading !== null && value.seasons,
    );
    expect(page).toEqual({ heading: shownName(target), seasons: true });

    await actions.click('[data-scroller="title"] button[aria-label="بازگشت"]');
    expect(
      await waitFor(
        () => session.url(),
        (url) => url === ENTRY,
      ),
    ).toBe(ENTRY);
    // The title page leaves; home is there beneath it, unchanged.
    expect(
      await waitFor(
        () =>
          pageScript<{ title: boolean; series: boolean }>(
            `return { title: document.querySelector('[data-scroller="title"]') !== null,
                      series: document.querySelector('section[aria-label="آخرین سریالها"]') !== null };`,
          ),
        (state) => !state.title,
      ),
    ).toEqual({ title: false, series: true });
  });

  it('narrowing the window turns the rail into the bottom bar and back, keeping the scroll', async () => {
    await resizeTo(1280, 800);
    expect(await homePainted()).toBe(true);
    const scrolled = await pageScript<number>(
      `const scroller = document.querySelector('[data-scroller="home"]');
       scroller.scrollTo(0, 300);
       return Math.round(scroller.scrollTop);`,
    );
    expect(scrolled).toBe(300);

    await resizeTo(900, 800);
    const bar = await waitFor(navBox, (box) => box?.height === 72);
    expect(bar).toEqual({ x: 0, y: 800 - 72, width: 900, height: 72, viewport: [900, 800] });
    expect(await homeScrollTop()).toBe(scrolled);

    await resizeTo(1280, 800);
    const rail = await waitFor(navBox, (box) => box?.width === 248);
    // The rail runs from the top of the tab shell, below the update strip when the
    // service lists a newer release, to the bottom of the window.
    const top = await pageScript<number>(
      `return document.querySelector('[data-form]').getBoundingClientRect().top;`,
    );
    expect(rail).toEqual({
      x: 1280 - 248,
      y: top,
      width: 248,
      height: 800 - top,
      viewport: [1280, 800],
    });
    expect(await homeScrollTop()).toBe(scrolled);
  });
  it('minimizing hides the page and bringing the window back shows it again', async () => {
    await pageScript(
      `window.__visibility = [];
       document.addEventListener('visibilitychange',
         () => window.__visibility.push(document.visibilityState));
       return null;`,
    );
    await actions.minimize();
    expect(
      await waitFor(
        () => pageScript<string>('return document.visibilityState'),
        (state) => state === 'hidden',
      ),
    ).toBe('hidden');
    await session.setWindowRect({ width: 1280, height: 800 });
    expect(
      await waitFor(
        () => pageScript<string>('return document.visibilityState'),
        (state) => state === 'visible',
      ),
    ).toBe('visible');
    expect(await pageScript<string[]>('return window.__visibility')).toEqual(['hidden', 'visible']);
  });
});

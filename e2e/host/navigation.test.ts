// Desktop navigation in the real host (WebKitWebDriver inside tools/desktop-session):
// a secondary click on a card opens nothing and navigates nowhere, and Escape takes a
// pushed title page back to home with the focus on the card that opened it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { localService, openHost, waitFor } from './harness';
import { SERVICE_API, pageActions } from './walk-support';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const FIRST_CARD = 'section a[href^="/title/"]';

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof pageActions>;
const service = localService(SERVICE_BIN, SERVICE_API);

async function wire(path: string, body: unknown): Promise<unknown> {
  const response = await fetch(`${driver.base}/session/${session.id}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = (await response.json()) as { value: unknown };
  if (!response.ok) throw new Error(`${path}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function pressKey(key: string): Promise<void> {
  await wire('/actions', {
    actions: [
      {
        type: 'key',
        id: 'keyboard',
        actions: [
          { type: 'keyDown', value: key },
          { type: 'keyUp', value: key },
        ],
      },
    ],
  });
}

/** A secondary press on the element, which asks the web view for its context menu. */
async function secondaryClick(css: string): Promise<void> {
  await session.execute(
    `document.querySelector('${css}').scrollIntoView({ block: 'center' }); return null;`,
  );
  const found = (await wire('/element', { using: 'css selector', value: css })) as Record<
    string,
    string
  >;
  await wire('/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin: { [ELEMENT_KEY]: found[ELEMENT_KEY] }, x: 0, y: 0 },
          { type: 'pointerDown', button: 2 },
          // The driver reports any release as a primary one (a click), which a real
          // secondary press never gives: release away from the card.
          { type: 'pointerMove', origin: 'viewport', x: 5, y: 5 },
          { type: 'pointerUp', button: 2 },
        ],
      },
    ],
  });
}

const where = () => session.execute<string>('return location.pathname');

beforeAll(async () => {
  await service.ensure();
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN);
  actions = pageActions(driver, session);
  await session.setWindowRect({ width: 1280, height: 800 });
  const cards = await waitFor(
    () => session.execute<number>(`return document.querySelectorAll('${FIRST_CARD}').length`),
    (count) => count > 0,
  );
  expect(cards).toBeGreaterThan(0);
});

afterAll(async () => {
  await session?.close().catch(() => undefined);
  driver?.stop();
  service.stop();
});

describe('desktop navigation in the host', () => {
  it('a secondary click on a card opens no window and leaves the page where it is', async () => {
    await session.execute('window.__sameDocument = true; return null;');
    await secondaryClick(FIRST_CARD);
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    expect(await session.windowHandles()).toHaveLength(1);
    expect(await where()).toBe('/');
    expect(await session.execute('return window.__sameDocument ?? false')).toBe(true);
  });

  it('Escape takes a pushed title page back home, focus on the card that opened it', async () => {
    const href = await session.execute<string>(
      `return document.querySelector('${FIRST_CARD}').getAttribute('href')`,
    );
    await actions.click(FIRST_CARD);
    expect(await waitFor(where, (path) => path === href)).toBe(href);
    await pressKey('\uE00C');
    expect(await waitFor(where, (path) => path === '/')).toBe('/');
    const focused = await waitFor(
      () => session.execute<string | null>('return document.activeElement?.getAttribute("href")'),
      (value) => value === href,
    );
    expect(focused).toBe(href);
  });
});

// Browsing in the real host (WebKitWebDriver inside tools/desktop-session): a search
// with a filter and a category's catalogue scrolled to its second page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Driver, type Session } from './webdriver';
import { localService, openHost, waitFor } from './harness';
import { SERVICE_API, pageActions } from './walk-support';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const SERVICE_BIN = process.env.NORALUX_SERVICE_BIN ?? 'build/cmake/service/noralux-service';

let driver: Driver;
let session: Session;
let actions: ReturnType<typeof pageActions>;
const service = localService(SERVICE_BIN, SERVICE_API);

const pageScript = <T>(body: string, ...args: unknown[]) => session.execute<T>(body, ...args);

/** The names on the cards a grid shows, in order. */
const cardNames = (scroller: string) =>
  pageScript<string[]>(
    `return Array.from(document.querySelectorAll('[data-scroller="${scroller}"] a'),
       (link) => link.getAttribute('aria-label').replace(/^مشاهده /, ''));`,
  );

/** Types into the focused search box as a keyboard would, then presses Enter. */
async function typeAndSubmit(text: string): Promise<void> {
  const response = await fetch(`${driver.base}/session/${session.id}/actions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [...text, '\uE007'].flatMap((key) => [
            { type: 'keyDown', value: key },
            { type: 'keyUp', value: key },
          ]),
        },
      ],
    }),
  });
  if (!response.ok) throw new Error(`keys: ${String(response.status)} ${await response.text()}`);
}

async function titles(query: string): Promise<string[]> {
  const response = await fetch(`${SERVICE_API}/movies?${query}`);
  const body = (await response.json()) as { data: { title: string }[] };
  return body.data.map((entry) => entry.title);
}

beforeAll(async () => {
  await service.ensure();
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN);
  actions = pageActions(driver, session);
  await session.setWindowRect({ width: 1280, height: 800 });
  // The side rail replaces the bottom bar at this width: click only once it stands.
  await waitFor(
    () => pageScript<number>(`return window.innerWidth;`),
    (width) => width >= 1024,
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  service.stop();
});

describe('browsing in the host', () => {
  it('searches a term, then narrows it with a filter', async () => {
    await actions.click('nav a[aria-label="جستوجو"]');
    const focused = await waitFor(
      () => pageScript<string | null>(`return document.activeElement?.getAttribute('aria-label');`),
      (label) => label === 'عبارت جستوجو',
    );
    expect(focused).toBe('عبارت جستوجو');
    await typeAndSubmit('باغ شیشه');
    const expected = await titles(
      'search=%D8%A8%D8%A7%D8%BA%20%D8%B4%DB%8C%D8%B4%D9%87&per_page=30',
    );
    expect(expected.length).toBeGreaterThan(0);
    const found = await waitFor(
      () => cardNames('search'),
      (names) => names.length === expected.length,
    );
    expect(found).toEqual(expected);

    await actions.click('button[aria-label="نمایش فیلترهای پیشرفته جستوجو"]');
    // The sheet slides up: press its chips once it stands still.
    await waitFor(
      () =>
        pageScript<boolean>(
          `const sheet = document.querySelector('[role="dialog"]');
           return sheet !== null && document.getAnimations().length === 0
             && sheet.querySelector('button[aria-label="سریال"]') !== null;`,
        ),
      (ready) => ready,
    );
    await actions.click('[role="dialog"] button[aria-label="سریال"]');
    const none = await waitFor(
      () =>
        pageScript<string | null>(
          `return document.querySelector('[data-scroller="search"] h2')?.textContent ?? null;`,
        ),
      (text) => text === 'نتیجهای پیدا نشد؛ عبارت دیگری امتحان کنید.',
    );
    expect(none).toBe('نتیجهای پیدا نشد؛ عبارت دیگری امتحان کنید.');
    await actions.click('[role="dialog"] button[aria-label="نمایش نتایج فیلترشده"]');
  });

  it('opens a category and fetches its second page near the end', async () => {
    // Forty more drama titles make sure there is a second page to reach.
    const bulk = await fetch(`${SERVICE_API}/test/catalog/bulk`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ count: 40 }),
    });
    expect(bulk.ok).toBe(true);
    await actions.click('nav a[aria-label="دستهبندیها"]');
    await actions.click('button[aria-label^="درام، "]');
    const first = await waitFor(
      () => cardNames('catalog'),
      (names) => names.length > 0,
    );
    expect(first.length).toBeGreaterThan(0);
    const pageOne = await titles('type=movie&genres[]=drama&sort=-published_at&page=1');
    const pageTwo = await titles('type=movie&genres[]=drama&sort=-published_at&page=2');
    expect(pageTwo.length).toBeGreaterThan(0);
    expect(first[0]).toBe(pageOne[0]);
    const reached = await waitFor(
      async () => {
        await pageScript(
          `const list = document.querySelector('[data-scroller="catalog"]');
           list.scrollTo(0, list.scrollHeight);`,
        );
        return cardNames('catalog');
      },
      (names) => names.includes(pageTwo[pageTwo.length - 1] ?? '-'),
    );
    expect(reached).toContain(pageTwo[pageTwo.length - 1]);
    await fetch(`${SERVICE_API}/test/reset`, { method: 'POST' });
  });
});

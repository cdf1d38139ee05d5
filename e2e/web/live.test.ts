import { expect, test } from '@playwright/test';
import type { APIRequestContext, Page, Request } from '@playwright/test';
import { API } from './service';

const SHOTS = 'build/screenshots';

interface ChannelJson {
  slug: string;
  name: string;
}

async function channelNames(request: APIRequestContext, query: string): Promise<string[]> {
  const response = await request.get(`${API}/live-channels?per_page=48&${query}`);
  return ((await response.json()) as { data: ChannelJson[] }).data.map((channel) => channel.name);
}

const scroller = (page: Page) => page.locator('[data-scroller="television"]');
const cards = (page: Page) => scroller(page).getByRole('link');
const searchBox = (page: Page) => page.getByRole('textbox', { name: 'جستوجوی شبکه تلویزیونی' });

/** The channel names the grid shows, in card order. */
const shownNames = (page: Page) =>
  cards(page).evaluateAll((links) =>
    links.map((link) => (link.getAttribute('aria-label') ?? '').replace(/^پخش زنده /, '')),
  );

/** Channel list requests as the service saw them. */
function channelRequests(page: Page): URL[] {
  const seen: URL[] = [];
  page.on('request', (request: Request) => {
    const url = new URL(request.url());
    if (url.pathname.endsWith('/live-channels')) seen.push(url);
  });
  return seen;
}

test.describe('live television', () => {
  test('the list narrows by a category chip and by one typed letter after the pause', async ({
    page,
    request,
  }) => {
    const all = await channelNames(request, 'page=1');
    const sports = await channelNames(request, 'page=1&category=sports');
    const withV = await channelNames(request, 'page=1&q=v');
    expect(sports.length).toBeGreaterThan(0);
    expect(withV.length).toBeGreaterThan(0);
    expect(withV.length).toBeLessThan(all.length);

    const requests = channelRequests(page);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/television');
    await expect(page.getByRole('heading', { name: 'تلویزیون' })).toBeVisible();
    await expect(cards(page)).toHaveCount(all.length);
    expect(await shownNames(page)).toEqual(all);
    const first = cards(page).first();
    await expect(first).toContainText('زنده');
    await expect(first).toHaveAttribute('href', /^\/tv\//);
    await expect(first.locator('img')).toHaveJSProperty('complete', true);
    await page.screenshot({ path: `${SHOTS}/live-list-1280x800.png` });

    // "All" is active; the chip row starts at the left edge, the heading sits at the right.
    const allChip = page.getByRole('button', { name: 'دستهبندی همه' });
    await expect(allChip).toHaveAttribute('aria-pressed', 'true');
    const allBox = await allChip.boundingBox();
    const headingBox = await page.getByRole('heading', { name: 'تلویزیون' }).boundingBox();
    const listBox = await scroller(page).boundingBox();
    const listLeft = listBox?.x ?? 0;
    const listRight = listLeft + (listBox?.width ?? 0);
    expect((allBox?.x ?? 999) - listLeft).toBeLessThan(40);
    expect(listRight - (headingBox?.x ?? 0) - (headingBox?.width ?? 0)).toBeLessThan(40);

    await page.getByRole('button', { name: 'دستهبندی ورزشی' }).click();
    await expect(page.getByRole('button', { name: 'دستهبندی ورزشی' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await expect(allChip).toHaveAttribute('aria-pressed', 'false');
    await expect.poll(() => shownNames(page)).toEqual(sports);
    expect(requests.at(-1)?.searchParams.get('category')).toBe('sports');
    await allChip.click();
    await expect.poll(() => shownNames(page)).toEqual(all);

    // One letter is enough; the request leaves once typing has rested for 350 ms.
    const before = requests.length;
    await searchBox(page).pressSequentially('v');
    const typedAt = Date.now();
    await expect.poll(() => requests.length).toBe(before + 1);
    const askedAfter = Date.now() - typedAt;
    expect(askedAfter).toBeGreaterThanOrEqual(300);
    expect(requests.at(-1)?.searchParams.get('q')).toBe('v');
    expect(requests.at(-1)?.searchParams.has('category')).toBe(false);
    await expect.poll(() => shownNames(page)).toEqual(withV);

    await searchBox(page).fill('qqq');
    await expect(page.getByText('شبکهای با این نام پیدا نشد.')).toBeVisible();
    await expect(page.getByRole('heading', { name: 'تلویزیون' })).toBeVisible();

    // Clearing the box lists every channel again, from page 1 without a search.
    await page.getByRole('button', { name: 'پاک کردن جستوجوی شبکه' }).click();
    await expect(searchBox(page)).toHaveValue('');
    await expect.poll(() => shownNames(page)).toEqual(all);
    await expect(page.getByRole('button', { name: 'پاک کردن جستوجوی شبکه' })).toHaveCount(0);

    await page.setViewportSize({ width: 800, height: 700 });
    await expect(page.locator('nav')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/live-list-800x700.png` });
  });

  test('the grid asks for the next page near its end; a failed page is asked again quietly', async ({
    page,
    request,
  }) => {
    test.setTimeout(60_000);
    const all = await channelNames(request, 'page=1');
    // The demo has fewer channels than a page: the service is asked for pages of 8 so
    // a narrow window holds more than its own height and the grid must page.
    const PAGE = 8;
    expect(all.length).toBeGreaterThan(PAGE);
    let failuresLeft = 3; // the first attempt and its two retries
    const pages: string[] = [];
    await page.route('**/api/v1/live-channels?*', async (route) => {
      const url = new URL(route.request().url());
      pages.push(url.searchParams.get('page') ?? '');
      if (url.searchParams.get('page') === '2' && failuresLeft > 0) {
        failuresLeft -= 1;
        await route.abort('connectionreset');
        return;
      }
      url.searchParams.set('per_page', String(PAGE));
      await route.continue({ url: url.toString() });
    });

    await page.setViewportSize({ width: 420, height: 520 });
    await page.goto('/television');
    await expect(page.getByRole('link', { name: `پخش زنده ${all[0]}` })).toBeVisible();
    expect(pages).toEqual(['1']);

    const toEnd = () =>
      scroller(page).evaluate((element) => element.scrollTo({ top: element.scrollHeight }));
    await toEnd();
    // Page 2 fails three times: the cards stay, no error shows, the footer goes.
    await expect.poll(() => failuresLeft, { timeout: 15_000 }).toBe(0);
    await expect(page.getByRole('progressbar', { name: 'در حال دریافت بیشتر…' })).toHaveCount(0, {
      timeout: 10_000,
    });
    await expect(page.getByRole('alert')).toHaveCount(0);
    await expect(page.getByRole('link', { name: `پخش زنده ${all[PAGE - 1]}` })).toBeAttached();

    // The next approach to the end asks for it again.
    await scroller(page).evaluate((element) => element.scrollBy({ top: -400 }));
    await toEnd();
    const last = page.getByRole('link', { name: `پخش زنده ${all.at(-1)}` });
    await expect(last).toBeAttached({ timeout: 10_000 });
    await toEnd();
    await expect(last).toBeVisible();
    expect(pages.filter((entry) => entry === '2').length).toBe(4);
    expect(pages.filter((entry) => entry === '3')).toEqual([]);
  });

  test('a card opens the player on the first stream without a token; Escape comes back', async ({
    page,
    request,
  }) => {
    const channel = (
      (await (await request.get(`${API}/live-channels/varzesh-plus`)).json()) as {
        data: { name: string; streams: { id: string; quality: string | null }[] };
      }
    ).data;
    expect(channel.streams.length).toBe(3);
    const streamRequests: Request[] = [];
    page.on('request', (entry) => {
      if (entry.url().includes('/live-streams/')) streamRequests.push(entry);
    });

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/television');
    await page.getByRole('link', { name: `پخش زنده ${channel.name}` }).click();
    await expect(page).toHaveURL(/\/tv\/varzesh-plus$/);
    await expect(page.getByText('● پخش زنده')).toBeVisible();
    // The player's own heading: the card beneath stays visible until the player has
    // arrived, so the name alone may be found twice.
    await expect(page.locator('p', { hasText: new RegExp(`^${channel.name}$`) })).toBeVisible();
    await expect(page.getByRole('button', { name: '720p' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await expect(page.getByRole('button', { name: 'پخش 3' })).toHaveAttribute(
      'aria-pressed',
      'false',
    );

    const video = page.locator('video');
    const time = () => video.evaluate((element: HTMLVideoElement) => element.currentTime);
    await expect.poll(time, { timeout: 20_000 }).toBeGreaterThan(1);
    await page.screenshot({ path: `${SHOTS}/live-player-web.png` });
    const first = streamRequests[0];
    expect(first?.url()).toContain(`/live-streams/${channel.streams[0]?.id}/proxy`);
    expect(streamRequests.every((entry) => entry.headers().authorization === undefined)).toBe(true);

    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(/\/television$/);
    await expect(page.getByRole('heading', { name: 'تلویزیون' })).toBeVisible();
  });

  test("a stream that cannot be played shows the view's error; another chip still plays", async ({
    page,
  }) => {
    await page.route('**/live-streams/varzesh-plus-1/proxy', (route) =>
      route.fulfill({ status: 404, body: 'gone' }),
    );
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/television');
    await page.getByRole('link', { name: 'پخش زنده ورزش پلاس' }).click();
    await expect(page.getByRole('alert')).toHaveText('پخش این شبکه ممکن نشد.', { timeout: 30_000 });
    await page.getByRole('button', { name: '360p' }).click();
    await expect(page.getByRole('alert')).toHaveCount(0);
    const video = page.locator('video');
    await expect
      .poll(() => video.evaluate((element: HTMLVideoElement) => element.currentTime), {
        timeout: 20_000,
      })
      .toBeGreaterThan(1);
    await expect(page.getByRole('button', { name: '360p' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
  });
});

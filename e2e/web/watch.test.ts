import { expect, test } from '@playwright/test';
import type { APIRequestContext, Page } from '@playwright/test';
import { parseWebVtt } from '../../client/playback/subtitles/webvtt';
import { installHostDouble } from './hostDouble';
import { startRelayDouble } from './relayDouble';
import type { RelayDouble } from './relayDouble';
import { API } from './service';

// The second demo film: its subtitled 720p MP4 carries a Persian subtitle with offset -1500.
const FILM = 'the-last-orchard';
const SERIES = 'the-tehran-files';
const SUBSCRIBER = { email: 'subscriber@noralux.local', password: 'noralux-subscriber' };
const NO_SUBSCRIPTION = { email: 'demo@noralux.local', password: 'noralux-demo' };

async function tokenFor(request: APIRequestContext, account: typeof SUBSCRIBER) {
  const response = await request.post(`${API}/auth/token`, {
    data: { ...account, device_name: 'Noralux Desktop - test' },
  });
  return ((await response.json()) as { data: { access_token: string } }).data.access_token;
}

const video = (page: Page) => page.locator('video');
const qualityButton = (page: Page) => page.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' });

/** A pointer move over the screen brings the hidden controls back. */
async function showControls(page: Page) {
  await page.mouse.move(600 + Math.random() * 40, 500);
  await expect(qualityButton(page)).toBeVisible();
}

async function choose(page: Page, section: string, chip: string) {
  await showControls(page);
  await qualityButton(page).click();
  const panel = page.getByRole('dialog', { name: 'تنظیمات' });
  await panel.getByRole('region', { name: section }).getByRole('button', { name: chip }).click();
  await expect(panel).toHaveCount(0);
}

const currentTime = (page: Page) => video(page).evaluate((v: HTMLVideoElement) => v.currentTime);

/** Waits until the element plays a new relay address and its time moves on. */
async function playsFromRelay(page: Page, relay: RelayDouble, before: number) {
  await expect.poll(() => relay.addresses.length).toBeGreaterThan(before);
  const address = relay.addresses.at(-1) ?? '';
  await expect(video(page)).toHaveAttribute('src', address);
  await expect(page.getByRole('progressbar')).toHaveCount(0, { timeout: 15_000 });
  const start = await currentTime(page);
  await expect.poll(() => currentTime(page), { timeout: 10_000 }).toBeGreaterThan(start + 0.5);
}

let relay: RelayDouble;
test.beforeEach(async () => {
  relay = await startRelayDouble();
});
test.afterEach(async () => {
  await relay.close();
});

test.describe('watching', () => {
  test('a subscriber plays the Matroska film from a media source, then its MP4 through the relay, seeks and sees its subtitle', async ({
    page,
    request,
  }) => {
    test.setTimeout(90_000);
    const token = await tokenFor(request, SUBSCRIBER);
    await relay.attach(page);
    await installHostDouble(page, { token });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`/title/${FILM}`);
    await page.getByRole('button', { name: 'تماشا' }).click();
    await expect(page).toHaveURL(new RegExp(`/watch/${FILM}$`));

    // The first choice is a Matroska file: the desktop media adapter reads it through
    // the host's transport and plays it from a media source, not through the relay.
    await expect(video(page)).toHaveAttribute('src', /^blob:/, { timeout: 30_000 });
    await expect(page.getByRole('progressbar')).toHaveCount(0, { timeout: 30_000 });
    const matroskaStart = await currentTime(page);
    await expect
      .poll(() => currentTime(page), { timeout: 15_000 })
      .toBeGreaterThan(matroskaStart + 0.5);
    expect(relay.addresses).toHaveLength(0);

    // The MP4 of the same audio plays through the relay.
    await choose(page, 'کیفیت', '720p');
    await playsFromRelay(page, relay, 0);
    const src = (await video(page).getAttribute('src')) ?? '';
    expect(src).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}$/);
    expect(src).not.toContain(token);
    expect(
      await video(page).evaluate((v: HTMLVideoElement) => [v.videoWidth, v.videoHeight]),
    ).toEqual([1280, 720]);

    // L seeks ten seconds on; a seek to 20 s plays on from there.
    const beforeKey = await currentTime(page);
    await page.keyboard.press('l');
    await expect.poll(() => currentTime(page)).toBeGreaterThan(beforeKey + 9);
    await video(page).evaluate((v: HTMLVideoElement) => {
      v.currentTime = 20;
    });
    await expect.poll(() => currentTime(page), { timeout: 10_000 }).toBeGreaterThan(20.5);
    expect(await currentTime(page)).toBeLessThan(29);

    // The subtitled version: its default Persian subtitle, shifted by the service.
    const subtitle = await request.get(`${API}/playback/subtitles/s5?offset=-1500`, {
      headers: { Authorization: `Bearer ${token}` },
    });
    const cues = parseWebVtt(await subtitle.text());
    expect(cues.length).toBeGreaterThan(3);
    await choose(page, 'نسخه صدا', 'زیرنویسدار');
    await playsFromRelay(page, relay, 1);
    const cue = page.locator('[data-layer="cue"]');
    await expect(cue).toBeVisible({ timeout: 10_000 });
    // With the offset the second cue runs from 2.0 s to 4.5 s; unshifted, the first
    // one would still show at 2.3 s. The cue drawn is that of the last time update.
    const shown = () =>
      page.evaluate(() => ({
        time: document.querySelector('video')?.currentTime ?? -1,
        text: document.querySelector('[data-layer="cue"]')?.textContent ?? '',
      }));
    await expect.poll(async () => (await shown()).time, { timeout: 10_000 }).toBeGreaterThan(2.5);
    const seen = await shown();
    expect(seen.time).toBeLessThan(4.2);
    expect(cues[1]?.start).toBe(2);
    expect(seen.text).toBe(cues[1]?.text);

    // Leaving saves how far playback got and releases every relay source.
    const reached = await currentTime(page);
    await showControls(page);
    await page.getByRole('button', { name: 'بازگشت', exact: true }).click();
    await expect(page).toHaveURL(new RegExp(`/title/${FILM}$`));
    // The screen saves as it goes, which is once its leaving animation has ended.
    const savedEntry = async () => {
      const saved = await page.evaluate(() => localStorage.getItem('noralux.local-progress'));
      return (JSON.parse(saved ?? '[]') as { slug: string; position: number }[])[0];
    };
    await expect.poll(async () => (await savedEntry())?.slug).toBe(FILM);
    const entry = await savedEntry();
    expect(entry?.position).toBeGreaterThan(reached - 1);
    await expect.poll(() => relay.released.length).toBe(relay.addresses.length);
  });

  test('the window fullscreen button and Escape switch the host window', async ({
    page,
    request,
  }) => {
    await relay.attach(page);
    await installHostDouble(page, { token: await tokenFor(request, SUBSCRIBER) });
    await page.goto(`/watch/${FILM}`);
    await showControls(page);
    await page.getByRole('button', { name: 'نمایش تمام صفحه' }).click();
    await expect(page.getByRole('button', { name: 'خروج از تمام صفحه' })).toBeVisible();
    await page.keyboard.press('Escape');
    await showControls(page);
    await expect(page.getByRole('button', { name: 'نمایش تمام صفحه' })).toBeVisible();
  });

  test('an episode chip opens that episode in place of this one', async ({ page, request }) => {
    await relay.attach(page);
    await installHostDouble(page, { token: await tokenFor(request, SUBSCRIBER) });
    await page.goto(`/watch/${SERIES}?season=1&episode=1`);
    await choose(page, 'قسمت', 'فصل 1، قسمت 2');
    await expect(page).toHaveURL(new RegExp(`/watch/${SERIES}\\?season=1&episode=2$`));
    await showControls(page);
    await qualityButton(page).click();
    await expect(
      page.getByRole('region', { name: 'قسمت' }).getByRole('button', { name: 'فصل 1، قسمت 2' }),
    ).toHaveAttribute('aria-pressed', 'true');
  });

  test('a signed-in user without a subscription is offered one, without a way back', async ({
    page,
    request,
  }) => {
    await installHostDouble(page, { token: await tokenFor(request, NO_SUBSCRIPTION) });
    await page.goto(`/watch/${FILM}`);
    await expect(page.getByText('برای تماشای فیلم به اشتراک فعال نیاز دارید.')).toBeVisible();
    await expect(page.getByRole('button', { name: 'بازگشت' })).toHaveCount(0);
    await page.getByRole('button', { name: 'خرید اشتراک' }).click();
    await expect(page).toHaveURL(/\/subscription$/);
  });

  test('a guest is asked to sign in', async ({ page }) => {
    await page.goto(`/watch/${FILM}`);
    await expect(page.getByRole('heading', { name: 'برای تماشا وارد شوید' })).toBeVisible();
    await page.getByRole('button', { name: 'ورود به حساب' }).click();
    await expect(page).toHaveURL(/\/login$/);
  });
});

// Desktop habits of the navigation: transitions over a visible screen, wheel on the
// rails, keyboard focus across pushes, Escape for back, no needless redraws.
import { expect, test } from '@playwright/test';
import type { Page } from '@playwright/test';

const filmsRail = (page: Page) => page.getByRole('region', { name: 'آخرین فیلمها' });
const railScroller = (page: Page) =>
  filmsRail(page)
    .locator('div')
    .filter({ has: page.getByRole('link') })
    .first();

async function openHome(page: Page, width = 1280) {
  await page.setViewportSize({ width, height: 800 });
  await page.goto('/');
  await expect(filmsRail(page).getByRole('link').first()).toBeVisible();
}

test.describe('desktop navigation', () => {
  test('the screen beneath stays visible until a pushed screen has arrived', async ({ page }) => {
    await openHome(page);
    const card = filmsRail(page).getByRole('link').first();
    await card.click();
    // Sampled in the frames right after the press, while the new screen slides in.
    const midway = await page.evaluate(
      () =>
        new Promise<{ running: boolean; shellVisible: boolean }>((resolve) => {
          requestAnimationFrame(() => {
            const shell = document.querySelector('nav')?.closest('[data-shown]');
            const layers = [...document.querySelectorAll('[data-shown]')];
            const top = layers.at(-1);
            const running = (top?.getAnimations() ?? []).some(
              (animation) => animation.playState === 'running',
            );
            resolve({
              running,
              shellVisible: shell ? getComputedStyle(shell).visibility === 'visible' : false,
            });
          });
        }),
    );
    expect(midway).toEqual({ running: true, shellVisible: true });
    // Once it has arrived, the tab shell beneath is hidden.
    await expect(page.locator('nav').locator('xpath=ancestor::*[@data-shown][1]')).toHaveAttribute(
      'data-shown',
      'false',
    );
  });

  test('a plain wheel moves a rail card by card and the page at its ends', async ({ page }) => {
    await openHome(page, 800);
    const scroller = railScroller(page);
    const home = page.locator('[data-scroller="home"]');
    // The rail's first card row, pointed at above the tab bar.
    const pointAtRail = async () => {
      const card = await filmsRail(page).getByRole('link').first().boundingBox();
      if (!card) throw new Error('no rail');
      await page.mouse.move(card.x - 20, card.y + 40);
    };
    await home.evaluate((element) => element.scrollTo(0, 200));
    await pointAtRail();
    await page.mouse.wheel(0, 100);
    // Towards later cards (leftwards) by one snap interval: 146 + 12.
    await expect
      .poll(() => scroller.evaluate((element) => Math.round(element.scrollLeft)))
      .toBe(-158);
    expect(await home.evaluate((element) => element.scrollTop)).toBe(200);
    await page.mouse.wheel(0, -100);
    await expect.poll(() => scroller.evaluate((element) => Math.round(element.scrollLeft))).toBe(0);
    // At the rail's start, wheel up belongs to the page.
    await page.mouse.wheel(0, -100);
    await expect.poll(() => home.evaluate((element) => element.scrollTop)).toBeLessThan(200);
    expect(await scroller.evaluate((element) => Math.round(element.scrollLeft))).toBe(0);
  });

  test('focus moves into a pushed screen and back to its card; Escape goes back', async ({
    page,
  }) => {
    await openHome(page);
    const card = filmsRail(page).getByRole('link').nth(1);
    const href = await card.getAttribute('href');
    await card.focus();
    await page.keyboard.press('Enter');
    await expect(page).toHaveURL(new RegExp(`${href ?? ''}$`));
    const focusInTop = () =>
      page.evaluate(() => {
        const layers = [...document.querySelectorAll('[data-shown]')];
        return layers.at(-1)?.contains(document.activeElement) ?? false;
      });
    await expect.poll(focusInTop).toBe(true);

    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(/\/$/);
    await expect(card).toBeFocused();
    // The keyboard focus ring is drawn inside the card's poster, not cut off by the rail.
    const ring = await card.evaluate(
      (element) => getComputedStyle(element.firstElementChild as Element).boxShadow,
    );
    expect(ring).toContain('inset');

    // Alt+Left goes back as well; on home, Escape does nothing.
    await page.keyboard.press('Enter');
    await expect(page).toHaveURL(new RegExp(`${href ?? ''}$`));
    await page.keyboard.press('Alt+ArrowLeft');
    await expect(page).toHaveURL(/\/$/);
    await page.keyboard.press('Escape');
    await expect(page).toHaveURL(/\/$/);
    await expect(filmsRail(page)).toBeVisible();
  });

  test('cards are not drawn again across a navigation', async ({ page }) => {
    await page.addInitScript(() => {
      (globalThis as { __noraluxDrawCounts?: Record<string, number> }).__noraluxDrawCounts = {};
    });
    await openHome(page);
    const draws = () =>
      page.evaluate(
        () =>
          (globalThis as { __noraluxDrawCounts?: Record<string, number> }).__noraluxDrawCounts
            ?.MediaCard ?? 0,
      );
    expect(await draws()).toBeGreaterThan(0);
    await page.evaluate(() => {
      const counts = (globalThis as { __noraluxDrawCounts?: Record<string, number> })
        .__noraluxDrawCounts;
      if (counts) counts.MediaCard = 0;
    });
    await filmsRail(page).getByRole('link').first().click();
    await expect(page).toHaveURL(/\/title\//);
    await page.getByRole('button', { name: 'بازگشت' }).click();
    await expect(page).toHaveURL(/\/$/);
    await page.locator('nav').getByRole('link', { name: 'جستوجو' }).click();
    await page.locator('nav').getByRole('link', { name: 'خانه' }).click();
    await expect(filmsRail(page)).toBeVisible();
    expect(await draws()).toBe(0);
  });

  test('a title not yet loaded shows what its card knew', async ({ page }) => {
    await openHome(page);
    const card = filmsRail(page).getByRole('link').first();
    const name = (await card.locator('p').first().textContent()) ?? '';
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    await page.route(/\/api\/v1\/movies\/[^/?]+$/, async (route) => {
      await held;
      await route.continue();
    });
    await card.click();
    await expect(page.getByRole('heading', { level: 1, name })).toBeVisible();
    await expect(page.getByRole('button', { name: 'علاقهمندی' })).toHaveCount(0);
    release();
    await expect(page.getByRole('button', { name: 'علاقهمندی' })).toBeVisible();
  });

  test('the rails do not move when the featured block arrives', async ({ page }) => {
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    await page.route(/\/api\/v1\/homepage-slides/, async (route) => {
      await held;
      await route.continue();
    });
    await openHome(page);
    const before = await filmsRail(page).boundingBox();
    release();
    await expect(page.getByText('پیشنهاد ویژه')).toBeVisible();
    const after = await filmsRail(page).boundingBox();
    expect(after?.y).toBe(before?.y);
  });
});

import { expect, test } from '@playwright/test';
import type { APIRequestContext, Page } from '@playwright/test';
import { installHostDouble } from './hostDouble';
import { API, isFavoriteDirectly, setFavoriteDirectly, signInToken } from './service';

interface TitleJson {
  slug: string;
  type: string;
  title: string;
  persian_title?: string | null;
}

async function homePage(request: APIRequestContext) {
  const catalog = await request.get(`${API}/movies?sort=-published_at&per_page=12`);
  const slides = await request.get(`${API}/homepage-slides`);
  const items = ((await catalog.json()) as { data: TitleJson[] }).data;
  const firstSlide = ((await slides.json()) as { data: { movie: TitleJson }[] }).data[0];
  return {
    films: items.filter((item) => item.type === 'movie'),
    series: items.filter((item) => item.type === 'series'),
    featured: firstSlide?.movie,
  };
}

const homeScroller = (page: Page) => page.locator('[data-scroller="home"]');
const tabBar = (page: Page) => page.locator('nav');

test.describe('browsing', () => {
  test('home shows the featured title and both rails in page order', async ({ page, request }) => {
    const expected = await homePage(request);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/');

    await expect(page.getByRole('img', { name: 'لوگوی نورالوکس' })).toBeVisible();
    const featured = expected.featured;
    expect(featured).toBeTruthy();
    if (featured) {
      const name = featured.persian_title || featured.title;
      const block = page
        .getByRole('link', { name: `مشاهده ${name}` })
        .filter({ hasText: 'پیشنهاد ویژه' });
      await expect(block).toBeVisible();
      await expect(block).toContainText('مشاهده و پخش');
    }
    const films = page.getByRole('region', { name: 'آخرین فیلمها' });
    const series = page.getByRole('region', { name: 'آخرین سریالها' });
    await expect(films.getByRole('link')).toHaveCount(expected.films.length);
    await expect(series.getByRole('link')).toHaveCount(expected.series.length);
    const filmLinks = await films
      .getByRole('link')
      .evaluateAll((links) => links.map((link) => link.getAttribute('href')));
    expect(filmLinks).toEqual(expected.films.map((film) => `/title/${film.slug}`));

    // The first card sits at the rail's right end; cards are 146 wide at this size.
    const firstCard = await films.getByRole('link').first().boundingBox();
    const secondCard = await films.getByRole('link').nth(1).boundingBox();
    expect(firstCard?.width).toBe(146);
    expect((firstCard?.x ?? 0) > (secondCard?.x ?? 0)).toBe(true);
  });

  test('a rail snaps card by card from its right end', async ({ page }) => {
    await page.setViewportSize({ width: 800, height: 700 });
    await page.goto('/');
    const scroller = page
      .getByRole('region', { name: 'آخرین فیلمها' })
      .locator('div')
      .filter({ has: page.getByRole('link') })
      .first();
    await expect(scroller).toBeVisible();
    expect(await scroller.evaluate((element) => element.scrollLeft)).toBe(0);
    // Scrolling towards later cards (leftwards) settles on the next snap point: 146 + 12.
    await scroller.evaluate((element) => element.scrollBy({ left: -100 }));
    await expect
      .poll(() => scroller.evaluate((element) => Math.round(element.scrollLeft)), { timeout: 3000 })
      .toBe(-158);
  });

  test('a card opens its title page; back returns home', async ({ page, request }) => {
    const { series } = await homePage(request);
    const target = series[0];
    expect(target).toBeTruthy();
    if (!target) return;
    await page.setViewportSize({ width: 800, height: 700 });
    await page.goto('/');
    await page
      .getByRole('region', { name: 'آخرین سریالها' })
      .getByRole('link', { name: `مشاهده ${target.title}` })
      .click();
    await expect(page).toHaveURL(new RegExp(`/title/${target.slug}$`));
    await expect(
      page.getByRole('heading', { name: target.persian_title || target.title }),
    ).toBeVisible();
    await expect(page.getByText('فصلها و قسمتها')).toBeVisible();
    await expect(page.getByRole('button', { name: 'تماشا' })).toHaveCount(0);
    await page.getByRole('button', { name: 'پخش قسمت 1' }).first().click();
    await expect(page).toHaveURL(new RegExp(`/watch/${target.slug}\\?season=\\d+&episode=1$`));
    // A guest sees the sign-in view there, which also has "بازگشت به صفحه قبل".
    await page.getByRole('button', { name: 'بازگشت', exact: true }).click();
    await expect(page).toHaveURL(new RegExp(`/title/${target.slug}$`));
    await page.getByRole('button', { name: 'بازگشت' }).click();
    await expect(page).toHaveURL(/\/$/);
    await expect(page.getByRole('region', { name: 'آخرین سریالها' })).toBeVisible();
  });

  test('the bar becomes a rail across 1024 and tabs keep their scroll', async ({ page }) => {
    await page.setViewportSize({ width: 1023, height: 700 });
    await page.goto('/');
    await expect(page.getByRole('region', { name: 'آخرین فیلمها' })).toBeVisible();
    await expect(tabBar(page)).toHaveCSS('height', '72px');
    const home = await tabBar(page).getByRole('link', { name: 'خانه' }).boundingBox();
    const profile = await tabBar(page).getByRole('link', { name: 'پروفایل' }).boundingBox();
    expect((home?.x ?? 1) < (profile?.x ?? 0)).toBe(true);

    await homeScroller(page).evaluate((element) => element.scrollTo(0, 400));
    await page.setViewportSize({ width: 1024, height: 700 });
    await expect(tabBar(page)).toHaveCSS('width', '248px');
    const rail = await tabBar(page).boundingBox();
    expect((rail?.x ?? 0) + (rail?.width ?? 0)).toBe(1024);
    expect(await homeScroller(page).evaluate((element) => element.scrollTop)).toBe(400);

    // Another tab and back: the home screen is the same, scrolled where it was.
    await tabBar(page).getByRole('link', { name: 'جستوجو' }).click();
    await expect(page).toHaveURL(/\/search$/);
    await page.setViewportSize({ width: 900, height: 700 });
    await tabBar(page).getByRole('link', { name: 'خانه' }).click();
    await expect(homeScroller(page)).toBeVisible();
    expect(await homeScroller(page).evaluate((element) => element.scrollTop)).toBe(400);
  });

  test('showing the page again fetches the access policy at once', async ({ page }) => {
    await page.goto('/');
    await expect(page.getByRole('region', { name: 'آخرین فیلمها' })).toBeVisible();
    let policyFetches = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/api/v1/access-policy')) policyFetches += 1;
    });
    const setVisibility = (state: 'hidden' | 'visible') =>
      page.evaluate((value) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, value });
        Object.defineProperty(document, 'hidden', {
          configurable: true,
          value: value === 'hidden',
        });
        document.dispatchEvent(new Event('visibilitychange'));
      }, state);
    await setVisibility('hidden');
    await page.waitForTimeout(500);
    const whileHidden = policyFetches;
    await setVisibility('visible');
    await expect.poll(() => policyFetches, { timeout: 3000 }).toBeGreaterThan(whileHidden);
  });
});

test.describe('favourites', () => {
  test('a signed-in user toggles a favourite and it stays after a reload', async ({
    page,
    request,
  }) => {
    const { films } = await homePage(request);
    const film = films[0];
    expect(film).toBeTruthy();
    if (!film) return;
    const token = await signInToken(request);
    await setFavoriteDirectly(request, token, film.slug, false);
    await installHostDouble(page, { token });

    await page.goto(`/title/${film.slug}`);
    const heart = page.getByRole('button', { name: 'علاقهمندی' });
    await expect(heart).toHaveAttribute('aria-pressed', 'false');
    await heart.click();
    await expect(heart).toHaveAttribute('aria-pressed', 'true');
    expect(await isFavoriteDirectly(request, token, film.slug)).toBe(true);

    await page.reload();
    await expect(page.getByRole('button', { name: 'علاقهمندی' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    await page.getByRole('button', { name: 'علاقهمندی' }).click();
    await expect(page.getByRole('button', { name: 'علاقهمندی' })).toHaveAttribute(
      'aria-pressed',
      'false',
    );
    expect(await isFavoriteDirectly(request, token, film.slug)).toBe(false);
  });

  test('a guest pressing the heart is sent to sign in', async ({ page, request }) => {
    const { films } = await homePage(request);
    const film = films[0];
    if (!film) return;
    await page.goto(`/title/${film.slug}`);
    await page.getByRole('button', { name: 'علاقهمندی' }).click();
    await expect(page).toHaveURL(/\/login$/);
  });
});

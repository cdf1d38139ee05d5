// Categories, a category's catalogue, search, a collection and a title's comments,
// walked in Chromium against the local service in test mode.
import { expect, test } from '@playwright/test';
import type { APIRequestContext, Page } from '@playwright/test';
import { installHostDouble } from './hostDouble';
import { API, signInToken } from './service';

interface TitleJson {
  id: string;
  slug: string;
  title: string;
  persian_title?: string | null;
}
interface PageJson {
  data: TitleJson[];
  meta: { pagination: { total: number } };
}

async function control(request: APIRequestContext, path: string, data: object = {}) {
  const response = await request.post(`${API}/test/${path}`, { data });
  expect(response.ok(), `${path}: ${String(response.status())}`).toBe(true);
  return (await response.json()) as { data: Record<string, unknown> };
}

const cardsIn = (page: Page, scroller: string) =>
  page.locator(`[data-scroller="${scroller}"] a[aria-label^="مشاهده "]`);

async function cardNames(page: Page, scroller: string): Promise<string[]> {
  return cardsIn(page, scroller).evaluateAll((cards) =>
    cards.map((card) => card.getAttribute('aria-label') ?? ''),
  );
}

test.describe('browsing screens', () => {
  test.beforeAll(async ({ request }) => {
    await control(request, 'reset');
  });

  test('a category opens its catalogue, which grows by a page near its end', async ({
    page,
    request,
  }) => {
    await control(request, 'catalog/bulk', { count: 120 });
    const drama = (await (
      await request.get(`${API}/movies?type=movie&genres[]=drama`)
    ).json()) as PageJson;
    const total = drama.meta.pagination.total;
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/catalog');

    await expect(page.getByRole('heading', { name: 'دستهبندیها', level: 1 })).toBeVisible();
    await expect(page.getByRole('region', { name: 'دستهبندیهای ویژه' })).toBeVisible();
    const card = page.getByRole('button', { name: `درام، ${String(total)} فیلم` });
    await expect(card).toBeVisible();
    await card.focus();
    await page.keyboard.press('Enter');

    await expect(page.getByRole('heading', { name: 'درام', level: 1 })).toBeVisible();
    await expect(page.getByText('فیلمهای این دستهبندی')).toBeVisible();
    await expect(cardsIn(page, 'catalog').first()).toBeVisible();
    // Tab walks the cards in reading order: the first at the right, the next to its left.
    const firstCard = cardsIn(page, 'catalog').first();
    const secondCard = cardsIn(page, 'catalog').nth(1);
    await firstCard.focus();
    await page.keyboard.press('Tab');
    await expect(secondCard).toBeFocused();
    const [first, next] = [await firstCard.boundingBox(), await secondCard.boundingBox()];
    expect((next?.x ?? 0) < (first?.x ?? 0)).toBe(true);
    expect(await secondCard.evaluate((card) => getComputedStyle(card).outlineStyle)).not.toBe(
      'none',
    );
    const second = page.waitForRequest((req) => /[?&]page=2(&|$)/.test(req.url()));
    const scroller = page.locator('[data-scroller="catalog"]');
    await scroller.hover();
    for (let i = 0; i < 12; i += 1) await page.mouse.wheel(0, 1500);
    await second;
    // Rows are recycled: far fewer cards are mounted than fetched.
    await expect.poll(() => cardsIn(page, 'catalog').count()).toBeLessThan(60);
    // Further pages follow as the end comes near again, up to the last title.
    const last = page.getByRole('link', { name: `مشاهده فیلم نمونه 120` });
    await expect
      .poll(
        async () => {
          await scroller.evaluate((element) => element.scrollTo(0, element.scrollHeight));
          return last.count();
        },
        { timeout: 20_000 },
      )
      .toBe(1);
    // The last page's rows may have arrived below the view: bring the end into sight.
    await scroller.evaluate((element) => element.scrollTo(0, element.scrollHeight));
    await expect(last).toBeInViewport();

    await last.focus();
    await page.keyboard.press('Enter');
    await expect(page).toHaveURL(/\/title\/bulk-0120$/);
  });

  test('search: one term, the history, two filters that change the results', async ({ page }) => {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto('/search');
    const box = page.getByRole('searchbox', { name: 'عبارت جستوجو' });
    await expect(box).toBeFocused();
    await expect(page.getByText('چه چیزی میخواهید تماشا کنید؟')).toBeVisible();

    await box.fill('باغ');
    await expect(page.getByText('برای جستوجوی سریع بیش از سه حرف وارد کنید.')).toBeVisible();
    await box.fill(' آخرین باغ ');
    await box.press('Enter');
    await expect(page.getByRole('link', { name: 'مشاهده آخرین باغ' })).toBeVisible();

    await page.getByRole('button', { name: 'پاک کردن عبارت جستوجو' }).click();
    await expect(page.getByRole('heading', { name: 'جستوجوهای اخیر' })).toBeVisible();
    await expect(page.getByRole('button', { name: 'جستوجوی دوباره آخرین باغ' })).toBeVisible();

    await page.getByRole('button', { name: 'نمایش فیلترهای پیشرفته جستوجو' }).click();
    const sheet = page.getByRole('dialog', { name: 'فیلترهای پیشرفته' });
    await sheet.getByRole('button', { name: 'سریال' }).click();
    await expect(page.getByRole('heading', { name: 'جستوجوهای اخیر' })).toHaveCount(0);
    await expect(cardsIn(page, 'search').first()).toBeVisible();
    const seriesOnly = await cardNames(page, 'search');
    await sheet.getByRole('button', { name: 'عنوان از الف تا ی' }).click();
    await expect.poll(() => cardNames(page, 'search')).not.toEqual(seriesOnly);
    await expect(page.getByTestId('filter-count')).toHaveText('۲');
    const sorted = await cardNames(page, 'search');
    expect([...sorted].sort()).toEqual([...seriesOnly].sort());

    await sheet.getByRole('textbox', { name: 'سال ساخت از' }).fill('3000');
    await expect(page.getByText('نتیجهای پیدا نشد؛ عبارت دیگری امتحان کنید.')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(sheet).toHaveCount(0);
  });

  test('a collection lists its titles and a row opens one', async ({ page, request }) => {
    const token = await signInToken(request);
    const lists = (await (
      await request.get(`${API}/collections`, { headers: { Authorization: `Bearer ${token}` } })
    ).json()) as { data: { id: string | number; name: string; items: TitleJson[] }[] };
    const list = lists.data.find((entry) => entry.items.length > 0);
    expect(list).toBeTruthy();
    if (!list) return;
    await installHostDouble(page, { token });
    await page.setViewportSize({ width: 800, height: 700 });
    await page.goto(`/collection/${String(list.id)}`);
    await expect(page.getByRole('heading', { name: list.name })).toBeVisible();
    const first = list.items[0];
    if (!first) return;
    await page.getByRole('button', { name: new RegExp(`^${first.title}`) }).click();
    await expect(page).toHaveURL(new RegExp(`/title/${first.slug}$`));
  });

  test('a comment waits for approval, then shows; a reply and a spoiler', async ({
    page,
    request,
  }) => {
    const slug = 'the-glass-garden';
    const token = await signInToken(request);
    await installHostDouble(page, { token });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(`/title/${slug}`);
    const section = page.getByRole('region', { name: 'نظر کاربران' });
    await expect(section.getByText('هنوز نظری تأیید نشده است.')).toBeVisible();

    const post = async (label: string, text: string, spoiler = false) => {
      await section.getByRole('textbox', { name: label }).last().fill(text);
      if (spoiler) await section.getByRole('switch', { name: 'شامل اسپویل است' }).first().click();
      const answer = page.waitForResponse(
        (response) => response.request().method() === 'POST' && /\/comments$/.test(response.url()),
      );
      await section
        .getByRole('button', { name: /^ارسال (نظر|پاسخ)$/ })
        .last()
        .click();
      const body = (await (await answer).json()) as { data: { id: string } };
      return body.data.id;
    };

    const first = await post('متن نظر', 'فضای فیلم را خیلی دوست داشتم.');
    await expect(section.getByRole('status')).toHaveText(
      'نظر شما ثبت شد و پس از تأیید نمایش داده میشود.',
    );
    await expect(section.getByText('هنوز نظری تأیید نشده است.')).toBeVisible();
    await control(request, `comments/${first}/approve`);
    const spoiler = await post('متن نظر', 'در پایان باغ آتش میگیرد.', true);
    await control(request, `comments/${spoiler}/approve`);
    await page.reload();

    await expect(section.getByText('فضای فیلم را خیلی دوست داشتم.')).toBeVisible();
    await expect(section.getByText('در پایان باغ آتش میگیرد.')).toHaveCount(0);
    await section.getByRole('button', { name: 'نمایش نظر حاوی اسپویل' }).click();
    await expect(section.getByText('در پایان باغ آتش میگیرد.')).toBeVisible();

    const parent = section.getByRole('article').filter({ hasText: 'فضای فیلم' });
    await parent.getByRole('button', { name: /^پاسخ به نظر / }).click();
    const reply = await post('متن پاسخ', 'با شما موافقم.');
    await expect(parent.getByRole('status')).toBeVisible();
    await control(request, `comments/${reply}/approve`);
    await page.reload();
    const refreshed = section.getByRole('article').filter({ hasText: 'فضای فیلم' }).first();
    await refreshed.getByRole('button', { name: 'نمایش پاسخها' }).click();
    await expect(refreshed.getByText('با شما موافقم.')).toBeVisible();
  });
});

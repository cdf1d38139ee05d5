// The account journeys in Chromium against the local service in test mode: a new
// account, sign-out and sign-in, and a purchase paid or abandoned in the gateway's
// own window.
import { expect, test } from '@playwright/test';
import type { Page } from '@playwright/test';
import { API } from './service';

// The gateway page answers with the local service's own certificate.
test.use({ ignoreHTTPSErrors: true, viewport: { width: 1280, height: 800 } });

const PASSWORD = 'journey-password';

async function register(page: Page): Promise<string> {
  const email = `journey-${Date.now().toString(36)}@noralux.local`;
  await page.goto('/login');
  await page.getByRole('button', { name: 'حساب ندارید؟ ثبتنام کنید' }).click();
  await page.getByLabel('نام و نام خانوادگی').fill('کاربر آزمون');
  await page.getByLabel('ایمیل').fill(email);
  await page.getByLabel('رمز عبور', { exact: true }).fill(PASSWORD);
  await page.getByLabel('تکرار رمز عبور').fill(PASSWORD);
  await page.getByRole('button', { name: 'ساخت حساب', exact: true }).click();
  // Opened directly, the modal closes to home.
  await expect(page).toHaveURL(/\/$/);
  return email;
}

async function openProfile(page: Page) {
  await page.getByRole('link', { name: 'پروفایل' }).first().click();
  await expect(page.getByRole('heading', { name: 'حساب کاربری' })).toBeVisible();
}

async function startPurchase(page: Page) {
  await openProfile(page);
  await page.getByRole('button', { name: 'خرید یا تمدید اشتراک' }).click();
  await expect(page.getByRole('heading', { name: 'خرید اشتراک' })).toBeVisible();
  const popupOpened = page.waitForEvent('popup');
  await page.getByRole('button', { name: 'پرداخت اشتراک' }).click();
  const popup = await popupOpened;
  await popup.waitForLoadState();
  expect(popup.url()).toMatch(/^https:\/\/127\.0\.0\.1:\d+\/pay\//);
  return popup;
}

test.describe('account', () => {
  test('register, sign out, then sign in with a wrong and the right password', async ({ page }) => {
    const email = await register(page);
    await openProfile(page);
    await expect(page.getByText(email)).toBeVisible();
    await page.getByRole('button', { name: 'خروج از حساب' }).click();
    await expect(page.getByRole('heading', { name: 'حساب نورالوکس' })).toBeVisible();

    await page.getByRole('button', { name: 'ورود یا ساخت حساب' }).click();
    await page.getByLabel('ایمیل').fill(email);
    await page.getByLabel('رمز عبور', { exact: true }).fill('wrong-password');
    await page.getByRole('button', { name: 'ورود', exact: true }).click();
    await expect(page.getByRole('alert')).toHaveText('ایمیل یا رمز عبور نادرست است.');
    await page.getByLabel('رمز عبور', { exact: true }).fill(PASSWORD);
    await page.getByRole('button', { name: 'ورود', exact: true }).click();
    // Back to the profile that asked, now signed in.
    await expect(page.getByRole('heading', { name: 'حساب کاربری' })).toBeVisible();
    await expect(page.getByText('اشتراک فعال ندارید')).toBeVisible();
  });

  test('pay in the gateway window: the result turns paid and the profile shows the subscription', async ({
    page,
  }) => {
    await register(page);
    const popup = await startPurchase(page);
    await popup.getByRole('button', { name: 'پرداخت' }).click();
    await expect(popup.getByText('پرداخت با موفقیت انجام شد')).toBeVisible();
    // The button closes its own window: nothing is left to wait for after the press.
    await popup
      .getByRole('button', { name: 'بستن پنجره' })
      .click({ noWaitAfter: true })
      .catch(() => undefined);
    await expect(page.getByText('اشتراک شما فعال شد')).toBeVisible({ timeout: 10_000 });
    await expect(page.getByText(/^کد پیگیری: /)).toBeVisible();
    await page.getByRole('button', { name: 'بازگشت به حساب کاربری' }).click();
    await expect(page.getByText(/روز باقیمانده$/)).toBeVisible();
    await expect(page.getByRole('button', { name: 'خرید یا تمدید اشتراک' })).toHaveText(
      'تمدید اشتراک',
    );
  });

  test('closing the gateway window leaves the payment pending until the service fails it', async ({
    page,
    request,
  }) => {
    await register(page);
    const popup = await startPurchase(page);
    await popup.close();
    await expect(page.getByText('در حال تأیید پرداخت…')).toBeVisible({ timeout: 10_000 });
    const paymentId = new URL(page.url()).searchParams.get('payment');
    expect(paymentId).toBeTruthy();
    const settled = await request.post(`${API}/test/payments/${paymentId ?? ''}/settle`, {
      data: { status: 'failed' },
    });
    expect(settled.ok()).toBe(true);
    await expect(page.getByText('پرداخت ناموفق بود')).toBeVisible({ timeout: 10_000 });
    await page.getByRole('button', { name: 'خرید مجدد اشتراک' }).click();
    // The result replaced by a fresh purchase screen, over the one it was pushed from.
    await expect(page.getByRole('heading', { name: 'خرید اشتراک' }).last()).toBeVisible();
    await expect(page.getByText('پرداخت ناموفق بود')).toHaveCount(0);
    await expect(page).toHaveURL(/\/subscription$/);
  });
});

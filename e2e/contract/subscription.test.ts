import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { login, logout, register } from '../../client/core/auth/authService';
import {
  getAccessPolicy,
  getCurrentSubscription,
  getSubscriptionPayment,
  getSubscriptionPlans,
  getSubscriptionPurchases,
  startSubscriptionPayment,
} from '../../client/core/subscription/subscriptionService';
import { checkDownloadAccess } from '../../client/core/subscription/downloadGate';
import { control, uniqueEmail, useService } from './service';

beforeAll(async () => {
  useService();
  await control('reset');
});
afterEach(async () => {
  await control('free-access', { enabled: false });
  await logout().catch(() => undefined);
});

async function newUser(): Promise<string> {
  const email = uniqueEmail('buyer');
  await register('خریدار', email, 'buyer-pass-1', 'buyer-pass-1');
  return email;
}

describe('access policy against the service', () => {
  it('follows the free-access switch, and the download gate with it', async () => {
    expect(await getAccessPolicy()).toEqual({ isFreeAccessEnabled: false });
    await expect(checkDownloadAccess(null)).rejects.toThrow(
      'برای دانلود ابتدا وارد حساب کاربری شوید.',
    );
    await control('free-access', { enabled: true });
    expect(await getAccessPolicy()).toEqual({ isFreeAccessEnabled: true });
    await expect(checkDownloadAccess(null)).resolves.toEqual({ token: null });
  });
});

describe('plans and payments against the service', () => {
  it('starts a payment and reads it settled as paid, with the subscription and purchase it gives', async () => {
    const { plans, gateways } = await getSubscriptionPlans();
    expect(plans.length).toBeGreaterThan(0);
    expect(gateways.length).toBeGreaterThan(0);
    const plan = plans.find((p) => p.isActive) ?? plans[0];
    const gateway = gateways.find((g) => g.driver === 'payping') ?? gateways[0];

    await newUser();
    expect((await getCurrentSubscription()).isActive).toBe(false);
    await expect(checkDownloadAccess('user')).rejects.toThrow(
      'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.',
    );

    const start = await startSubscriptionPayment(plan?.id ?? '', gateway?.driver ?? 'payping');
    expect(start.redirectUrl.toLowerCase().startsWith('https://')).toBe(true);
    expect(start.payment).toMatchObject({ status: 'pending', planName: plan?.name });
    expect((await getSubscriptionPayment(start.payment.id)).status).toBe('pending');

    await control(`payments/${start.payment.id}/settle`, { status: 'paid' });
    const paid = await getSubscriptionPayment(start.payment.id);
    expect(paid.status).toBe('paid');
    expect(paid.paidAt).not.toBeNull();

    const current = await getCurrentSubscription();
    expect(current.isActive).toBe(true);
    expect(current.remainingDays).toBeGreaterThan(0);
    await expect(checkDownloadAccess('user')).resolves.toMatchObject({ token: expect.any(String) });

    const purchases = await getSubscriptionPurchases();
    expect(purchases.map((p) => p.planName)).toContain(plan?.name);
  });

  it('reads a failed payment as failed and grants nothing', async () => {
    const { plans, gateways } = await getSubscriptionPlans();
    await newUser();
    const start = await startSubscriptionPayment(
      plans[0]?.id ?? '',
      gateways[0]?.driver ?? 'payping',
    );
    await control(`payments/${start.payment.id}/settle`, { status: 'failed' });
    expect((await getSubscriptionPayment(start.payment.id)).status).toBe('failed');
    expect((await getCurrentSubscription()).isActive).toBe(false);
    expect(await getSubscriptionPurchases()).toEqual([]);
  });

  it('needs a sign-in to start a payment', async () => {
    await expect(startSubscriptionPayment('1', 'payping')).rejects.toMatchObject({
      kind: 'unauthorized',
    });
  });

  it('lets an admin download without a subscription, but not a vip', async () => {
    const email = await newUser();
    await control('users/role', { email, role: 'vip' });
    await expect(checkDownloadAccess('vip')).rejects.toThrow(
      'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.',
    );
    await control('users/role', { email, role: 'admin' });
    await login(email, 'buyer-pass-1');
    await expect(checkDownloadAccess('admin')).resolves.toMatchObject({
      token: expect.any(String),
    });
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { tokenStore } from '../auth/tokenStore';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { checkDownloadAccess } from './downloadGate';
import {
  bypassesSubscription,
  canPlayCatalog,
  getAccessPolicy,
  getCurrentSubscription,
  getSubscriptionPayment,
  getSubscriptionPlans,
  getSubscriptionPurchases,
  startSubscriptionPayment,
} from './subscriptionService';

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.clear();
});
afterEach(() => vi.unstubAllGlobals());

const plan = {
  id: 'p1',
  name: 'یک ماهه',
  duration_months: 1,
  price_irr: 1_500_000,
  price_usd_cents: 499,
  is_active: true,
};
const payment = {
  id: 'pay 1',
  plan_name: 'یک ماهه',
  duration_months: 1,
  amount_irr: 1_500_000,
  amount_usd_cents: null,
  currency: 'IRR',
  status: 'pending',
};
const purchase = {
  id: 'pu1',
  plan_name: 'سه ماهه',
  duration_months: 3,
  gateway: { name: 'پی‌پینگ', driver: 'payping' },
  amount_irr: 4_000_000,
  amount_usd_cents: null,
  currency: 'IRR',
  reference_id: 'R-9',
  purchased_at: '2026-01-01T00:00:00Z',
  starts_at: '2026-01-01T00:00:00Z',
  ends_at: '2026-04-01T00:00:00Z',
};

describe('access policy and current subscription', () => {
  it.each([
    [{ is_free_access_enabled: true }, true],
    [{ is_free_access_enabled: 'true' }, false],
    [{ is_free_access_enabled: 1 }, false],
    [{}, false],
    [null, false],
  ])('%j reads free access %s', async (data, expected) => {
    web.answer({ json: envelope(data) });
    await expect(getAccessPolicy()).resolves.toEqual({ isFreeAccessEnabled: expected });
    expect(web.request(0).url).toBe(`${BASE}/access-policy`);
  });

  it.each([
    [
      { is_active: true, remaining_days: 12, starts_at: 'a', ends_at: 'b' },
      { isActive: true, remainingDays: 12, startsAt: 'a', endsAt: 'b' },
    ],
    [{ is_active: 'yes' }, { isActive: false, remainingDays: 0, startsAt: null, endsAt: null }],
    [null, { isActive: false, remainingDays: 0, startsAt: null, endsAt: null }],
  ])('current subscription %j', async (data, expected) => {
    await tokenStore.set('t');
    web.answer({ json: envelope(data) });
    await expect(getCurrentSubscription()).resolves.toEqual(expected);
    expect(web.request(0).url).toBe(`${BASE}/subscription`);
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer t']);
  });
});

describe('plans and gateways', () => {
  it('keeps plans in order, inactive ones included, and filters gateways', async () => {
    web.answer({
      json: envelope({
        plans: [plan, { ...plan, id: 'p2', is_active: false }],
        gateways: [
          { driver: 'nowpayments', name: 'رمزارز' },
          { driver: 'stripe', name: 'x' },
          { driver: 'PAYPING', name: 'x' },
          { driver: 'heleket', name: 7 },
          'payping',
          { driver: 'payping', name: 'پی‌پینگ' },
        ],
      }),
    });
    const result = await getSubscriptionPlans();
    expect(result.plans.map((p) => [p.id, p.isActive])).toEqual([
      ['p1', true],
      ['p2', false],
    ]);
    expect(result.plans[0]).toEqual({
      id: 'p1',
      name: 'یک ماهه',
      durationMonths: 1,
      priceIrr: 1_500_000,
      priceUsdCents: 499,
      isActive: true,
    });
    expect(result.gateways).toEqual([
      { driver: 'nowpayments', name: 'رمزارز' },
      { driver: 'payping', name: 'پی‌پینگ' },
    ]);
  });

  it.each([
    ['data not an object', [], 'فهرست پلنها و درگاههای پرداخت معتبر نیست.'],
    ['plans missing', { gateways: [] }, 'فهرست پلنها و درگاههای پرداخت معتبر نیست.'],
    [
      'gateways not a list',
      { plans: [], gateways: {} },
      'فهرست پلنها و درگاههای پرداخت معتبر نیست.',
    ],
    [
      'a plan with null USD price',
      { plans: [plan, { ...plan, price_usd_cents: null }], gateways: [] },
      'اطلاعات پلن اشتراک معتبر نیست.',
    ],
    [
      'a plan with a numeric id',
      { plans: [{ ...plan, id: 1 }], gateways: [] },
      'اطلاعات پلن اشتراک معتبر نیست.',
    ],
    [
      'a plan with a text price',
      { plans: [{ ...plan, price_irr: '100' }], gateways: [] },
      'اطلاعات پلن اشتراک معتبر نیست.',
    ],
    [
      'a plan with is_active 1',
      { plans: [{ ...plan, is_active: 1 }], gateways: [] },
      'اطلاعات پلن اشتراک معتبر نیست.',
    ],
    [
      'a plan that is not an object',
      { plans: ['p'], gateways: [] },
      'اطلاعات پلن اشتراک معتبر نیست.',
    ],
  ])('fails on %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(getSubscriptionPlans()).rejects.toThrow(message);
  });
});

describe('payments', () => {
  it('starts a payment with the plan, the driver and the return address', async () => {
    await tokenStore.set('t');
    web.answer({ json: envelope({ payment, redirect_url: 'HTTPS://pay.example/x' }) });
    const start = await startSubscriptionPayment('p1', 'payping');
    expect(web.request(0)).toMatchObject({ url: `${BASE}/subscription-payments`, method: 'POST' });
    expect(JSON.parse(web.request(0).body ?? '')).toEqual({
      plan_id: 'p1',
      gateway: 'payping',
      return_url: 'noralux://subscription/result',
    });
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer t']);
    expect(start.redirectUrl).toBe('HTTPS://pay.example/x');
    expect(start.payment).toEqual({
      id: 'pay 1',
      planName: 'یک ماهه',
      durationMonths: 1,
      amountIrr: 1_500_000,
      amountUsdCents: null,
      currency: 'IRR',
      status: 'pending',
      referenceId: null,
      paidAt: null,
    });
  });

  it.each([
    [
      'a plain http gateway page',
      { payment, redirect_url: 'http://pay.example/x' },
      'آدرس درگاه پرداخت معتبر نیست.',
    ],
    [
      'a script address',
      { payment, redirect_url: 'javascript:alert(1)' },
      'آدرس درگاه پرداخت معتبر نیست.',
    ],
    ['no address', { payment }, 'آدرس درگاه پرداخت معتبر نیست.'],
    ['no payment', { redirect_url: 'https://pay.example' }, 'اطلاعات پرداخت اشتراک معتبر نیست.'],
  ])('refuses %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(startSubscriptionPayment('p1', 'heleket')).rejects.toThrow(message);
  });

  it('reads one payment under its encoded id', async () => {
    web.answer({
      json: envelope({
        ...payment,
        status: 'paid',
        reference_id: 'REF',
        paid_at: '2026-02-02T00:00:00Z',
        currency: 'USD',
        amount_usd_cents: 500,
      }),
    });
    const read = await getSubscriptionPayment('pay 1/x');
    expect(web.request(0).url).toBe(`${BASE}/subscription-payments/pay%201%2Fx`);
    expect(read).toMatchObject({
      status: 'paid',
      referenceId: 'REF',
      paidAt: '2026-02-02T00:00:00Z',
      currency: 'USD',
      amountUsdCents: 500,
    });
  });

  it.each([
    ['amount_usd_cents missing', (p: Record<string, unknown>) => delete p.amount_usd_cents],
    ['an unknown currency', (p: Record<string, unknown>) => (p.currency = 'EUR')],
    ['an unknown status', (p: Record<string, unknown>) => (p.status = 'refunded')],
    ['a text amount', (p: Record<string, unknown>) => (p.amount_irr = '1000')],
    ['no plan name', (p: Record<string, unknown>) => delete p.plan_name],
  ])('payment validation fails on %s', async (_, spoil) => {
    const bad: Record<string, unknown> = { ...payment };
    spoil(bad);
    web.answer({ json: envelope(bad) });
    await expect(getSubscriptionPayment('x')).rejects.toThrow('اطلاعات پرداخت اشتراک معتبر نیست.');
  });
});

describe('purchases', () => {
  it('reads the first page of twenty', async () => {
    web.answer({ json: envelope([purchase]) });
    const list = await getSubscriptionPurchases();
    expect(web.request(0).url).toBe(`${BASE}/subscription-purchases?per_page=20`);
    expect(list).toEqual([
      {
        id: 'pu1',
        planName: 'سه ماهه',
        durationMonths: 3,
        gatewayName: 'پی‌پینگ',
        amountIrr: 4_000_000,
        amountUsdCents: null,
        currency: 'IRR',
        referenceId: 'R-9',
        purchasedAt: '2026-01-01T00:00:00Z',
        startsAt: '2026-01-01T00:00:00Z',
        endsAt: '2026-04-01T00:00:00Z',
      },
    ]);
  });

  it.each([
    ['data not a list', { items: [] }, 'فهرست سابقه خرید اشتراک معتبر نیست.'],
    [
      'a gateway without name',
      [{ ...purchase, gateway: {} }],
      'اطلاعات سابقه خرید اشتراک معتبر نیست.',
    ],
    [
      'a gateway as text',
      [{ ...purchase, gateway: 'payping' }],
      'اطلاعات سابقه خرید اشتراک معتبر نیست.',
    ],
    [
      'ends_at null',
      [purchase, { ...purchase, ends_at: null }],
      'اطلاعات سابقه خرید اشتراک معتبر نیست.',
    ],
    [
      'amount_usd_cents missing',
      [{ ...purchase, amount_usd_cents: undefined }],
      'اطلاعات سابقه خرید اشتراک معتبر نیست.',
    ],
  ])('fails on %s', async (_, data, message) => {
    web.answer({ json: envelope(data) });
    await expect(getSubscriptionPurchases()).rejects.toThrow(message);
  });
});

describe('rules', () => {
  it.each([
    ['admin', true],
    ['vip', true],
    ['VIP', false],
    ['user', false],
    [null, false],
  ])('role %s bypasses: %s', (role, expected) => {
    expect(bypassesSubscription(role)).toBe(expected);
  });

  it.each([
    // hasToken, free, role, active, expected
    [false, true, 'admin', true, false],
    [true, true, 'user', false, true],
    [true, false, 'vip', false, true],
    [true, false, 'admin', false, true],
    [true, false, 'user', true, true],
    [true, false, 'user', false, false],
    [true, false, null, false, false],
  ] as const)('canPlayCatalog(%s, %s, %s, %s) is %s', (token, free, role, active, expected) => {
    expect(canPlayCatalog(token, free, role, active)).toBe(expected);
  });
});

describe('download gate', () => {
  function answerBy(free: boolean, active: boolean) {
    web.route((url) => ({
      json: envelope(
        url.endsWith('/access-policy')
          ? { is_free_access_enabled: free }
          : { is_active: active, remaining_days: active ? 3 : 0 },
      ),
    }));
  }
  const paths = () => web.requests.map((r) => r.url.slice(BASE.length + 1));

  it.each([
    // free, token, role, active, refusal, subscription asked
    [true, null, null, false, null, false],
    [true, 'tk', 'user', false, null, false],
    [false, null, 'admin', true, 'برای دانلود ابتدا وارد حساب کاربری شوید.', false],
    [false, 'tk', 'admin', false, null, false],
    [false, 'tk', 'vip', false, 'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.', true],
    [false, 'tk', 'user', true, null, true],
  ] as const)(
    'free %s, token %s, role %s, active %s',
    async (free, token, role, active, refusal, asksSubscription) => {
      if (token) await tokenStore.set(token);
      answerBy(free, active);
      const outcome = await checkDownloadAccess(role).then(
        (access) => access,
        (e: unknown) => e,
      );
      if (refusal) {
        expect(outcome).toBeInstanceOf(Error);
        expect((outcome as Error).message).toBe(refusal);
      } else {
        expect(outcome).toEqual({ token });
      }
      expect(paths().includes('subscription')).toBe(asksSubscription);
    },
  );
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../../core/auth/authState';
import * as service from '../../core/subscription/subscriptionService';
import type { SubscriptionPayment, SubscriptionPlan } from '../../core';
import { NavigationProvider, useNavigationState } from '../../shell/navigation';
import { RouteContext } from '../../shell/routeContext';
import { openPaymentWindow, paymentWindowFeatures } from './paymentWindow';
import type { PaymentWindowHost } from './paymentWindow';
import { PurchaseScreen } from './PurchaseScreen';
import { priceText, purchaseView, resultCard, resultView } from './purchaseRules';
import { ResultScreen } from './ResultScreen';

vi.mock('../../core/subscription/subscriptionService', async (original) => ({
  ...(await original<typeof import('../../core/subscription/subscriptionService')>()),
  getAccessPolicy: vi.fn(),
  getSubscriptionPlans: vi.fn(),
  startSubscriptionPayment: vi.fn(),
  getSubscriptionPayment: vi.fn(),
}));
const getAccessPolicy = vi.mocked(service.getAccessPolicy);
const getPlans = vi.mocked(service.getSubscriptionPlans);
const startPayment = vi.mocked(service.startSubscriptionPayment);
const getPayment = vi.mocked(service.getSubscriptionPayment);

const plan = (id: string, priceIrr: number, priceUsdCents: number): SubscriptionPlan => ({
  id,
  name: `پلن ${id}`,
  durationMonths: 3,
  priceIrr,
  priceUsdCents,
  isActive: true,
});
const payment = (status: SubscriptionPayment['status'], referenceId: string | null = null) => ({
  id: 'p1',
  planName: 'سه ماهه',
  durationMonths: 3,
  amountIrr: 1_500_000,
  amountUsdCents: null,
  currency: 'IRR' as const,
  status,
  referenceId,
  paidAt: null,
});
const user = {
  id: 'u1',
  name: 'N',
  email: 'a@b.co',
  role: 'user',
  emailVerifiedAt: null,
  createdAt: null,
};

describe('purchase rules', () => {
  it.each([
    ['payping', plan('a', 1_500_000, 499), '۱۵۰٬۰۰۰ تومان'],
    ['nowpayments', plan('a', 1_500_005, 499), '۱۵۰٬۰۰۱ تومان'],
    ['heleket', plan('a', 1_500_000, 499), '۴٫۹۹ دلار'],
    ['heleket', plan('a', 1_500_000, 1000), '۱۰ دلار'],
    [undefined, plan('a', 990, 1), '۹۹ تومان'],
  ] as const)('price by %s', (driver, entry, text) => {
    expect(priceText(entry, driver)).toBe(text);
  });

  const base = {
    policyPending: false,
    policyError: false,
    freeAccess: false,
    plansPending: false,
    plansError: false,
    planCount: 1,
    gatewayCount: 1,
  };
  it.each([
    [{ policyPending: true }, 'loading'],
    [{ plansPending: true }, 'loading'],
    [{ freeAccess: true, plansPending: true }, 'free'],
    [{ policyError: true, plansError: true }, 'policy-error'],
    [{ plansError: true }, 'plans-error'],
    [{ gatewayCount: 0 }, 'empty'],
    [{ planCount: 0 }, 'empty'],
    [{}, 'content'],
  ])('purchase view of %j is %s', (input, view) => {
    expect(purchaseView({ ...base, ...input })).toBe(view);
  });

  const state = {
    ready: true,
    signedIn: true,
    paymentId: 'p1',
    paymentPending: false,
    paymentError: null,
  };
  it.each([
    [{ ready: false }, { kind: 'loading' }],
    [{ paymentPending: true }, { kind: 'loading' }],
    [{ signedIn: false, paymentPending: true }, { kind: 'sign-in' }],
    [
      { paymentId: '', paymentPending: true },
      { kind: 'error', message: 'شناسه پرداخت موجود نیست.', retry: false },
    ],
    [{ paymentError: new Error('x') }, { kind: 'error', message: 'x', retry: true }],
    [{}, { kind: 'card' }],
  ])('result view of %j', (input, view) => {
    expect(resultView({ ...state, ...input })).toEqual(view);
  });

  it('result cards by status', () => {
    expect(resultCard('paid', 'سه ماهه')).toMatchObject({
      title: 'اشتراک شما فعال شد',
      message: 'اشتراک سه ماهه با موفقیت فعال شد.',
      tracking: true,
      retry: false,
    });
    expect(resultCard('pending', 'x')).toMatchObject({
      title: 'در حال تأیید پرداخت…',
      spinner: true,
    });
    expect(resultCard('failed', 'x')).toMatchObject({ title: 'پرداخت ناموفق بود', retry: true });
  });
});

describe('payment window', () => {
  afterEach(() => vi.useRealTimers());

  function fakeHost(popup: { closed: boolean; location?: unknown } | null) {
    vi.useFakeTimers();
    const open = vi.fn(() => popup as unknown as WindowProxy);
    const host: PaymentWindowHost = {
      open,
      setInterval: (run, ms) => window.setInterval(run, ms),
      clearInterval: (id) => window.clearInterval(id),
      screen: { width: 1500, height: 1000 },
    };
    return { host, open };
  }

  it('opens 500 × 650 centred and notices the close within a second', async () => {
    const popup = { closed: false, close: vi.fn() };
    Object.defineProperty(popup, 'location', {
      get() {
        throw new DOMException('cross origin', 'SecurityError');
      },
    });
    const { host, open } = fakeHost(popup);
    let visit: unknown = null;
    void openPaymentWindow('https://g/pay', 'noralux://subscription/result', 'no', host).then(
      (value) => (visit = value),
    );
    expect(open).toHaveBeenCalledWith(
      'https://g/pay',
      'noralux-payment',
      paymentWindowFeatures(host.screen),
    );
    expect(paymentWindowFeatures(host.screen)).toContain('width=500,height=650,left=500,top=175');
    await vi.advanceTimersByTimeAsync(3000);
    expect(visit).toBeNull();
    popup.closed = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(visit).toEqual({ type: 'dismissed' });
  });

  it('fails with the given text when no window opens', async () => {
    const { host } = fakeHost(null);
    await expect(openPaymentWindow('https://g', 'r', 'پنجره باز نشد', host)).rejects.toThrow(
      'پنجره باز نشد',
    );
  });
});

function Top() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderWith(
  node: React.ReactNode,
  params: Record<string, string> = {},
  seed: (client: QueryClient) => void = () => undefined,
) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  seed(client);
  const invalidate = vi.spyOn(client, 'invalidateQueries');
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={['/subscription']}>
        <NavigationProvider>
          <RouteContext.Provider value={{ path: '/subscription', params, focused: true }}>
            {node}
          </RouteContext.Provider>
          <Top />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { invalidate };
}

describe('purchase screen', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    authStore.setState({ user, ready: true });
    getAccessPolicy.mockResolvedValue({ isFreeAccessEnabled: false });
  });
  afterEach(cleanup);

  it('never asks for plans once access is known to be free', async () => {
    getAccessPolicy.mockResolvedValue({ isFreeAccessEnabled: true });
    // The shell's policy poll has the answer before the screen opens.
    renderWith(<PurchaseScreen />, {}, (client) =>
      client.setQueryData(['access-policy'], { isFreeAccessEnabled: true }),
    );
    expect(await screen.findByText('تماشای فیلمها رایگان است')).toBeTruthy();
    expect(getPlans).not.toHaveBeenCalled();
  });

  it('switches every price with the gateway and pays with the first entries untouched', async () => {
    getPlans.mockResolvedValue({
      plans: [plan('a', 1_500_000, 499), plan('b', 3_000_000, 999)],
      gateways: [
        { driver: 'payping', name: 'پیپینگ' },
        { driver: 'heleket', name: 'هلکت' },
      ],
    });
    startPayment.mockResolvedValue({ payment: payment('pending'), redirectUrl: 'https://g/pay' });
    const popup = { closed: true, close: vi.fn() };
    const open = vi.spyOn(window, 'open').mockReturnValue(popup as unknown as Window);
    const { invalidate } = renderWith(<PurchaseScreen />);
    expect(await screen.findByText('۱۵۰٬۰۰۰ تومان')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب درگاه هلکت' }));
    expect(screen.getByText('۴٫۹۹ دلار')).toBeTruthy();
    expect(screen.getByText('۹٫۹۹ دلار')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب درگاه پیپینگ' }));
    fireEvent.click(screen.getByRole('button', { name: 'پرداخت اشتراک' }));
    expect(await screen.findByText('در حال انتقال به درگاه…')).toBeTruthy();
    await waitFor(
      () => expect(screen.getByTestId('path').textContent).toBe('/subscription/result?payment=p1'),
      { timeout: 2500 },
    );
    expect(startPayment).toHaveBeenCalledWith('a', 'payping');
    expect(open.mock.calls[0]?.[0]).toBe('https://g/pay');
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ['current-subscription'] });
    open.mockRestore();
  });

  it('shows a failed start above the button and lets a guest sign in instead', async () => {
    getPlans.mockResolvedValue({
      plans: [plan('a', 10, 1)],
      gateways: [{ driver: 'payping', name: 'پ' }],
    });
    startPayment.mockRejectedValue(new Error('آدرس درگاه پرداخت معتبر نیست.'));
    renderWith(<PurchaseScreen />);
    fireEvent.click(await screen.findByRole('button', { name: 'پرداخت اشتراک' }));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'آدرس درگاه پرداخت معتبر نیست.',
    );
    act(() => authStore.setState({ user: null }));
    fireEvent.click(screen.getByRole('button', { name: 'ورود برای خرید اشتراک' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
  });

  it('plans without a gateway show the empty state', async () => {
    getPlans.mockResolvedValue({ plans: [plan('a', 10, 1)], gateways: [] });
    renderWith(<PurchaseScreen />);
    expect(
      await screen.findByText('در حال حاضر پلن یا درگاه فعالی برای خرید وجود ندارد.'),
    ).toBeTruthy();
  });
});

describe('result screen', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    authStore.setState({ user, ready: true });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('polls every two seconds while pending, then shows paid and refreshes the subscription', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    getPayment
      .mockResolvedValueOnce(payment('pending'))
      .mockResolvedValueOnce(payment('pending'))
      .mockResolvedValue(payment('paid', 'REF-9'));
    const { invalidate } = renderWith(<ResultScreen />, { payment: 'p1' });
    expect(await screen.findByText('در حال تأیید پرداخت…')).toBeTruthy();
    expect(getPayment).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(getPayment).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(await screen.findByText('اشتراک شما فعال شد')).toBeTruthy();
    expect(screen.getByText('REF-9')).toBeTruthy();
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ['current-subscription'] });
    expect(invalidate).toHaveBeenCalledWith({ queryKey: ['subscription-purchases'] });
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(getPayment).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole('button', { name: 'بازگشت به حساب کاربری' }));
    expect(screen.getByTestId('path').textContent).toBe('/profile');
  });

  it('a failed payment offers a new purchase in place of the result', async () => {
    getPayment.mockResolvedValue(payment('failed'));
    renderWith(<ResultScreen />, { payment: 'p1' });
    fireEvent.click(await screen.findByRole('button', { name: 'خرید مجدد اشتراک' }));
    expect(screen.getByTestId('path').textContent).toBe('/subscription');
  });

  it('a paid payment without a reference shows no tracking line', async () => {
    getPayment.mockResolvedValue(payment('paid'));
    renderWith(<ResultScreen />, { payment: 'p1' });
    await screen.findByText('اشتراک شما فعال شد');
    expect(screen.queryByText(/کد پیگیری/)).toBeNull();
  });

  it('without an id says so without retry; a guest is asked to sign in', async () => {
    renderWith(<ResultScreen />);
    expect(screen.getByText('شناسه پرداخت موجود نیست.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'تلاش دوباره' })).toBeNull();
    cleanup();
    authStore.setState({ user: null });
    renderWith(<ResultScreen />, { payment: 'p1' });
    fireEvent.click(screen.getByRole('button', { name: 'ورود به حساب' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
    expect(getPayment).not.toHaveBeenCalled();
  });
});

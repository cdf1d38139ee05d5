import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as auth from '../../core/auth/authService';
import { authStore } from '../../core/auth/authState';
import * as catalog from '../../core/catalog/catalogService';
import * as history from '../../core/history/localHistory';
import * as service from '../../core/subscription/subscriptionService';
import type { LocalProgressEntry, SubscriptionPurchase, User } from '../../core';
import { NavigationProvider, useNavigationState } from '../../shell/navigation';
import { ProfileScreen } from './ProfileScreen';
import {
  accessStatusText,
  continueEntries,
  formatDate,
  progressLine,
  purchaseAmountText,
} from './profileRules';

vi.mock('../../core/auth/authService', async (original) => ({
  ...(await original<typeof import('../../core/auth/authService')>()),
  logout: vi.fn(),
}));
vi.mock('../../core/catalog/catalogService', async (original) => ({
  ...(await original<typeof import('../../core/catalog/catalogService')>()),
  getFavorites: vi.fn(),
  getCollections: vi.fn(),
}));
vi.mock('../../core/history/localHistory', async (original) => ({
  ...(await original<typeof import('../../core/history/localHistory')>()),
  getLocalProgress: vi.fn(),
}));
vi.mock('../../core/subscription/subscriptionService', async (original) => ({
  ...(await original<typeof import('../../core/subscription/subscriptionService')>()),
  getAccessPolicy: vi.fn(),
  getCurrentSubscription: vi.fn(),
  getSubscriptionPurchases: vi.fn(),
}));

const logout = vi.mocked(auth.logout);
const getFavorites = vi.mocked(catalog.getFavorites);
const getCollections = vi.mocked(catalog.getCollections);
const getLocalProgress = vi.mocked(history.getLocalProgress);
const getPolicy = vi.mocked(service.getAccessPolicy);
const getSubscription = vi.mocked(service.getCurrentSubscription);
const getPurchases = vi.mocked(service.getSubscriptionPurchases);

const progress = (slug: string, position: number, duration: number, extra = {}) =>
  ({
    slug,
    title: slug,
    position,
    duration,
    updatedAt: '2026-01-01T00:00:00Z',
    ...extra,
  }) as LocalProgressEntry;

describe('profile rules', () => {
  const active = { isActive: true, remainingDays: 12, startsAt: null, endsAt: '2026-02-01' };
  it.each([
    ['admin', true, active, 'دسترسی مدیر'],
    ['vip', true, active, 'دسترسی رایگان فعال'],
    ['user', false, active, '۱۲ روز باقیمانده'],
    ['vip', false, { ...active, isActive: false }, 'اشتراک فعال ندارید'],
    ['user', false, undefined, 'اشتراک فعال ندارید'],
  ])('role %s, free %s: status text', (role, free, subscription, text) => {
    expect(accessStatusText(role, free, subscription)).toBe(text);
  });

  it.each([
    [{ currency: 'USD', amountUsdCents: 499, amountIrr: 0 }, '۴٫۹۹ دلار'],
    [{ currency: 'USD', amountUsdCents: null, amountIrr: 1_500_000 }, '۱٬۵۰۰٬۰۰۰ ریال'],
    [{ currency: 'IRR', amountUsdCents: 499, amountIrr: 1_500_000 }, '۱٬۵۰۰٬۰۰۰ ریال'],
  ] as const)('amount of %j', (purchase, text) => {
    expect(purchaseAmountText(purchase)).toBe(text);
  });

  it.each([
    [{ position: 10, duration: 0 }, 'شروع تماشا'],
    [{ position: 33, duration: 100 }, '۳۳٪ تماشا شده'],
    [{ position: 150, duration: 100 }, '۱۰۰٪ تماشا شده'],
  ])('progress line of %j', (entry, text) => {
    expect(progressLine(entry)).toBe(text);
  });

  it('lists at most five entries with a position, in stored order', () => {
    const entries = [
      progress('z', 0, 10),
      ...['a', 'b', 'c', 'd', 'e', 'f'].map((s) => progress(s, 1, 10)),
    ];
    expect(continueEntries(entries).map((e) => e.slug)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it('formats dates in the Solar Hijri calendar with Persian digits, absent ones as not recorded', () => {
    expect(formatDate(null)).toBe('ثبت نشده');
    expect(formatDate('2026-03-21T12:00:00Z')).toMatch(/۱۴۰۵/);
  });
});

function Top() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderProfile() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={['/profile']}>
        <NavigationProvider>
          <ProfileScreen />
          <Top />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return client;
}

const member: User = {
  id: 'u1',
  name: 'سارا',
  email: 'sara@example.com',
  role: 'user',
  emailVerifiedAt: '2025-01-01T00:00:00Z',
  createdAt: null,
};
const purchase: SubscriptionPurchase = {
  id: 'b1',
  planName: 'ماهانه',
  durationMonths: 1,
  gatewayName: 'پیپینگ',
  amountIrr: 1_500_000,
  amountUsdCents: null,
  currency: 'IRR',
  referenceId: 'REF-1',
  purchasedAt: '2026-01-01T00:00:00Z',
  startsAt: '2026-01-01T00:00:00Z',
  endsAt: '2026-02-01T00:00:00Z',
};

describe('profile screen', () => {
  beforeEach(() => {
    vi.resetAllMocks();
    authStore.setState({ user: member, ready: true });
    getPolicy.mockResolvedValue({ isFreeAccessEnabled: false });
    getSubscription.mockResolvedValue({
      isActive: true,
      remainingDays: 12,
      startsAt: null,
      endsAt: '2026-02-01T00:00:00Z',
    });
    getPurchases.mockResolvedValue([purchase]);
    getCollections.mockResolvedValue([
      { id: 'c1', name: 'آخر هفته', kind: 'list', itemsCount: 3, items: [] },
    ]);
    getFavorites.mockResolvedValue([]);
    getLocalProgress.mockResolvedValue([progress('film', 30, 60, { season: 1, episode: 2 })]);
  });
  afterEach(cleanup);

  it('shows the guest invitation and opens sign-in', () => {
    authStore.setState({ user: null });
    renderProfile();
    expect(screen.getByRole('heading', { name: 'حساب نورالوکس' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'ورود یا ساخت حساب' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
  });

  it('draws the signed-in page: identity, status, renewal, history, lists, favourites, progress', async () => {
    renderProfile();
    expect(await screen.findByText('۱۲ روز باقیمانده')).toBeTruthy();
    expect(screen.getByText('ثبت نشده')).toBeTruthy();
    expect(screen.getByText('تأیید شده')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'خرید یا تمدید اشتراک' }).textContent).toBe(
      'تمدید اشتراک',
    );
    expect(await screen.findByText('۱٬۵۰۰٬۰۰۰ ریال')).toBeTruthy();
    expect(screen.getByText('REF-1')).toBeTruthy();
    expect(await screen.findByText('هنوز عنوانی به علاقهمندیها اضافه نکردهاید.')).toBeTruthy();
    const row = await screen.findByRole('button', { name: /آخر هفته/ });
    expect(within(row).getByText('۳ عنوان')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: /film/ }));
    expect(screen.getByTestId('path').textContent).toBe('/watch/film?season=1&episode=2');
  });

  it('an administrator sees the shield status without expiry or buy button', async () => {
    authStore.setState({ user: { ...member, role: 'admin' } });
    renderProfile();
    expect(await screen.findByText('دسترسی مدیر')).toBeTruthy();
    expect(screen.queryByText(/اعتبار تا/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'خرید یا تمدید اشتراک' })).toBeNull();
    expect(await screen.findByText('سابقه خرید اشتراک')).toBeTruthy();
  });

  it('free access hides the buy button and the purchase history', async () => {
    getPolicy.mockResolvedValue({ isFreeAccessEnabled: true });
    renderProfile();
    expect(await screen.findByText('دسترسی رایگان فعال')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'خرید یا تمدید اشتراک' })).toBeNull();
    expect(screen.queryByText('سابقه خرید اشتراک')).toBeNull();
    expect(getPurchases).not.toHaveBeenCalled();
  });

  it('a failed section shows its own retry row; the rest stays', async () => {
    getCollections.mockRejectedValueOnce(new Error('ارتباط با سرور برقرار نشد.'));
    renderProfile();
    const retry = await screen.findByRole('button', {
      name: 'ارتباط با سرور برقرار نشد.؛ تلاش دوباره',
    });
    expect(screen.getByText('علاقهمندیها')).toBeTruthy();
    fireEvent.click(retry);
    expect(await screen.findByRole('button', { name: /آخر هفته/ })).toBeTruthy();
  });

  it('signing out offline still ends in the guest view with nothing cached', async () => {
    logout.mockRejectedValue(new Error('ارتباط با سرور برقرار نشد.'));
    const client = renderProfile();
    await screen.findByText('۱۲ روز باقیمانده');
    fireEvent.click(screen.getByRole('button', { name: 'خروج از حساب' }));
    expect(await screen.findByRole('button', { name: 'ورود یا ساخت حساب' })).toBeTruthy();
    expect(authStore.getState().user).toBeNull();
    await waitFor(() =>
      expect(client.getQueryCache().findAll({ queryKey: ['favorites'] })).toHaveLength(0),
    );
    expect(client.getQueryData(['current-subscription'])).toBeUndefined();
  });
});

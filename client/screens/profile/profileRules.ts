import type { CurrentSubscription, LocalProgressEntry, SubscriptionPurchase } from '../../core';

export const PROFILE_TEXT = {
  guestHeading: 'حساب نورالوکس',
  guestBody: 'با ورود یا ثبتنام، علاقهمندیها، لیستها و وضعیت اشتراک خود را مدیریت کنید.',
  guestButton: 'ورود یا ساخت حساب',
  pageTitle: 'حساب کاربری',
  memberSince: 'عضویت از',
  emailStatus: 'وضعیت ایمیل',
  verified: 'تأیید شده',
  notVerified: 'تأیید نشده',
  accessTitle: 'وضعیت دسترسی',
  validUntil: 'اعتبار تا ',
  renew: 'تمدید اشتراک',
  buy: 'خرید اشتراک',
  buyLabel: 'خرید یا تمدید اشتراک',
  purchasesHeading: 'سابقه خرید اشتراک',
  noPurchases: 'هنوز خرید موفقی ثبت نشده است.',
  purchasedAt: 'خرید در',
  collectionsHeading: 'لیستهای من',
  titlesSuffix: ' عنوان',
  favoritesHeading: 'علاقهمندیها',
  noFavorites: 'هنوز عنوانی به علاقهمندیها اضافه نکردهاید.',
  continueHeading: 'ادامه تماشا',
  noProgress: 'هنوز سابقه تماشایی ثبت نشده است.',
  signOut: 'خروج از حساب',
  retrySuffix: '؛ تلاش دوباره',
  noDate: 'ثبت نشده',
} as const;

export const ACCESS_STATUS = {
  admin: 'دسترسی مدیر',
  free: 'دسترسی رایگان فعال',
  none: 'اشتراک فعال ندارید',
  daysSuffix: ' روز باقیمانده',
} as const;

export const CONTINUE_LIMIT = 5;

const numberFormat = new Intl.NumberFormat('fa-IR');
const dateFormat = new Intl.DateTimeFormat('fa-IR', { dateStyle: 'medium' });

/** A count or amount in Persian digits with Persian grouping. */
export function faNumber(value: number): string {
  return numberFormat.format(value);
}

/** A date-time text in the fa-IR medium date style; absent or unreadable reads "ثبت نشده". */
export function formatDate(value: string | null | undefined): string {
  if (!value) return PROFILE_TEXT.noDate;
  const moment = new Date(value);
  return Number.isNaN(moment.getTime()) ? PROFILE_TEXT.noDate : dateFormat.format(moment);
}

export function isAdministrator(role: string | null | undefined): boolean {
  return role === 'admin';
}

/** The access line: administrator, then free access, then the remaining days. */
export function accessStatusText(
  role: string | null | undefined,
  freeAccess: boolean,
  subscription: CurrentSubscription | undefined,
): string {
  if (isAdministrator(role)) return ACCESS_STATUS.admin;
  if (freeAccess) return ACCESS_STATUS.free;
  if (subscription?.isActive)
    return faNumber(subscription.remainingDays) + ACCESS_STATUS.daysSuffix;
  return ACCESS_STATUS.none;
}

/** Dollars from cents for USD purchases that carry them, else the stored rials. */
export function purchaseAmountText(
  purchase: Pick<SubscriptionPurchase, 'currency' | 'amountUsdCents' | 'amountIrr'>,
): string {
  if (purchase.currency === 'USD' && purchase.amountUsdCents !== null) {
    const dollars = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 2 });
    return `${dollars.format(purchase.amountUsdCents / 100)} دلار`;
  }
  return `${faNumber(Math.round(purchase.amountIrr))} ریال`;
}

export function progressLine(entry: Pick<LocalProgressEntry, 'position' | 'duration'>): string {
  if (entry.duration <= 0) return 'شروع تماشا';
  const share = Math.min(100, Math.round((entry.position / entry.duration) * 100));
  return `${faNumber(share)}٪ تماشا شده`;
}

/** Entries with a position, most recent first as stored, at most five. */
export function continueEntries(entries: readonly LocalProgressEntry[]): LocalProgressEntry[] {
  return entries.filter((entry) => entry.position > 0).slice(0, CONTINUE_LIMIT);
}

/** The watch route of an entry: season and episode only when they are not zero. */
export function watchPathParams(
  entry: Pick<LocalProgressEntry, 'slug' | 'season' | 'episode'>,
): Record<string, string> {
  const params: Record<string, string> = { slug: entry.slug };
  if (entry.season) params.season = String(entry.season);
  if (entry.episode) params.episode = String(entry.episode);
  return params;
}

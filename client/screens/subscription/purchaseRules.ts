import type {
  PaymentGateway,
  PaymentGatewayDriver,
  PaymentStatus,
  SubscriptionPlan,
} from '../../core';

export const PURCHASE_TEXT = {
  title: 'خرید اشتراک',
  loading: 'در حال دریافت پلنهای اشتراک…',
  freeTitle: 'تماشای فیلمها رایگان است',
  freeBody: 'در حال حاضر دسترسی رایگان برای همه فعال است و نیازی به خرید اشتراک ندارید.',
  empty: 'در حال حاضر پلن یا درگاه فعالی برای خرید وجود ندارد.',
  introTitle: 'تماشای نامحدود نورالوکس',
  introBody:
    'پلن و درگاه را انتخاب کنید؛ پرداخت در مرورگر امن انجام میشود و پس از پایان به اپ برمیگردید.',
  plansHeading: 'مدت اشتراک',
  gatewaysHeading: 'درگاه پرداخت',
  running: 'در حال انتقال به درگاه…',
  pay: 'پرداخت و فعالسازی اشتراک',
  payLabel: 'پرداخت اشتراک',
  guest: 'ورود برای خرید اشتراک',
  noChoice: 'پلن و درگاه پرداخت را انتخاب کنید.',
  windowFailed: 'پنجره پرداخت باز نشد.',
} as const;

const numberFormat = new Intl.NumberFormat('fa-IR');
const dollarFormat = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 2 });

/** A plan's price for the gateway in effect: dollars for heleket, tomans for the others. */
export function priceText(
  plan: SubscriptionPlan,
  driver: PaymentGatewayDriver | undefined,
): string {
  if (driver === 'heleket') return `${dollarFormat.format(plan.priceUsdCents / 100)} دلار`;
  return `${numberFormat.format(Math.round(plan.priceIrr / 10))} تومان`;
}

export function gatewayCaption(driver: PaymentGatewayDriver): string {
  return driver === 'payping' ? 'پرداخت ریالی' : 'پرداخت رمزارزی';
}

export function monthsText(months: number): string {
  return `${numberFormat.format(months)} ماه دسترسی`;
}

/** The chosen plan when it is still listed, else the first one. */
export function effectivePlan(
  plans: readonly SubscriptionPlan[],
  chosen: string | null,
): SubscriptionPlan | undefined {
  return plans.find((plan) => plan.id === chosen) ?? plans[0];
}

export function effectiveGateway(
  gateways: readonly PaymentGateway[],
  chosen: PaymentGatewayDriver | null,
): PaymentGateway | undefined {
  return gateways.find((gateway) => gateway.driver === chosen) ?? gateways[0];
}

export type PurchaseView =
  'loading' | 'policy-error' | 'free' | 'plans-error' | 'content' | 'empty';

/** Which of the purchase screen's states shows, in its order of precedence. */
export function purchaseView(input: {
  policyPending: boolean;
  policyError: boolean;
  freeAccess: boolean;
  plansPending: boolean;
  plansError: boolean;
  planCount: number;
  gatewayCount: number;
}): PurchaseView {
  if (input.policyPending || (!input.freeAccess && input.plansPending)) return 'loading';
  if (input.policyError) return 'policy-error';
  if (input.freeAccess) return 'free';
  if (input.plansError) return 'plans-error';
  if (input.planCount > 0 && input.gatewayCount > 0) return 'content';
  return 'empty';
}

export const RESULT_TEXT = {
  loading: 'در حال بررسی نتیجه پرداخت…',
  signIn: 'برای دریافت نتیجه پرداخت وارد حساب خود شوید.',
  signInButton: 'ورود به حساب',
  noPayment: 'شناسه پرداخت موجود نیست.',
  account: 'حساب کاربری',
  accountLabel: 'بازگشت به حساب کاربری',
  retry: 'تلاش دوباره',
  retryLabel: 'خرید مجدد اشتراک',
  trackingPrefix: 'کد پیگیری: ',
} as const;

export interface ResultCard {
  icon: 'check' | 'clock' | 'warning';
  title: string;
  message: string;
  tracking: boolean;
  spinner: boolean;
  retry: boolean;
}

/** What the result card shows for each payment status. */
export function resultCard(status: PaymentStatus, planName: string): ResultCard {
  switch (status) {
    case 'paid':
      return {
        icon: 'check',
        title: 'اشتراک شما فعال شد',
        message: `اشتراک ${planName} با موفقیت فعال شد.`,
        tracking: true,
        spinner: false,
        retry: false,
      };
    case 'pending':
      return {
        icon: 'clock',
        title: 'در حال تأیید پرداخت…',
        message: 'نتیجه پرداخت از درگاه دریافت میشود و این صفحه خودکار بهروزرسانی خواهد شد.',
        tracking: false,
        spinner: true,
        retry: false,
      };
    case 'failed':
      return {
        icon: 'warning',
        title: 'پرداخت ناموفق بود',
        message: 'پرداخت تأیید نشد. در صورت کسر وجه با پشتیبانی تماس بگیرید.',
        tracking: false,
        spinner: false,
        retry: true,
      };
  }
}

export const RESULT_POLL_MS = 2000;

/** The next poll of a payment: every two seconds while pending, never otherwise. */
export function resultPollInterval(status: PaymentStatus | undefined): number | false {
  return status === 'pending' ? RESULT_POLL_MS : false;
}

export type ResultView =
  | { kind: 'loading' }
  | { kind: 'sign-in' }
  | { kind: 'error'; message: string; retry: boolean }
  | { kind: 'card' };

/** The result screen's state, in its order of precedence. */
export function resultView(input: {
  ready: boolean;
  signedIn: boolean;
  paymentId: string;
  paymentPending: boolean;
  paymentError: Error | null;
}): ResultView {
  if (!input.ready || (input.signedIn && input.paymentId !== '' && input.paymentPending)) {
    return { kind: 'loading' };
  }
  if (!input.signedIn) return { kind: 'sign-in' };
  if (input.paymentId === '')
    return { kind: 'error', message: RESULT_TEXT.noPayment, retry: false };
  if (input.paymentError)
    return { kind: 'error', message: input.paymentError.message, retry: true };
  return { kind: 'card' };
}

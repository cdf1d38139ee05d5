import { apiRequest } from '../api/client';
import { hasOwn, isNumber, isNumberOrNull, isObject, listOf } from '../json';
import type { JsonObject } from '../json';

export interface AccessPolicy {
  isFreeAccessEnabled: boolean;
}

export interface SubscriptionPlan {
  id: string;
  name: string;
  durationMonths: number;
  /** In rials. */
  priceIrr: number;
  /** In US cents. */
  priceUsdCents: number;
  isActive: boolean;
}

export const PAYMENT_GATEWAY_DRIVERS = ['payping', 'heleket', 'nowpayments'] as const;
export type PaymentGatewayDriver = (typeof PAYMENT_GATEWAY_DRIVERS)[number];

export interface PaymentGateway {
  driver: PaymentGatewayDriver;
  name: string;
}

export interface SubscriptionPlans {
  plans: SubscriptionPlan[];
  gateways: PaymentGateway[];
}

export type PaymentCurrency = 'IRR' | 'USD';
export type PaymentStatus = 'pending' | 'paid' | 'failed';

export interface SubscriptionPayment {
  id: string;
  planName: string;
  durationMonths: number;
  amountIrr: number;
  amountUsdCents: number | null;
  currency: PaymentCurrency;
  status: PaymentStatus;
  /** The gateway's tracking code. */
  referenceId: string | null;
  paidAt: string | null;
}

export interface PaymentStart {
  payment: SubscriptionPayment;
  /** The gateway page, always an https:// address. */
  redirectUrl: string;
}

export interface CurrentSubscription {
  isActive: boolean;
  remainingDays: number;
  startsAt: string | null;
  endsAt: string | null;
}

export interface SubscriptionPurchase {
  id: string;
  planName: string;
  durationMonths: number;
  gatewayName: string;
  amountIrr: number;
  amountUsdCents: number | null;
  currency: PaymentCurrency;
  referenceId: string | null;
  purchasedAt: string;
  startsAt: string;
  endsAt: string;
}

/** Where the gateway sends the user back; the payment id arrives as the `payment` parameter. */
export const MOBILE_PAYMENT_RETURN_URL = 'noralux://subscription/result';

export const SUBSCRIPTION_MESSAGES = {
  plansListInvalid: 'فهرست پلنها و درگاههای پرداخت معتبر نیست.',
  planInvalid: 'اطلاعات پلن اشتراک معتبر نیست.',
  gatewayAddressInvalid: 'آدرس درگاه پرداخت معتبر نیست.',
  paymentInvalid: 'اطلاعات پرداخت اشتراک معتبر نیست.',
  purchasesListInvalid: 'فهرست سابقه خرید اشتراک معتبر نیست.',
  purchaseInvalid: 'اطلاعات سابقه خرید اشتراک معتبر نیست.',
  downloadNeedsSignIn: 'برای دانلود ابتدا وارد حساب کاربری شوید.',
  downloadNeedsSubscription: 'برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.',
} as const;

const isText = (value: unknown): value is string => typeof value === 'string';
const isCurrency = (value: unknown): value is PaymentCurrency => value === 'IRR' || value === 'USD';
const isPaymentStatus = (value: unknown): value is PaymentStatus =>
  value === 'pending' || value === 'paid' || value === 'failed';

function optionalText(value: unknown): string | null {
  return isText(value) ? value : null;
}

function mapPlan(value: unknown): SubscriptionPlan {
  if (
    !isObject(value) ||
    !isText(value.id) ||
    !isText(value.name) ||
    !isNumber(value.duration_months) ||
    !isNumber(value.price_irr) ||
    !isNumber(value.price_usd_cents) ||
    typeof value.is_active !== 'boolean'
  ) {
    throw new Error(SUBSCRIPTION_MESSAGES.planInvalid);
  }
  return {
    id: value.id,
    name: value.name,
    durationMonths: value.duration_months,
    priceIrr: value.price_irr,
    priceUsdCents: value.price_usd_cents,
    isActive: value.is_active,
  };
}

function mapGateway(value: unknown): PaymentGateway | null {
  if (!isObject(value) || !isText(value.name)) return null;
  const driver = PAYMENT_GATEWAY_DRIVERS.find((known) => known === value.driver);
  return driver ? { driver, name: value.name } : null;
}

/** The payment rule; `amount_usd_cents` must be present even when null. */
export function mapSubscriptionPayment(value: unknown): SubscriptionPayment {
  if (
    !isObject(value) ||
    !isText(value.id) ||
    !isText(value.plan_name) ||
    !isNumber(value.duration_months) ||
    !isNumber(value.amount_irr) ||
    !hasOwn(value, 'amount_usd_cents') ||
    !isNumberOrNull(value.amount_usd_cents) ||
    !isCurrency(value.currency) ||
    !isPaymentStatus(value.status)
  ) {
    throw new Error(SUBSCRIPTION_MESSAGES.paymentInvalid);
  }
  return {
    id: value.id,
    planName: value.plan_name,
    durationMonths: value.duration_months,
    amountIrr: value.amount_irr,
    amountUsdCents: value.amount_usd_cents,
    currency: value.currency,
    status: value.status,
    referenceId: optionalText(value.reference_id),
    paidAt: optionalText(value.paid_at),
  };
}

function mapPurchase(value: unknown): SubscriptionPurchase {
  const gateway: JsonObject | null =
    isObject(value) && isObject(value.gateway) ? value.gateway : null;
  if (
    !isObject(value) ||
    !gateway ||
    !isText(gateway.name) ||
    !isText(value.id) ||
    !isText(value.plan_name) ||
    !isNumber(value.duration_months) ||
    !isNumber(value.amount_irr) ||
    !hasOwn(value, 'amount_usd_cents') ||
    !isNumberOrNull(value.amount_usd_cents) ||
    !isCurrency(value.currency) ||
    !isText(value.purchased_at) ||
    !isText(value.starts_at) ||
    !isText(value.ends_at)
  ) {
    throw new Error(SUBSCRIPTION_MESSAGES.purchaseInvalid);
  }
  return {
    id: value.id,
    planName: value.plan_name,
    durationMonths: value.duration_months,
    gatewayName: gateway.name,
    amountIrr: value.amount_irr,
    amountUsdCents: value.amount_usd_cents,
    currency: value.currency,
    referenceId: optionalText(value.reference_id),
    purchasedAt: value.purchased_at,
    startsAt: value.starts_at,
    endsAt: value.ends_at,
  };
}

export async function getAccessPolicy(): Promise<AccessPolicy> {
  const { data } = await apiRequest('access-policy');
  return { isFreeAccessEnabled: isObject(data) && data.is_free_access_enabled === true };
}

export async function getSubscriptionPlans(): Promise<SubscriptionPlans> {
  const { data } = await apiRequest('subscription-plans');
  if (!isObject(data) || !Array.isArray(data.plans) || !Array.isArray(data.gateways)) {
    throw new Error(SUBSCRIPTION_MESSAGES.plansListInvalid);
  }
  return {
    plans: data.plans.map(mapPlan),
    gateways: data.gateways.map(mapGateway).filter((g): g is PaymentGateway => g !== null),
  };
}

export async function startSubscriptionPayment(
  planId: string,
  gatewayDriver: PaymentGatewayDriver,
): Promise<PaymentStart> {
  const { data } = await apiRequest('subscription-payments', {
    method: 'POST',
    authenticated: true,
    body: JSON.stringify({
      plan_id: planId,
      gateway: gatewayDriver,
      return_url: MOBILE_PAYMENT_RETURN_URL,
    }),
  });
  if (
    !isObject(data) ||
    !isText(data.redirect_url) ||
    !data.redirect_url.toLowerCase().startsWith('https://')
  ) {
    throw new Error(SUBSCRIPTION_MESSAGES.gatewayAddressInvalid);
  }
  return { payment: mapSubscriptionPayment(data.payment), redirectUrl: data.redirect_url };
}

export async function getSubscriptionPayment(paymentId: string): Promise<SubscriptionPayment> {
  const { data } = await apiRequest(`subscription-payments/${encodeURIComponent(paymentId)}`, {
    authenticated: true,
  });
  return mapSubscriptionPayment(data);
}

export async function getCurrentSubscription(): Promise<CurrentSubscription> {
  const { data } = await apiRequest('subscription', { authenticated: true });
  const subscription = isObject(data) ? data : {};
  return {
    isActive: subscription.is_active === true,
    remainingDays: isNumber(subscription.remaining_days) ? subscription.remaining_days : 0,
    startsAt: (subscription.starts_at ?? null) as string | null,
    endsAt: (subscription.ends_at ?? null) as string | null,
  };
}

export async function getSubscriptionPurchases(): Promise<SubscriptionPurchase[]> {
  const { data } = await apiRequest('subscription-purchases?per_page=20', { authenticated: true });
  if (!Array.isArray(data)) throw new Error(SUBSCRIPTION_MESSAGES.purchasesListInvalid);
  return listOf(data).map(mapPurchase);
}

/** Roles that stand above subscriptions for playback. */
export function bypassesSubscription(role: string | null | undefined): boolean {
  return role === 'admin' || role === 'vip';
}

/** The playback gate: a signed-out user never passes, even while access is free. */
export function canPlayCatalog(
  hasToken: boolean,
  isFreeAccessEnabled: boolean,
  role: string | null | undefined,
  hasActiveSubscription: boolean,
): boolean {
  return hasToken && (isFreeAccessEnabled || bypassesSubscription(role) || hasActiveSubscription);
}

import { tokenStore } from '../auth/tokenStore';
import {
  SUBSCRIPTION_MESSAGES,
  getAccessPolicy,
  getCurrentSubscription,
} from './subscriptionService';

export interface DownloadAccess {
  /** The stored token, sent with the file request when present. */
  token: string | null;
}

/**
 * The rights check before a download starts or resumes. Unlike playback, only
 * the role "admin" stands above subscriptions here. Refusals fail with a
 * Persian message; failures of the service calls pass through as they are.
 */
export async function checkDownloadAccess(
  role: string | null | undefined,
): Promise<DownloadAccess> {
  const [policy, token] = await Promise.all([getAccessPolicy(), tokenStore.get()]);
  if (policy.isFreeAccessEnabled) return { token: token || null };
  if (!token) throw new Error(SUBSCRIPTION_MESSAGES.downloadNeedsSignIn);
  if (role === 'admin') return { token };
  const subscription = await getCurrentSubscription();
  if (!subscription.isActive) throw new Error(SUBSCRIPTION_MESSAGES.downloadNeedsSubscription);
  return { token };
}

// Which of the watch screen's views shows, from the state of its reads.
import { bypassesSubscription, canPlayCatalog } from '../core';

/** One read as the decision sees it: still without an answer, failed, or answered. */
export interface ReadState {
  pending: boolean;
  /** The failure's message when the read failed and holds no earlier answer. */
  error: string | null;
}

export interface AccessInputs {
  title: ReadState;
  authReady: boolean;
  policy: ReadState;
  isFreeAccessEnabled: boolean;
  token: ReadState;
  hasToken: boolean;
  role: string | null;
  subscription: ReadState;
  hasActiveSubscription: boolean;
  /** Only for an archive file that may be played; otherwise never pending nor failed. */
  external: ReadState;
  choiceCount: number;
}

export type WatchView =
  | { kind: 'loading' }
  | {
      kind: 'error';
      message: string | null;
      retry: 'title' | 'policy' | 'subscription' | 'external' | null;
    }
  | { kind: 'sign-in' }
  | { kind: 'subscription' }
  | { kind: 'player' };

export const NO_SOURCE_MESSAGE = 'برای این عنوان منبع پخش فعالی وجود ندارد.';

/** Whether the current subscription must be read at all. */
export function needsSubscription(hasToken: boolean, free: boolean, role: string | null): boolean {
  return hasToken && !free && !bypassesSubscription(role);
}

export type PlayRightInputs = Pick<
  AccessInputs,
  'hasToken' | 'isFreeAccessEnabled' | 'role' | 'hasActiveSubscription'
>;

export function mayPlay(inputs: PlayRightInputs): boolean {
  return canPlayCatalog(
    inputs.hasToken,
    inputs.isFreeAccessEnabled,
    inputs.role,
    inputs.hasActiveSubscription,
  );
}

/** The first view whose condition holds, in the order of the screen's rules. */
export function decideWatchView(inputs: AccessInputs): WatchView {
  const subscriptionNeeded = needsSubscription(
    inputs.hasToken,
    inputs.isFreeAccessEnabled,
    inputs.role,
  );
  if (
    inputs.title.pending ||
    !inputs.authReady ||
    inputs.policy.pending ||
    inputs.token.pending ||
    (subscriptionNeeded && inputs.subscription.pending) ||
    inputs.external.pending
  ) {
    return { kind: 'loading' };
  }
  if (inputs.title.error !== null) {
    return { kind: 'error', message: inputs.title.error, retry: 'title' };
  }
  if (inputs.policy.error !== null) {
    return { kind: 'error', message: inputs.policy.error, retry: 'policy' };
  }
  if (!inputs.hasToken) return { kind: 'sign-in' };
  if (subscriptionNeeded && inputs.subscription.error !== null) {
    return { kind: 'error', message: inputs.subscription.error, retry: 'subscription' };
  }
  if (!mayPlay(inputs)) return { kind: 'subscription' };
  if (inputs.external.error !== null) {
    return { kind: 'error', message: inputs.external.error, retry: 'external' };
  }
  if (inputs.choiceCount === 0) return { kind: 'error', message: NO_SOURCE_MESSAGE, retry: null };
  return { kind: 'player' };
}

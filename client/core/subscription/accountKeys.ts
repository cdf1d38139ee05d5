// Query keys of the account screens. The token, policy, subscription and favourites
// keys are the shared ones, so every reader meets the same entry.
import { sharedKeys } from '../queryKeys';

export const accountKeys = {
  accessToken: sharedKeys.accessToken,
  accessPolicy: sharedKeys.accessPolicy,
  currentSubscription: sharedKeys.currentSubscription,
  plans: ['subscription-plans'] as const,
  payment: (paymentId: string) => ['subscription-payment', paymentId] as const,
  purchases: ['subscription-purchases'] as const,
  favorites: sharedKeys.favorites,
  collections: ['collections'] as const,
  localProgress: ['local-progress'] as const,
};

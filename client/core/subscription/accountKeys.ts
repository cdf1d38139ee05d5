// Query keys of the account screens. Several are shared with the shell, the title
// screen and the player, so each is written here once and read the same everywhere.
export const accountKeys = {
  accessToken: ['access-token'] as const,
  accessPolicy: ['access-policy'] as const,
  currentSubscription: ['current-subscription'] as const,
  plans: ['subscription-plans'] as const,
  payment: (paymentId: string) => ['subscription-payment', paymentId] as const,
  purchases: ['subscription-purchases'] as const,
  favorites: ['favorites'] as const,
  collections: ['collections'] as const,
  localProgress: ['local-progress'] as const,
};

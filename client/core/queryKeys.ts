// Query keys that several screens read, written once so every reader meets the same
// entry. Keys that belong to one screen stay with that screen.
export const sharedKeys = {
  /** Whether a token is stored: the sign-in modal refreshes it, the player reads it. */
  accessToken: ['access-token'] as const,
  /** The service's access policy: the shell keeps it fresh, the player reads it. */
  accessPolicy: ['access-policy'] as const,
  currentSubscription: ['current-subscription'] as const,
  /** One title record: the title page and the watch screen share it. */
  title: (slug: string) => ['title', slug] as const,
  /** Whether one title is in the user's favourites (per user: dropped on a change of user). */
  favorite: (slug: string) => ['favorite', slug] as const,
  /** The user's favourites list; changed from the title page, shown by the profile. */
  favorites: ['favorites'] as const,
  /** The home tab's catalogue page, started before the first frame. */
  homeCatalog: ['home-catalog'] as const,
  slides: ['slides'] as const,
};

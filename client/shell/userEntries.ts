import type { QueryClient } from '@tanstack/react-query';
import type { StoreApi } from 'zustand/vanilla';
import type { AuthState } from '../core';

/** Entries that belong to the signed-in user and must not outlive a change of user. */
export const USER_ENTRY_PREFIXES = [['favorite']] as const;

/**
 * Drops the per-user entries whenever the signed-in user changes (sign-out, or
 * another account), so nobody sees the previous user's state, even for a moment.
 * Returns the unsubscribe function.
 */
export function dropUserEntriesOnUserChange(
  auth: StoreApi<AuthState>,
  queryClient: QueryClient,
): () => void {
  let userId = auth.getState().user?.id ?? null;
  return auth.subscribe((state) => {
    const next = state.user?.id ?? null;
    if (next === userId) return;
    userId = next;
    for (const prefix of USER_ENTRY_PREFIXES) queryClient.removeQueries({ queryKey: prefix });
  });
}

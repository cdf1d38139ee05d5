import { focusManager, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { sharedKeys } from '../core/queryKeys';

export const ACCESS_POLICY_KEY = sharedKeys.accessPolicy;
export const CURRENT_SUBSCRIPTION_KEY = sharedKeys.currentSubscription;
export const ACCESS_POLICY_POLL_MS = 15_000;

export interface AccessPolicyWatcherProps {
  fetchPolicy: () => Promise<unknown>;
}

/**
 * Keeps the access policy fresh: always stale, polled every 15 s while the window is
 * visible, fetched again on reconnect and whenever the window becomes visible again.
 * Draws nothing.
 */
export function AccessPolicyWatcher({ fetchPolicy }: AccessPolicyWatcherProps) {
  const queryClient = useQueryClient();

  useQuery({
    queryKey: ACCESS_POLICY_KEY,
    queryFn: fetchPolicy,
    staleTime: 0,
    refetchInterval: ACCESS_POLICY_POLL_MS,
    // The poll only runs while the window counts as focused.
    refetchIntervalInBackground: false,
    refetchOnReconnect: true,
  });

  useEffect(() => {
    const onVisibilityChange = () => {
      const visible = document.visibilityState === 'visible';
      focusManager.setFocused(visible);
      if (!visible) return;
      // Join a fetch the focus change may already have started rather than restarting it.
      void queryClient.invalidateQueries({ queryKey: ACCESS_POLICY_KEY }, { cancelRefetch: false });
      void queryClient.invalidateQueries(
        { queryKey: CURRENT_SUBSCRIPTION_KEY },
        { cancelRefetch: false },
      );
    };
    document.addEventListener('visibilitychange', onVisibilityChange);
    return () => {
      document.removeEventListener('visibilitychange', onVisibilityChange);
      focusManager.setFocused(undefined);
    };
  }, [queryClient]);

  return null;
}

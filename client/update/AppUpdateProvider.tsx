import { useQuery } from '@tanstack/react-query';
import { createContext, useCallback, useContext, useMemo, useState } from 'react';
import type { ReactNode } from 'react';
import { getLatestAppRelease } from './releases';
import { getAppRuntime } from './runtime';
import {
  RELEASE_FRESH_MS,
  RELEASE_RECHECK_MS,
  isUpdateAvailable,
  manualStatusFor,
  promptFor,
  releaseKey,
  shouldRetryReleaseCheck,
} from './updateState';
import type { AppUpdateState } from './updateState';

const idleState: AppUpdateState = {
  runtime: null,
  latest: null,
  available: false,
  prompt: null,
  manualStatus: 'idle',
  checkNow: () => undefined,
  dismiss: () => undefined,
};

const AppUpdateContext = createContext<AppUpdateState>(idleState);

export function useAppUpdate(): AppUpdateState {
  return useContext(AppUpdateContext);
}

/**
 * Holds the update state for everything inside it: the runtime probed once, the
 * release check as a cached query, the dismissed version and the manual flag.
 */
export function AppUpdateProvider({ children }: { children: ReactNode }) {
  const runtimeQuery = useQuery({
    queryKey: ['app-runtime'],
    queryFn: getAppRuntime,
    staleTime: Infinity,
    gcTime: Infinity,
    retry: false,
  });
  const runtime = runtimeQuery.data ?? null;
  const platform = runtime?.platform ?? null;

  const release = useQuery({
    queryKey: releaseKey(platform ?? ''),
    queryFn: () => getLatestAppRelease(platform ?? 'windows'),
    enabled: platform !== null,
    staleTime: RELEASE_FRESH_MS,
    refetchInterval: RELEASE_RECHECK_MS,
    // A focus after the five fresh minutes checks again.
    refetchOnWindowFocus: true,
    retry: shouldRetryReleaseCheck,
  });

  const [dismissed, setDismissed] = useState<string | null>(null);
  const [manual, setManual] = useState(false);
  const latest = release.data ?? null;
  const prompt = promptFor(runtime, latest, dismissed);
  const { refetch } = release;

  const checkNow = useCallback(() => {
    setManual(true);
    setDismissed(null);
    if (platform !== null) void refetch();
  }, [platform, refetch]);

  const dismiss = useCallback(() => {
    if (latest) setDismissed(latest.version);
    setManual(false);
  }, [latest]);

  const manualStatus = manualStatusFor({
    manual,
    checking: release.isFetching,
    failed: release.isError,
    prompt,
    latest,
  });

  const value = useMemo<AppUpdateState>(
    () => ({
      runtime,
      latest,
      available: isUpdateAvailable(runtime, latest),
      prompt,
      manualStatus,
      checkNow,
      dismiss,
    }),
    [runtime, latest, prompt, manualStatus, checkNow, dismiss],
  );
  return <AppUpdateContext.Provider value={value}>{children}</AppUpdateContext.Provider>;
}

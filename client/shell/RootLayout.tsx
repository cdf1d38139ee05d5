import { QueryClientProvider } from '@tanstack/react-query';
import type { QueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { BrowserRouter } from 'react-router';
import { authStore, getAccessPolicy } from '../core';
import { hydrateDownloads } from '../downloads/manager';
import { SafeAreaProvider } from '../ui/safeArea';
import { AppUpdateNotice } from '../update/AppUpdateNotice';
import { AppUpdateProvider } from '../update/AppUpdateProvider';
import { AccessPolicyWatcher } from './accessPolicyWatcher';
import { NavigationProvider } from './navigation';
import { createQueryClient } from './queryClient';
import { dropUserEntriesOnUserChange } from './userEntries';
import { RootStack } from './RootStack';
import { renderScreen } from './screens';
import styles from './RootLayout.module.css';

/**
 * The outermost screen: the query cache, the access-policy watcher and the root stack.
 * Nothing waits for the faces or the signed-in state; the restore starts after the
 * first draw.
 */
export function RootLayout({ queryClient: given }: { queryClient?: QueryClient }) {
  const [queryClient] = useState(() => given ?? createQueryClient());

  useEffect(() => {
    // Shares one run however often it is asked for.
    void authStore.getState().bootstrap();
    void hydrateDownloads();
  }, []);

  useEffect(() => dropUserEntriesOnUserChange(authStore, queryClient), [queryClient]);

  return (
    <div className={styles.root}>
      <SafeAreaProvider>
        <QueryClientProvider client={queryClient}>
          <AccessPolicyWatcher fetchPolicy={getAccessPolicy} />
          <AppUpdateProvider>
            <AppUpdateNotice />
            <NavigationProvider>
              <RootStack renderScreen={renderScreen} />
            </NavigationProvider>
          </AppUpdateProvider>
        </QueryClientProvider>
      </SafeAreaProvider>
    </div>
  );
}

/**
 * The app: the root layout over the window's own address and history, with the cache
 * the start-up may already have filled.
 */
export function App({ queryClient }: { queryClient?: QueryClient }) {
  return (
    <BrowserRouter>
      <RootLayout queryClient={queryClient} />
    </BrowserRouter>
  );
}

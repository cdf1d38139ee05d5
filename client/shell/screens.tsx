import { lazy, Suspense } from 'react';
import type { ComponentType } from 'react';
import { HomeScreen } from '../screens/home/HomeScreen';
import { NotBuiltScreen, UnknownPathScreen } from './PlaceholderScreen';
import { matchRoute } from './routes';
import type { RouteName } from './routes';

/**
 * A screen loaded on first use, in a chunk of its own, so the first frame's script
 * carries only the home screen.
 */
function lazyScreen<Module>(
  load: () => Promise<Module>,
  pick: (loaded: Module) => ComponentType,
): ComponentType {
  return lazy(() => load().then((loaded) => ({ default: pick(loaded) })));
}

/**
 * The screen of each route; routes without an entry show the not-built placeholder.
 * Everything but home is loaded on first use: add entries with `lazyScreen`.
 */
export const SCREENS: Partial<Record<RouteName, ComponentType>> = {
  index: HomeScreen,
  television: lazyScreen(
    () => import('../screens/live/LiveScreen'),
    (loaded) => loaded.LiveScreen,
  ),
  'title/[slug]': lazyScreen(
    () => import('../screens/title/TitleScreen'),
    (loaded) => loaded.TitleScreen,
  ),
  'watch/[slug]': lazyScreen(
    () => import('../playback/WatchScreen'),
    (loaded) => loaded.WatchScreen,
  ),
  catalog: lazyScreen(
    () => import('../screens/catalog/CategoriesScreen'),
    (loaded) => loaded.CategoriesScreen,
  ),
  'category/[key]': lazyScreen(
    () => import('../screens/category/CategoryRoute'),
    (loaded) => loaded.CategoryRoute,
  ),
  search: lazyScreen(
    () => import('../screens/search/SearchScreen'),
    (loaded) => loaded.SearchScreen,
  ),
  'collection/[id]': lazyScreen(
    () => import('../screens/collection/CollectionScreen'),
    (loaded) => loaded.CollectionScreen,
  ),
  'tv/[slug]': lazyScreen(
    () => import('../playback/live/LiveChannelScreen'),
    (loaded) => loaded.LiveChannelScreen,
  ),
  login: lazyScreen(
    () => import('../screens/login/LoginScreen'),
    (loaded) => loaded.LoginScreen,
  ),
  profile: lazyScreen(
    () => import('../screens/profile/ProfileScreen'),
    (loaded) => loaded.ProfileScreen,
  ),
  'subscription/index': lazyScreen(
    () => import('../screens/subscription/PurchaseScreen'),
    (loaded) => loaded.PurchaseScreen,
  ),
  downloads: lazyScreen(
    () => import('../screens/downloads/DownloadsScreen'),
    (loaded) => loaded.DownloadsScreen,
  ),
  'downloads/[id]': lazyScreen(
    () => import('../screens/downloads/OfflinePlayerScreen'),
    (loaded) => loaded.OfflinePlayerScreen,
  ),
  'subscription/result': lazyScreen(
    () => import('../screens/subscription/ResultScreen'),
    (loaded) => loaded.ResultScreen,
  ),
};

export function renderScreen(path: string) {
  const match = matchRoute(path);
  if (!match) return <UnknownPathScreen />;
  const ScreenComponent = SCREENS[match.route.name] ?? NotBuiltScreen;
  // A screen whose chunk is still on its way shows the layer's background.
  return (
    <Suspense fallback={null}>
      <ScreenComponent />
    </Suspense>
  );
}

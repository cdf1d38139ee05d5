import type { ComponentType } from 'react';
import { LiveChannelScreen } from '../playback/live/LiveChannelScreen';
import { WatchScreen } from '../playback/WatchScreen';
import { HomeScreen } from '../screens/home/HomeScreen';
import { LiveScreen } from '../screens/live/LiveScreen';
import { TitleScreen } from '../screens/title/TitleScreen';
import { NotBuiltScreen, UnknownPathScreen } from './PlaceholderScreen';
import { matchRoute } from './routes';

/** The screen of each route; routes without an entry show the not-built placeholder. */
export const SCREENS: Partial<Record<string, ComponentType>> = {
  index: HomeScreen,
  television: LiveScreen,
  'title/[slug]': TitleScreen,
  'watch/[slug]': WatchScreen,
  'tv/[slug]': LiveChannelScreen,
};

export function renderScreen(path: string) {
  const match = matchRoute(path);
  if (!match) return <UnknownPathScreen />;
  const ScreenComponent = SCREENS[match.route.name] ?? NotBuiltScreen;
  return <ScreenComponent />;
}

import { memo, useMemo } from 'react';
import type { ReactNode } from 'react';
import { RouteContext } from './routeContext';
import { matchRoute } from './routes';

export interface ScreenSlotProps {
  path: string;
  focused: boolean;
  renderScreen: (path: string) => ReactNode;
}

/** One screen with its route; drawn again only when its path or focus changes. */
export const ScreenSlot = memo(function ScreenSlot({
  path,
  focused,
  renderScreen,
}: ScreenSlotProps) {
  const route = useMemo(
    () => ({ path, params: matchRoute(path)?.params ?? {}, focused }),
    [path, focused],
  );
  const screen = useMemo(() => renderScreen(path), [renderScreen, path]);
  return <RouteContext.Provider value={route}>{screen}</RouteContext.Provider>;
});

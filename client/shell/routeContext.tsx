import { createContext, useContext } from 'react';

export interface RouteContextValue {
  /** The path this screen was opened with, query included. */
  path: string;
  /** Path and query parameters. */
  params: Record<string, string>;
  /** Whether this screen is the one the user sees now. */
  focused: boolean;
}

export const RouteContext = createContext<RouteContextValue>({
  path: '/',
  params: {},
  focused: true,
});

export function useRoute(): RouteContextValue {
  return useContext(RouteContext);
}

export function useRouteParam(name: string): string {
  return useContext(RouteContext).params[name] ?? '';
}

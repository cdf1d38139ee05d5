import { createContext, useContext } from 'react';
import type { ReactNode } from 'react';

export interface SafeAreaInsets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** A desktop window has no notches or system bars inside it. */
export const DESKTOP_INSETS: SafeAreaInsets = { top: 0, right: 0, bottom: 0, left: 0 };

const SafeAreaContext = createContext<SafeAreaInsets>(DESKTOP_INSETS);

export function SafeAreaProvider({
  insets = DESKTOP_INSETS,
  children,
}: {
  insets?: SafeAreaInsets;
  children: ReactNode;
}) {
  return <SafeAreaContext.Provider value={insets}>{children}</SafeAreaContext.Provider>;
}

export function useSafeAreaInsets(): SafeAreaInsets {
  return useContext(SafeAreaContext);
}

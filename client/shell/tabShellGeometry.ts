// Geometry of the tab shell: a bottom bar in narrow windows, a side rail on the right
// edge from DESKTOP_NAV_BREAKPOINT.

import type { SafeAreaInsets } from '../ui/safeArea';

export const DESKTOP_NAV_BREAKPOINT = 1024;

export interface TabBarGeometry {
  form: 'bar' | 'rail';
  /** Width of the bar or rail; the bar spans the window. */
  width: number;
  /** Height of the bar; null for the rail, which spans the window's height. */
  height: number | null;
  paddingTop: number;
  paddingBottom: number;
  paddingHorizontal: number;
  /** The 1-unit separator: above the bar, left of the rail. */
  separatorSide: 'top' | 'left';
  label: { size: number; paddingBottom: number; besideIcon: boolean };
  /** Item box of the rail; the bar uses its default item box. */
  item: { minHeight: number; marginVertical: number; radius: number; iconMarginHorizontal: number };
  activeBackground: boolean;
  hiddenWithKeyboard: boolean;
}

export function tabBarForm(windowWidth: number): 'bar' | 'rail' {
  return windowWidth >= DESKTOP_NAV_BREAKPOINT ? 'rail' : 'bar';
}

export function tabBarGeometry(windowWidth: number, insets: SafeAreaInsets): TabBarGeometry {
  if (tabBarForm(windowWidth) === 'rail') {
    return {
      form: 'rail',
      width: 248,
      height: null,
      paddingTop: Math.max(insets.top, 24),
      paddingBottom: Math.max(insets.bottom, 24),
      paddingHorizontal: 12,
      separatorSide: 'left',
      label: { size: 14, paddingBottom: 0, besideIcon: true },
      item: { minHeight: 52, marginVertical: 4, radius: 12, iconMarginHorizontal: 4 },
      activeBackground: true,
      hiddenWithKeyboard: false,
    };
  }
  const bottom = Math.max(insets.bottom, 12);
  return {
    form: 'bar',
    width: windowWidth,
    height: 60 + bottom,
    paddingTop: 6,
    paddingBottom: bottom,
    paddingHorizontal: 0,
    separatorSide: 'top',
    label: { size: 11, paddingBottom: 2, besideIcon: false },
    item: { minHeight: 0, marginVertical: 0, radius: 0, iconMarginHorizontal: 0 },
    activeBackground: false,
    hiddenWithKeyboard: true,
  };
}

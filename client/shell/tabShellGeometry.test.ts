import { describe, expect, it } from 'vitest';
import { DESKTOP_INSETS } from '../ui/safeArea';
import { DESKTOP_NAV_BREAKPOINT, tabBarGeometry } from './tabShellGeometry';

describe('tab shell geometry', () => {
  it('switches to the rail at exactly 1024', () => {
    expect(DESKTOP_NAV_BREAKPOINT).toBe(1024);
    expect(tabBarGeometry(1023, DESKTOP_INSETS).form).toBe('bar');
    expect(tabBarGeometry(1024, DESKTOP_INSETS).form).toBe('rail');
  });

  it('draws a 72-unit bottom bar on the desktop', () => {
    expect(tabBarGeometry(800, DESKTOP_INSETS)).toMatchObject({
      width: 800,
      height: 72,
      paddingTop: 6,
      paddingBottom: 12,
      paddingHorizontal: 0,
      separatorSide: 'top',
      label: { size: 11, paddingBottom: 2, besideIcon: false },
      activeBackground: false,
    });
  });

  it('draws a 248-unit rail with its item boxes', () => {
    expect(tabBarGeometry(1280, DESKTOP_INSETS)).toMatchObject({
      width: 248,
      height: null,
      paddingTop: 24,
      paddingBottom: 24,
      paddingHorizontal: 12,
      separatorSide: 'left',
      label: { size: 14, paddingBottom: 0, besideIcon: true },
      item: { minHeight: 52, marginVertical: 4, radius: 12, iconMarginHorizontal: 4 },
      activeBackground: true,
    });
  });

  it('grows with larger insets', () => {
    const insets = { top: 30, right: 0, bottom: 34, left: 0 };
    expect(tabBarGeometry(400, insets)).toMatchObject({ height: 94, paddingBottom: 34 });
    expect(tabBarGeometry(1200, insets)).toMatchObject({ paddingTop: 30, paddingBottom: 34 });
  });
});

// Width rules of the poster grids. Widths are the web view's CSS pixels.
import { DESKTOP_NAV_BREAKPOINT, tabBarGeometry } from '../../shell/tabShellGeometry';
import { DESKTOP_INSETS } from '../safeArea';
import { gridColumns } from '../layout';

export const GRID_PADDING = 16;
export const GRID_GAP = 12;

/**
 * The width a tab screen occupies: the whole window above a bottom bar, the window
 * less the side rail from DESKTOP_NAV_BREAKPOINT.
 */
export function tabScreenWidth(windowWidth: number): number {
  if (windowWidth < DESKTOP_NAV_BREAKPOINT) return windowWidth;
  return Math.max(0, windowWidth - tabBarGeometry(windowWidth, DESKTOP_INSETS).width);
}

export interface PosterGridMetrics {
  columns: number;
  cardWidth: number;
}

/**
 * Columns follow the window width; the card width starts from the screen's own width,
 * so cards fit their cells beside the rail as they do above the bar.
 */
export function posterGridMetrics(windowWidth: number): PosterGridMetrics {
  const columns = gridColumns(windowWidth);
  const width = tabScreenWidth(windowWidth);
  return {
    columns,
    cardWidth: Math.max(0, (width - 2 * GRID_PADDING - GRID_GAP * (columns - 1)) / columns),
  };
}

/** Items in rows of `columns`, in list order. */
export function rowsOf<T>(items: readonly T[], columns: number): T[][] {
  const rows: T[][] = [];
  for (let start = 0; start < items.length; start += columns) {
    rows.push(items.slice(start, start + columns));
  }
  return rows;
}

/** The next page is asked for once the end is this many view heights away. */
export const END_REACHED_FRACTION = 0.45;

export function endInReach(distanceToEnd: number, viewHeight: number): boolean {
  return viewHeight > 0 && distanceToEnd <= END_REACHED_FRACTION * viewHeight;
}

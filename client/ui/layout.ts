// Width rules shared by the browsing screens. Widths are the web view's CSS pixels.

/** Grid columns for poster grids: 2 below 520, 3 from 520, 4 from 700, 5 from 1000. */
export function gridColumns(windowWidth: number): number {
  if (windowWidth >= 1000) return 5;
  if (windowWidth >= 700) return 4;
  if (windowWidth >= 520) return 3;
  return 2;
}

export const RAIL_PADDING = 16;
export const RAIL_GAP = 12;
export const RAIL_MAX_CARD_WIDTH = 146;

/** Card width in a horizontal rail: two cards fit a narrow window, never wider than 146. */
export function railCardWidth(windowWidth: number): number {
  return Math.min(RAIL_MAX_CARD_WIDTH, (windowWidth - 2 * RAIL_PADDING - RAIL_GAP) / 2);
}

/** Distance between two snap points of a rail. */
export function railSnapInterval(cardWidth: number): number {
  return cardWidth + RAIL_GAP;
}

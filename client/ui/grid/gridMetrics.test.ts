import { describe, expect, it } from 'vitest';
import { endInReach, posterGridMetrics, rowsOf, tabScreenWidth } from './gridMetrics';

describe('poster grid metrics', () => {
  it.each([
    // Bottom bar: the formula starts from the window width.
    [400, 2, (400 - 32 - 12) / 2],
    [519, 2, (519 - 32 - 12) / 2],
    [520, 3, (520 - 32 - 24) / 3],
    [700, 4, (700 - 32 - 36) / 4],
    [999, 4, (999 - 32 - 36) / 4],
    [1000, 5, (1000 - 32 - 48) / 5],
    [1023, 5, (1023 - 32 - 48) / 5],
    // Side rail: it starts from the 248 units narrower screen.
    [1024, 5, (776 - 32 - 48) / 5],
    [1280, 5, (1032 - 32 - 48) / 5],
  ])('window %d: %d columns of %d', (width, columns, cardWidth) => {
    expect(posterGridMetrics(width)).toEqual({ columns, cardWidth });
  });

  it('fits each card and its 8-unit margins into its column beside the rail', () => {
    for (const width of [1024, 1280, 1600, 1920]) {
      const { columns, cardWidth } = posterGridMetrics(width);
      const column = (tabScreenWidth(width) - 24) / columns;
      expect(cardWidth).toBeLessThan(column);
    }
  });

  it('splits items into rows in list order, the last one short', () => {
    expect(rowsOf([1, 2, 3, 4, 5], 2)).toEqual([[1, 2], [3, 4], [5]]);
    expect(rowsOf([], 3)).toEqual([]);
  });

  it.each([
    [450, 1000, true],
    [451, 1000, false],
    [0, 0, false],
  ])('end %d away in a view of %d is in reach: %s', (distance, view, expected) => {
    expect(endInReach(distance, view)).toBe(expected);
  });
});

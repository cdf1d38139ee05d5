import { describe, expect, it } from 'vitest';
import {
  categoryCardLabel,
  categoryCountLine,
  getCategoryGridMetrics,
  splitCategories,
} from './categoriesRules';
import type { Category } from '../../core';

describe('category grid metrics', () => {
  it.each([
    [360, 2, 174],
    [391, 2, 189.5],
    [392, 2, 190],
    [594, 3, 190],
    [1000, 5, 190.4],
    [1648, 7, 225.14],
    [4000, 7, (4000 - 72) / 7],
    [100, 2, 44],
    [0, 2, 0],
    [-50, 2, 0],
  ])('width %d gives %d columns of %d', (width, columns, cardWidth) => {
    const metrics = getCategoryGridMetrics(width);
    expect(metrics.columns).toBe(columns);
    expect(metrics.cardWidth).toBeCloseTo(cardWidth, 2);
  });
});

describe('category cards', () => {
  const category = (key: string, kind: Category['kind']): Category => ({
    key,
    title: key,
    defaultTitle: key,
    kind,
    url: '',
    imageUrl: null,
    itemsCount: 1250,
  });

  it('counts in Persian digits on the card and in Latin digits in its name', () => {
    expect(categoryCountLine(1250)).toBe('۱٬۲۵۰ فیلم');
    expect(categoryCardLabel({ title: 'درام', itemsCount: 1250 })).toBe('درام، 1250 فیلم');
  });

  it('splits collections from genres in the service order', () => {
    const list = [category('a', 'genre'), category('b', 'collection'), category('c', 'genre')];
    const { collections, genres } = splitCategories(list);
    expect(collections.map((entry) => entry.key)).toEqual(['b']);
    expect(genres.map((entry) => entry.key)).toEqual(['a', 'c']);
    expect(splitCategories([])).toEqual({ collections: [], genres: [] });
  });
});

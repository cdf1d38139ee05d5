// Rules of the categories tab: texts, the card grid's metrics and the card's names.
import type { Category } from '../../core';

export const CATEGORIES_TEXTS = {
  heading: 'دستهبندیها',
  intro: 'فیلم مورد علاقهتان را از میان مجموعهها و ژانرهای مختلف پیدا کنید.',
  loading: 'در حال دریافت دستهبندیها…',
  featured: 'دستهبندیهای ویژه',
  genres: 'ژانرها',
} as const;

export const CATEGORY_GRID_GAP = 12;
const MIN_CARD = 190;

export interface CategoryGridMetrics {
  columns: number;
  cardWidth: number;
}

/** As many cards of at least 190 as fit with 12-unit gaps, between 2 and 7. */
export function getCategoryGridMetrics(width: number): CategoryGridMetrics {
  const w = Math.max(0, width);
  const columns = Math.max(
    2,
    Math.min(7, Math.floor((w + CATEGORY_GRID_GAP) / (MIN_CARD + CATEGORY_GRID_GAP))),
  );
  return {
    columns,
    cardWidth: w > 0 ? (w - CATEGORY_GRID_GAP * (columns - 1)) / columns : 0,
  };
}

const faNumber = new Intl.NumberFormat('fa-IR');

export function categoryCountLine(itemsCount: number): string {
  return `${faNumber.format(itemsCount)} فیلم`;
}

export function categoryCardLabel(category: Pick<Category, 'title' | 'itemsCount'>): string {
  return `${category.title}، ${String(category.itemsCount)} فیلم`;
}

/** The two sections in the service's order; a section may be empty. */
export function splitCategories(categories: readonly Category[]): {
  collections: Category[];
  genres: Category[];
} {
  return {
    collections: categories.filter((category) => category.kind === 'collection'),
    genres: categories.filter((category) => category.kind === 'genre'),
  };
}

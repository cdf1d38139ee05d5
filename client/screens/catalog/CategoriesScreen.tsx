// The categories tab: the service's categories as picture cards in two sections,
// featured collections and genres; a card opens that category's catalogue.
import { useQuery } from '@tanstack/react-query';
import { createElement, useLayoutEffect, useRef, useState } from 'react';
import { getCategories } from '../../core';
import type { Category } from '../../core';
import { catalogKeys } from '../../core/catalog/catalogKeys';
import { useNavigation } from '../../shell/navigation';
import { routePath } from '../../shell/routes';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { FilmSlateIcon, ShapesIcon } from './icons';
import type { Icon } from './icons';
import {
  CATEGORIES_TEXTS,
  categoryCardLabel,
  categoryCountLine,
  getCategoryGridMetrics,
  splitCategories,
} from './categoriesRules';
import styles from './CategoriesScreen.module.css';

export const CATEGORIES_STALE_MS = 60_000;

/** The categories entry both category screens read. */
export function useCategories() {
  return useQuery({
    queryKey: catalogKeys.categories,
    queryFn: getCategories,
    staleTime: CATEGORIES_STALE_MS,
  });
}

function CategoryCard({ category, width }: { category: Category; width: number }) {
  const { push } = useNavigation();
  return (
    <button
      type="button"
      className={styles.card}
      style={{ width }}
      aria-label={categoryCardLabel(category)}
      onClick={() => push(routePath('/category/[key]', { key: category.key }))}
    >
      {category.imageUrl ? (
        <img className={styles.image} src={category.imageUrl} alt="" draggable={false} />
      ) : null}
      <span className={styles.veil} />
      <span className={styles.text}>
        <span className={styles.name} dir="auto">
          {category.title}
        </span>
        <span className={styles.count} dir="rtl">
          {categoryCountLine(category.itemsCount)}
        </span>
      </span>
    </button>
  );
}

function Section(props: { title: string; icon: Icon; categories: Category[]; cardWidth: number }) {
  return (
    <section className={styles.section} aria-label={props.title}>
      <div className={styles.sectionTitle}>
        {createElement(props.icon, { size: 22, color: colors.brandLight, 'aria-hidden': true })}
        <h2 className={styles.sectionHeading}>{props.title}</h2>
      </div>
      <div className={styles.grid}>
        {props.cardWidth > 0
          ? props.categories.map((category) => (
              <CategoryCard key={category.key} category={category} width={props.cardWidth} />
            ))
          : null}
      </div>
    </section>
  );
}

export function CategoriesScreen() {
  const categories = useCategories();
  const area = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const loaded = categories.data !== undefined;
  useLayoutEffect(() => {
    const element = area.current;
    if (!element) return undefined;
    const measure = () => setWidth(element.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [loaded]);

  if (categories.isPending) {
    return (
      <Screen>
        <LoadingState label={CATEGORIES_TEXTS.loading} />
      </Screen>
    );
  }
  if (categories.isError) {
    return (
      <Screen>
        <ErrorState message={categories.error.message} onRetry={() => void categories.refetch()} />
      </Screen>
    );
  }
  const { collections, genres } = splitCategories(categories.data);
  const { cardWidth } = getCategoryGridMetrics(width);
  return (
    <Screen>
      <div className={styles.scroller} data-scroller="categories">
        <div className={styles.content}>
          <h1 className={styles.heading}>{CATEGORIES_TEXTS.heading}</h1>
          <p className={styles.intro}>{CATEGORIES_TEXTS.intro}</p>
          <div ref={area} className={styles.sections}>
            <Section
              title={CATEGORIES_TEXTS.featured}
              icon={FilmSlateIcon}
              categories={collections}
              cardWidth={cardWidth}
            />
            <Section
              title={CATEGORIES_TEXTS.genres}
              icon={ShapesIcon}
              categories={genres}
              cardWidth={cardWidth}
            />
          </div>
        </div>
      </div>
    </Screen>
  );
}

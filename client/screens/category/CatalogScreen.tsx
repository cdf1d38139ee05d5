// A category's catalogue: an endless poster grid of the titles its filters select,
// fetched page by page as the user nears the end.
import { useInfiniteQuery } from '@tanstack/react-query';
import { useCallback, useMemo } from 'react';
import { getCatalog } from '../../core';
import type { CatalogQuery } from '../../core';
import { catalogKeys } from '../../core/catalog/catalogKeys';
import { BackButton } from '../../ui/BackButton';
import { posterGridMetrics } from '../../ui/grid/gridMetrics';
import { PosterGrid } from '../../ui/grid/PosterGrid';
import { Screen } from '../../ui/Screen';
import { EmptyState, ErrorState, LoadingState } from '../../ui/states';
import { useWindowWidth } from '../../ui/useWindowWidth';
import { CATALOG_TEXTS, catalogBody, catalogPageQuery, nextCatalogPage } from './catalogRules';
import styles from './CatalogScreen.module.css';

export interface CatalogScreenProps {
  title: string;
  base: CatalogQuery;
  onBack: () => void;
}

export function CatalogScreen({ title, base, onBack }: CatalogScreenProps) {
  const { columns, cardWidth } = posterGridMetrics(useWindowWidth());
  const catalog = useInfiniteQuery({
    queryKey: catalogKeys.catalog(base),
    queryFn: ({ pageParam }) => getCatalog(catalogPageQuery(base, pageParam)),
    initialPageParam: 1,
    getNextPageParam: nextCatalogPage,
  });
  const items = useMemo(
    () => catalog.data?.pages.flatMap((page) => page.items) ?? [],
    [catalog.data],
  );
  const { hasNextPage, isFetchingNextPage, isError, fetchNextPage } = catalog;
  const onEndReached = useCallback(() => {
    if (hasNextPage && !isFetchingNextPage && !isError)
      void fetchNextPage({ cancelRefetch: false });
  }, [hasNextPage, isFetchingNextPage, isError, fetchNextPage]);

  const body = catalogBody({
    hasData: catalog.data !== undefined,
    failed: catalog.isError,
    errorMessage: catalog.error?.message ?? '',
    itemCount: items.length,
  });
  const header = (
    <div className={styles.header}>
      <div className={styles.headingRow}>
        <BackButton onPress={onBack} />
        <h1 className={styles.heading} dir="auto">
          {title}
        </h1>
      </div>
      <p className={styles.subtitle}>{CATALOG_TEXTS.subtitle}</p>
    </div>
  );
  let placeholder = null;
  if (body.kind === 'loading') placeholder = <LoadingState />;
  // The retry asks for the pages again from the first.
  if (body.kind === 'error')
    placeholder = <ErrorState message={body.message} onRetry={() => void catalog.refetch()} />;
  if (body.kind === 'empty') placeholder = <EmptyState message={CATALOG_TEXTS.empty} />;
  return (
    <Screen>
      <PosterGrid
        name="catalog"
        items={items}
        columns={columns}
        cardWidth={cardWidth}
        header={header}
        placeholder={placeholder}
        footer={
          body.kind === 'grid' && isFetchingNextPage ? (
            <LoadingState label={CATALOG_TEXTS.loadingMore} />
          ) : null
        }
        onEndReached={onEndReached}
      />
    </Screen>
  );
}

// The route of one category: finds it in the categories entry and opens its catalogue.
import { useMemo } from 'react';
import { categoryCatalogParams } from '../../core/catalog/categoryParams';
import { useNavigation } from '../../shell/navigation';
import { useRouteParam } from '../../shell/routeContext';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { useCategories } from '../catalog/CategoriesScreen';
import { CATALOG_TEXTS } from './catalogRules';
import { CatalogScreen } from './CatalogScreen';

export function CategoryRoute() {
  const key = useRouteParam('key');
  const { back } = useNavigation();
  const categories = useCategories();
  const category = categories.data?.find((entry) => entry.key === key);
  const base = useMemo(() => (category ? categoryCatalogParams(category.url) : null), [category]);

  if (categories.isPending) {
    return (
      <Screen>
        <LoadingState />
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
  if (!category || !base) {
    return (
      <Screen>
        <ErrorState message={CATALOG_TEXTS.notFound} />
      </Screen>
    );
  }
  return <CatalogScreen key={key} title={category.title} base={base} onBack={back} />;
}

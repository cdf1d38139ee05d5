// One of the user's lists: a plain list of rows, each leading to its title.
import { useQuery } from '@tanstack/react-query';
import { getCollection } from '../../core';
import type { CollectionItem } from '../../core';
import { catalogKeys } from '../../core/catalog/catalogKeys';
import { useNavigation } from '../../shell/navigation';
import { useRouteParam } from '../../shell/routeContext';
import { routePath } from '../../shell/routes';
import { BackButton } from '../../ui/BackButton';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { COLLECTION_TEXTS, itemLines } from './collectionRules';
import { FilmSlateIcon } from './icons';
import styles from './CollectionScreen.module.css';

function Row({ item }: { item: CollectionItem }) {
  const { push } = useNavigation();
  const slug = item.slug;
  return (
    <button
      type="button"
      className={styles.row}
      disabled={!slug}
      onClick={() => {
        if (slug) push(routePath('/title/[slug]', { slug }));
      }}
    >
      {item.posterUrl ? (
        <img className={styles.poster} src={item.posterUrl} alt="" draggable={false} />
      ) : (
        <span className={styles.poster}>
          <FilmSlateIcon size={24} color={colors.muted} aria-hidden="true" />
        </span>
      )}
      <span className={styles.text}>
        <span className={styles.name} dir="auto">
          {item.title}
        </span>
        {itemLines(item).map((line, index) => (
          <span key={index} className={styles.line} dir="auto">
            {line}
          </span>
        ))}
      </span>
    </button>
  );
}

export function CollectionScreen() {
  const id = useRouteParam('id');
  const { back } = useNavigation();
  const collection = useQuery({
    queryKey: catalogKeys.collection(id),
    queryFn: () => getCollection(id),
  });
  const record = collection.data;

  let body;
  if (record === undefined && collection.isPending) body = <LoadingState />;
  else if (collection.isError || record === undefined)
    body = (
      <ErrorState message={collection.error?.message} onRetry={() => void collection.refetch()} />
    );
  else if (record.items.length > 0)
    body = (
      <div className={styles.list} data-scroller="collection">
        {record.items.map((item, index) => (
          <Row key={`${item.id}-${String(index)}`} item={item} />
        ))}
      </div>
    );
  else
    body = (
      <div className={styles.empty}>
        <FilmSlateIcon size={44} color={colors.muted} aria-hidden="true" />
        <p className={styles.emptyLine}>{COLLECTION_TEXTS.empty}</p>
      </div>
    );

  return (
    <Screen>
      <div className={styles.header}>
        <BackButton onPress={back} />
        <h1 className={styles.heading} dir="auto">
          {collection.isError || !record ? COLLECTION_TEXTS.fallbackName : record.name}
        </h1>
      </div>
      {body}
    </Screen>
  );
}

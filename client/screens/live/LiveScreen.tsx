// The television tab: the channel grid, narrowed by a category chip and a name typed
// in the search box, growing page by page as the user nears its end.
import { useInfiniteQuery, useQuery } from '@tanstack/react-query';
import { useVirtualizer } from '@tanstack/react-virtual';
import { createElement, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { getLiveCategories, getLiveChannels } from '../../core';
import type { LiveCategory } from '../../core';
import { gridColumns } from '../../ui/layout';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { useWindowWidth } from '../../ui/useWindowWidth';
import { MagnifyingGlassIcon, XIcon } from './icons';
import { LiveChannelCard } from './LiveChannelCard';
import {
  LIVE_LIST_TEXTS,
  categoryIcon,
  channelsRequest,
  chipLabel,
  listBody,
  liveListKeys,
  nextPageParam,
  shouldFetchNextPage,
} from './liveRules';
import { useDebouncedSearch } from './useDebouncedSearch';
import styles from './LiveScreen.module.css';
import { useGridTop } from '../../ui/grid/useGridTop';
import { rowsOf } from '../../ui/grid/gridMetrics';

/** A row of cards before it is measured: a 172 card and 8 above and below it. */
const ROW_ESTIMATE = 188;

function CategoryChip(props: {
  name: string;
  slug: string | null;
  active: boolean;
  onPress: () => void;
}) {
  return (
    <button
      type="button"
      className={styles.chip}
      data-active={props.active}
      aria-label={chipLabel(props.name)}
      aria-pressed={props.active}
      onClick={props.onPress}
    >
      {createElement(categoryIcon(props.slug), {
        size: 17,
        weight: props.active ? 'fill' : 'regular',
        color: props.active ? colors.text : colors.brandLight,
        'aria-hidden': true,
      })}
      <span className={styles.chipLabel} dir="auto">
        {props.name}
      </span>
    </button>
  );
}

function CategoryChips(props: {
  categories: LiveCategory[];
  selected: string | undefined;
  onSelect: (slug: string | undefined) => void;
}) {
  if (props.categories.length === 0) return null;
  return (
    <div className={styles.chipScroller}>
      <div className={styles.chipRow}>
        <CategoryChip
          name={LIVE_LIST_TEXTS.allChip}
          slug={null}
          active={props.selected === undefined}
          onPress={() => props.onSelect(undefined)}
        />
        {props.categories.map((category) => (
          <CategoryChip
            key={category.id}
            name={category.name}
            slug={category.slug}
            active={props.selected === category.slug}
            onPress={() => props.onSelect(category.slug)}
          />
        ))}
      </div>
    </div>
  );
}

function SearchBox(props: { text: string; onChange: (text: string) => void }) {
  return (
    <div className={styles.searchBox}>
      <MagnifyingGlassIcon size={20} color={colors.muted} aria-hidden="true" />
      <input
        className={styles.searchInput}
        type="text"
        dir="rtl"
        value={props.text}
        placeholder={LIVE_LIST_TEXTS.searchPlaceholder}
        aria-label={LIVE_LIST_TEXTS.searchLabel}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
        spellCheck={false}
        enterKeyHint="search"
        onChange={(event) => props.onChange(event.target.value)}
      />
      {props.text !== '' ? (
        <button
          type="button"
          className={styles.clearButton}
          aria-label={LIVE_LIST_TEXTS.clearSearchLabel}
          onClick={() => props.onChange('')}
        >
          <XIcon size={18} color={colors.muted} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}

export function LiveScreen() {
  const columns = gridColumns(useWindowWidth());
  const [selected, setSelected] = useState<string | undefined>(undefined);
  const [boxText, setBoxText] = useState('');
  const search = useDebouncedSearch(boxText);

  const categories = useQuery({ queryKey: liveListKeys.categories, queryFn: getLiveCategories });
  const channels = useInfiniteQuery({
    queryKey: liveListKeys.channels(selected, search),
    queryFn: ({ pageParam }) => getLiveChannels(channelsRequest(selected, search, pageParam)),
    initialPageParam: 1,
    getNextPageParam: nextPageParam,
  });
  const items = useMemo(
    () => channels.data?.pages.flatMap((page) => page.items) ?? [],
    [channels.data],
  );
  const rows = useMemo(() => rowsOf(items, columns), [items, columns]);
  const pageCount = channels.data?.pages.length ?? 0;

  const scroller = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const gridTop = useGridTop(header, grid);

  // The virtualiser's measurements are read afresh on every draw, never memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: 3,
    scrollMargin: gridTop,
    // A new column count is a new layout: every row is measured afresh.
    getItemKey: (index) => `${columns}:${rows[index]?.[0]?.id ?? index}`,
  });

  const { hasNextPage, isFetchingNextPage, fetchNextPage } = channels;
  const askForMore = useCallback(() => {
    const element = scroller.current;
    if (!element) return;
    const wanted = shouldFetchNextPage({
      distanceToEnd: element.scrollHeight - element.scrollTop - element.clientHeight,
      viewHeight: element.clientHeight,
      hasNextPage,
      fetchingNextPage: isFetchingNextPage,
    });
    if (wanted) void fetchNextPage({ cancelRefetch: false });
  }, [hasNextPage, isFetchingNextPage, fetchNextPage]);
  // A page that arrived (or a new layout) may leave the end in reach without a scroll.
  // A failed page is not asked for again here: only the next approach asks for it.
  const latestAsk = useRef(askForMore);
  useEffect(() => {
    latestAsk.current = askForMore;
  });
  useEffect(() => {
    const frame = requestAnimationFrame(() => latestAsk.current());
    return () => cancelAnimationFrame(frame);
  }, [pageCount, columns]);

  const body = listBody({
    channelCount: items.length,
    pending: channels.data === undefined && (channels.isPending || channels.isFetching),
    failed: channels.isError,
    errorMessage: channels.error?.message ?? '',
    search,
  });

  return (
    <Screen>
      <div
        ref={scroller}
        className={styles.scroller}
        data-scroller="television"
        onScroll={askForMore}
      >
        <div ref={header} className={styles.header}>
          <div className={styles.titleRow}>
            <h1 className={styles.heading}>{LIVE_LIST_TEXTS.heading}</h1>
            <SearchBox text={boxText} onChange={setBoxText} />
          </div>
          <CategoryChips
            categories={categories.data ?? []}
            selected={selected}
            onSelect={setSelected}
          />
        </div>
        <div
          ref={grid}
          className={styles.grid}
          style={{ height: body.kind === 'grid' ? virtualizer.getTotalSize() : 0 }}
        >
          {body.kind === 'grid'
            ? virtualizer.getVirtualItems().map((item) => (
                <div
                  key={item.key}
                  ref={virtualizer.measureElement}
                  data-index={item.index}
                  className={styles.row}
                  style={{
                    gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
                    transform: `translateY(${item.start - virtualizer.options.scrollMargin}px)`,
                  }}
                >
                  {rows[item.index]?.map((channel) => (
                    <div key={channel.id} className={styles.cell}>
                      <LiveChannelCard channel={channel} />
                    </div>
                  ))}
                </div>
              ))
            : null}
        </div>
        {body.kind === 'loading' ? <LoadingState label={LIVE_LIST_TEXTS.loading} /> : null}
        {body.kind === 'error' ? (
          <ErrorState message={body.message} onRetry={() => void channels.refetch()} />
        ) : null}
        {body.kind === 'empty' ? (
          <p className={styles.emptyLine} dir="rtl">
            {body.line}
          </p>
        ) : null}
        {body.kind === 'grid' && isFetchingNextPage ? (
          <LoadingState label={LIVE_LIST_TEXTS.loadingMore} />
        ) : null}
      </div>
    </Screen>
  );
}

// The search tab: a debounced search box, the recent terms while the box is empty,
// the filters sheet and one page of results in the poster grid.
import { useQuery } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { addSearchHistory, clearSearchHistory, getCatalog, getSearchHistory } from '../../core';
import { catalogKeys } from '../../core/catalog/catalogKeys';
import { useRoute } from '../../shell/routeContext';
import { posterGridMetrics } from '../../ui/grid/gridMetrics';
import { PosterGrid } from '../../ui/grid/PosterGrid';
import { Screen } from '../../ui/Screen';
import { EmptyState, ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { useWindowWidth } from '../../ui/useWindowWidth';
import { ClockCounterClockwiseIcon, FunnelIcon, MagnifyingGlassIcon, XIcon } from './icons';
import {
  SEARCH_DEBOUNCE_MS,
  SEARCH_TEXTS,
  activeSearchFilterCount,
  faDigits,
  freshFilters,
  historyChipLabel,
  isSearchable,
  keyTerm,
  searchBody,
  searchQuery,
  submittedTerm,
} from './searchRules';
import type { SearchFilters } from './searchRules';
import { SearchFiltersModal } from './SearchFiltersModal';
import styles from './SearchScreen.module.css';

function HistoryPanel(props: {
  entries: string[];
  onPick: (entry: string) => void;
  onClear: () => void;
}) {
  return (
    <div className={styles.history}>
      <div className={styles.historyHead}>
        <button
          type="button"
          className={styles.historyClear}
          aria-label={SEARCH_TEXTS.historyClearLabel}
          onClick={props.onClear}
        >
          {SEARCH_TEXTS.historyClear}
        </button>
        <h2 className={styles.historyTitle}>{SEARCH_TEXTS.historyTitle}</h2>
      </div>
      <div className={styles.historyChips}>
        {props.entries.map((entry) => (
          <button
            key={entry}
            type="button"
            className={styles.historyChip}
            aria-label={historyChipLabel(entry)}
            onClick={() => props.onPick(entry)}
          >
            <ClockCounterClockwiseIcon size={18} color={colors.brandLight} aria-hidden="true" />
            <span className={styles.historyText} dir="auto">
              {entry}
            </span>
          </button>
        ))}
      </div>
    </div>
  );
}

export function SearchScreen() {
  const { focused } = useRoute();
  const { columns, cardWidth } = posterGridMetrics(useWindowWidth());
  const [input, setInput] = useState('');
  // The effective term: the box's text, trimmed, once it has rested; a submit sets it at once.
  const [term, setTerm] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setTerm(input.trim()), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [input]);
  const [history, setHistory] = useState<string[]>([]);
  const [filters, setFilters] = useState<SearchFilters>(freshFilters);
  const [sheetOpen, setSheetOpen] = useState(false);

  const readHistory = useCallback(() => {
    void getSearchHistory().then(setHistory);
  }, []);
  useEffect(readHistory, [readHistory]);

  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (focused) box.current?.focus({ preventScroll: true });
  }, [focused]);

  const filterCount = activeSearchFilterCount(filters);
  const enabled = isSearchable(term) || filterCount > 0;
  const results = useQuery({
    queryKey: catalogKeys.search(keyTerm(term), filters),
    queryFn: () => getCatalog(searchQuery(term, filters)),
    enabled,
  });

  const submit = (text: string) => {
    const next = submittedTerm(text);
    if (next === null) return;
    setInput(next);
    setTerm(next);
    void addSearchHistory(next).then(readHistory);
  };
  const clearHistory = () => {
    void clearSearchHistory().then(() => setHistory([]));
  };
  const closeSheet = useCallback(() => setSheetOpen(false), []);

  const items = results.data?.items ?? [];
  const body = searchBody({
    term,
    historyCount: history.length,
    filterCount,
    pending: enabled && results.isPending,
    failed: results.isError,
    errorMessage: results.error?.message ?? '',
    resultCount: items.length,
  });

  const header = (
    <div className={styles.header}>
      <h1 className={styles.heading}>{SEARCH_TEXTS.heading}</h1>
      <form
        className={styles.searchBox}
        role="search"
        onSubmit={(event) => {
          event.preventDefault();
          submit(input);
        }}
      >
        <MagnifyingGlassIcon size={20} color={colors.muted} aria-hidden="true" />
        <input
          ref={box}
          className={styles.input}
          type="search"
          dir="rtl"
          value={input}
          placeholder={SEARCH_TEXTS.placeholder}
          aria-label={SEARCH_TEXTS.inputLabel}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          enterKeyHint="search"
          onChange={(event) => setInput(event.target.value)}
        />
        {input !== '' ? (
          <button
            type="button"
            className={styles.clear}
            aria-label={SEARCH_TEXTS.clearLabel}
            onClick={() => setInput('')}
          >
            <XIcon size={18} color={colors.muted} aria-hidden="true" />
          </button>
        ) : null}
      </form>
      <button
        type="button"
        className={styles.filters}
        aria-label={SEARCH_TEXTS.filtersButtonLabel}
        onClick={() => setSheetOpen(true)}
      >
        <FunnelIcon size={20} color={colors.brandLight} aria-hidden="true" />
        <span className={styles.filtersLabel}>{SEARCH_TEXTS.filtersButton}</span>
        {filterCount > 0 ? (
          <span className={styles.badge} data-testid="filter-count">
            {faDigits(filterCount)}
          </span>
        ) : null}
      </button>
    </div>
  );

  let placeholder = null;
  if (body.kind === 'history') {
    placeholder = <HistoryPanel entries={history} onPick={submit} onClear={clearHistory} />;
  } else if (body.kind === 'loading') {
    placeholder = <LoadingState label={SEARCH_TEXTS.searching} />;
  } else if (body.kind === 'error') {
    placeholder = <ErrorState message={body.message} onRetry={() => void results.refetch()} />;
  } else if (body.kind === 'empty') {
    placeholder = <EmptyState message={SEARCH_TEXTS.noResults} />;
  } else if (body.kind === 'prompt') {
    placeholder = <EmptyState message={body.line} />;
  }

  return (
    <Screen>
      <PosterGrid
        name="search"
        items={body.kind === 'results' ? items : []}
        columns={columns}
        cardWidth={cardWidth}
        header={header}
        placeholder={placeholder}
      />
      <SearchFiltersModal
        visible={sheetOpen}
        filters={filters}
        onChange={setFilters}
        onClose={closeSheet}
      />
    </Screen>
  );
}

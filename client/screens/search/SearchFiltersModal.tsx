// The filters sheet of the search tab: eight groups of choices over the catalogue's
// filter options. Every choice hands a whole new record to the change action at once.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import type { ReactNode } from 'react';
import { getCatalogFilterOptions } from '../../core';
import type { FilterOptions } from '../../core';
import { catalogKeys } from '../../core/catalog/catalogKeys';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { XIcon } from './icons';
import {
  FILTER_TEXTS,
  RATING_STEPS,
  SORT_CHOICES,
  freshFilters,
  ratingChipLabel,
  toggled,
  withField,
  yearFromText,
} from './searchRules';
import type { SearchFilters } from './searchRules';
import styles from './SearchFiltersModal.module.css';

export const FILTER_OPTIONS_STALE_MS = 300_000;

export interface SearchFiltersModalProps {
  visible: boolean;
  filters: SearchFilters;
  onChange: (filters: SearchFilters) => void;
  onClose: () => void;
}

function Chip(props: { label: string; selected: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      className={styles.chip}
      aria-label={props.label}
      aria-pressed={props.selected}
      data-selected={props.selected}
      onClick={props.onPress}
    >
      <span dir="auto">{props.label}</span>
    </button>
  );
}

function Group({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label}>
      <p className={styles.groupLabel}>{label}</p>
      <div className={styles.chips}>{children}</div>
    </div>
  );
}

function YearBox(props: {
  label: string;
  placeholder: string;
  value: number | undefined;
  onChange: (value: number | undefined) => void;
}) {
  return (
    <input
      className={styles.yearBox}
      type="text"
      inputMode="numeric"
      maxLength={4}
      dir="rtl"
      aria-label={props.label}
      placeholder={props.placeholder}
      value={props.value === undefined ? '' : String(props.value)}
      onChange={(event) => props.onChange(yearFromText(event.target.value))}
    />
  );
}

function FilterGroups(props: {
  options: FilterOptions;
  filters: SearchFilters;
  onChange: (filters: SearchFilters) => void;
}) {
  const { options, filters, onChange } = props;
  const set = <K extends keyof SearchFilters>(field: K, value: SearchFilters[K] | undefined) =>
    onChange(withField(filters, field, value));
  const types = [
    { label: FILTER_TEXTS.allTypes, value: undefined },
    { label: FILTER_TEXTS.movie, value: 'movie' as const },
    { label: FILTER_TEXTS.series, value: 'series' as const },
  ];
  return (
    <div className={styles.groups}>
      <Group label={FILTER_TEXTS.type}>
        {types.map((choice) => (
          <Chip
            key={choice.label}
            label={choice.label}
            selected={filters.type === choice.value}
            onPress={() => set('type', choice.value)}
          />
        ))}
      </Group>
      <Group label={FILTER_TEXTS.sort}>
        {SORT_CHOICES.map((choice) => (
          <Chip
            key={choice.key}
            label={choice.label}
            selected={filters.sort === choice.key}
            onPress={() => set('sort', choice.key)}
          />
        ))}
      </Group>
      <Group label={FILTER_TEXTS.rating}>
        <Chip
          label={FILTER_TEXTS.allRatings}
          selected={filters.minImdbRating === undefined}
          onPress={() => set('minImdbRating', undefined)}
        />
        {RATING_STEPS.map((step) => (
          <Chip
            key={step}
            label={ratingChipLabel(step)}
            selected={filters.minImdbRating === step}
            onPress={() => set('minImdbRating', step)}
          />
        ))}
      </Group>
      <div role="group" aria-label={FILTER_TEXTS.year}>
        <p className={styles.groupLabel}>{FILTER_TEXTS.year}</p>
        <div className={styles.years}>
          <YearBox
            label={FILTER_TEXTS.yearFromLabel}
            placeholder={`از ${String(options.yearMin)}`}
            value={filters.yearFrom}
            onChange={(value) => set('yearFrom', value)}
          />
          <YearBox
            label={FILTER_TEXTS.yearToLabel}
            placeholder={`تا ${String(options.yearMax)}`}
            value={filters.yearTo}
            onChange={(value) => set('yearTo', value)}
          />
        </div>
      </div>
      <Group label={FILTER_TEXTS.persian}>
        <Chip
          label={FILTER_TEXTS.dub}
          selected={filters.hasDub === true}
          onPress={() => set('hasDub', filters.hasDub ? undefined : true)}
        />
        <Chip
          label={FILTER_TEXTS.subtitle}
          selected={filters.hasSubtitle === true}
          onPress={() => set('hasSubtitle', filters.hasSubtitle ? undefined : true)}
        />
      </Group>
      <Group label={FILTER_TEXTS.age}>
        {options.ageRatings.map((rating) => (
          <Chip
            key={rating}
            label={rating}
            selected={filters.ageRatings.includes(rating)}
            onPress={() => set('ageRatings', toggled(filters.ageRatings, rating))}
          />
        ))}
      </Group>
      <Group label={FILTER_TEXTS.genre}>
        {options.genres.map((genre) => (
          <Chip
            key={genre.slug}
            label={genre.name}
            selected={filters.genres.includes(genre.slug)}
            onPress={() => set('genres', toggled(filters.genres, genre.slug))}
          />
        ))}
      </Group>
      <Group label={FILTER_TEXTS.country}>
        {options.countries.map((country) => (
          <Chip
            key={country}
            label={country}
            selected={filters.countries.includes(country)}
            onPress={() => set('countries', toggled(filters.countries, country))}
          />
        ))}
      </Group>
    </div>
  );
}

export function SearchFiltersModal({
  visible,
  filters,
  onChange,
  onClose,
}: SearchFiltersModalProps) {
  const options = useQuery({
    queryKey: catalogKeys.filterOptions,
    queryFn: getCatalogFilterOptions,
    staleTime: FILTER_OPTIONS_STALE_MS,
    enabled: visible,
  });
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!visible) return undefined;
    closeButton.current?.focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [visible, onClose]);

  if (!visible) return null;
  let body: ReactNode;
  if (options.data !== undefined) {
    body = <FilterGroups options={options.data} filters={filters} onChange={onChange} />;
  } else if (options.isError) {
    body = <ErrorState message={options.error.message} onRetry={() => void options.refetch()} />;
  } else {
    body = <LoadingState label={FILTER_TEXTS.loading} />;
  }
  return (
    <div className={styles.backdrop} onClick={onClose}>
      <div
        className={styles.sheet}
        role="dialog"
        aria-modal="true"
        aria-label={FILTER_TEXTS.title}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={styles.header}>
          <button
            ref={closeButton}
            type="button"
            className={styles.close}
            aria-label={FILTER_TEXTS.closeLabel}
            onClick={onClose}
          >
            <XIcon size={21} color={colors.text} aria-hidden="true" />
          </button>
          <h2 className={styles.title}>{FILTER_TEXTS.title}</h2>
        </div>
        <div className={styles.body}>{body}</div>
        <div className={styles.footer}>
          <button
            type="button"
            className={styles.reset}
            aria-label={FILTER_TEXTS.resetLabel}
            onClick={() => onChange(freshFilters())}
          >
            {FILTER_TEXTS.reset}
          </button>
          <button
            type="button"
            className={styles.show}
            aria-label={FILTER_TEXTS.showLabel}
            onClick={onClose}
          >
            {FILTER_TEXTS.show}
          </button>
        </div>
      </div>
    </div>
  );
}

// The virtualised poster grid: rows of MediaCards under a header that scrolls with
// them. Only the rows near the visible area are mounted; row boxes are reused as
// the list scrolls, and cells keep the title's id as their key.
import { useVirtualizer } from '@tanstack/react-virtual';
import { useEffect, useMemo, useRef } from 'react';
import type { ReactNode } from 'react';
import { MediaCard } from '../MediaCard';
import type { CardTitle } from '../mediaCardText';
import { endInReach, rowsOf } from './gridMetrics';
import styles from './PosterGrid.module.css';
import { useGridTop } from './useGridTop';

export interface GridTitle extends CardTitle {
  id: string;
}

export interface PosterGridProps {
  items: readonly GridTitle[];
  columns: number;
  cardWidth: number;
  /** Scrolls with the grid, above it. */
  header?: ReactNode;
  /** Shown in place of the grid (loading, failure, nothing found). */
  placeholder?: ReactNode;
  /** Under the last row. */
  footer?: ReactNode;
  /** Called when the end of the list comes within reach, by scrolling or by a new layout. */
  onEndReached?: () => void;
  /** Names the scroller for tests and benchmarks. */
  name: string;
}

/** A poster card's box: the card and 8 above and below it; the poster is 2:3. */
function rowEstimate(cardWidth: number): number {
  return Math.round(cardWidth * 1.5 + 64 + 16);
}

export function PosterGrid(props: PosterGridProps) {
  const { items, columns, cardWidth, onEndReached } = props;
  const rows = useMemo(() => rowsOf(items, columns), [items, columns]);
  const scroller = useRef<HTMLDivElement>(null);
  const header = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const gridTop = useGridTop(header, grid);

  // The virtualiser's measurements are read afresh on every draw, never memoised.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => rowEstimate(cardWidth),
    overscan: 2,
    scrollMargin: gridTop,
    // A new column count is a new layout: every row is measured afresh.
    getItemKey: (index) => `${columns}:${index}`,
  });

  const checkEnd = () => {
    const element = scroller.current;
    if (!element || !onEndReached) return;
    const distance = element.scrollHeight - element.scrollTop - element.clientHeight;
    if (endInReach(distance, element.clientHeight)) onEndReached();
  };
  // New rows (or a new layout) may leave the end in reach without a scroll.
  const latestCheck = useRef(checkEnd);
  useEffect(() => {
    latestCheck.current = checkEnd;
  });
  useEffect(() => {
    const frame = requestAnimationFrame(() => latestCheck.current());
    return () => cancelAnimationFrame(frame);
  }, [rows.length, columns]);

  const showsGrid = props.placeholder === undefined || props.placeholder === null;
  return (
    <div ref={scroller} className={styles.scroller} data-scroller={props.name} onScroll={checkEnd}>
      <div ref={header}>{props.header}</div>
      <div
        ref={grid}
        className={styles.grid}
        style={{ height: showsGrid ? virtualizer.getTotalSize() : 0 }}
      >
        {showsGrid
          ? virtualizer.getVirtualItems().map((item) => (
              <div
                key={item.key}
                ref={virtualizer.measureElement}
                data-index={item.index}
                className={styles.row}
                style={{
                  transform: `translateY(${item.start - virtualizer.options.scrollMargin}px)`,
                }}
              >
                {rows[item.index]?.map((title) => (
                  <div
                    key={title.id}
                    className={styles.cell}
                    style={{ flexBasis: `${100 / columns}%` }}
                  >
                    <MediaCard title={title} width={cardWidth} />
                  </div>
                ))}
              </div>
            ))
          : null}
      </div>
      {showsGrid ? null : props.placeholder}
      {props.footer}
      <div className={styles.endSpace} />
    </div>
  );
}

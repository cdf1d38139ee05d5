// Where a virtualised grid starts inside its scrolled content: below a header that
// scrolls with it and may change height (filters opening, a search box growing).
import { useLayoutEffect, useState } from 'react';
import type { RefObject } from 'react';

export function useGridTop(
  header: RefObject<HTMLElement | null>,
  grid: RefObject<HTMLElement | null>,
): number {
  const [gridTop, setGridTop] = useState(0);
  useLayoutEffect(() => {
    const measure = () => setGridTop(grid.current?.offsetTop ?? 0);
    measure();
    if (typeof ResizeObserver === 'undefined' || !header.current) return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(header.current);
    return () => observer.disconnect();
  }, [header, grid]);
  return gridTop;
}

// Scroll positions of a covered screen. A screen under another keeps its place, but
// its area may change size while it is covered (the update strip above the stack is
// not drawn over playback), and a scroller whose content no longer reaches that far
// is pulled back. The place it had while seen is put back when it is seen again.
import { useLayoutEffect, useRef } from 'react';
import type { RefObject } from 'react';

interface Place {
  top: number;
  left: number;
}

/**
 * Keeps, for every element scrolled inside `layer` while `active`, where it stood;
 * scrolls that happen while not active (the browser pulling a scroller back) are not
 * taken, and each kept place is put back once `active` is true again.
 */
export function useScrollKeptWhileCovered(
  layer: RefObject<HTMLElement | null>,
  active: boolean,
): void {
  const places = useRef(new Map<Element, Place>());
  const activeNow = useRef(active);

  useLayoutEffect(() => {
    const root = layer.current;
    if (!root) return undefined;
    const kept = places.current;
    // Scroll events do not bubble; the capturing listener still hears every one.
    const onScroll = (event: Event) => {
      const target = event.target;
      if (!activeNow.current || !(target instanceof Element)) return;
      kept.set(target, { top: target.scrollTop, left: target.scrollLeft });
    };
    root.addEventListener('scroll', onScroll, { capture: true, passive: true });
    return () => root.removeEventListener('scroll', onScroll, { capture: true });
  }, [layer]);

  useLayoutEffect(() => {
    activeNow.current = active;
    const root = layer.current;
    if (active && root) putBack(root, places.current);
  }, [layer, active]);
}

/** Scrolls every kept element still inside `root` back to its place; forgets the others. */
function putBack(root: Element, kept: Map<Element, Place>): void {
  for (const [element, place] of kept) {
    if (!root.contains(element)) {
      kept.delete(element);
      continue;
    }
    if (element.scrollTop !== place.top) element.scrollTop = place.top;
    if (element.scrollLeft !== place.left) element.scrollLeft = place.left;
  }
}

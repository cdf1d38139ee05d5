import { useEffect } from 'react';
import type { RefObject } from 'react';

// A plain mouse wheel moves a horizontal rail card by card. Positions are measured as
// progress along the rail: 0 at its first card, `max` at its far end, whichever side
// the first card sits on.

/** Wheel travel (in pixels) that makes one step; smaller touchpad deltas add up to it. */
export const WHEEL_STEP_THRESHOLD = 40;
/** Steps taken within this time continue from the target of the previous one. */
const STEP_CHAIN_MS = 400;
const LINE_HEIGHT = 16;

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  /** 0 pixels, 1 lines, 2 pages, as the wheel event says. */
  deltaMode: number;
}

/** The vertical wheel travel in pixels, or null when the gesture is mainly sideways. */
export function verticalTravel(input: WheelInput, pageHeight: number): number | null {
  if (Math.abs(input.deltaX) >= Math.abs(input.deltaY)) return null;
  const unit = input.deltaMode === 1 ? LINE_HEIGHT : input.deltaMode === 2 ? pageHeight : 1;
  return input.deltaY * unit;
}

/**
 * The next resting place after `steps` (+ forward, − back) from `base`: a whole number
 * of snap intervals, the far end included; null when the rail cannot move that way, so
 * the wheel scrolls the page instead.
 */
export function railTarget(
  base: number,
  steps: number,
  interval: number,
  max: number,
): number | null {
  if (steps === 0 || interval <= 0 || max <= 0) return null;
  if (steps > 0 && base >= max - 1) return null;
  if (steps < 0 && base <= 1) return null;
  const index = Math.round(base / interval) + steps;
  return Math.min(max, Math.max(0, index * interval));
}

/**
 * Lets a plain wheel move the rail in `ref`, one snap interval per notch. `reversed` is
 * true when the first card sits at the right end (a reversed row).
 */
export function useWheelRail(
  ref: RefObject<HTMLElement | null>,
  interval: number,
  reversed: boolean,
): void {
  useEffect(() => {
    const rail = ref.current;
    if (!rail) return undefined;
    let travel = 0;
    let chained: { target: number; at: number } | null = null;
    const progress = () => (reversed ? -rail.scrollLeft : rail.scrollLeft);
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.shiftKey) return;
      const delta = verticalTravel(event, rail.clientHeight);
      if (delta === null) return;
      if (Math.sign(delta) !== Math.sign(travel)) travel = 0;
      travel += delta;
      const steps = Math.trunc(travel / WHEEL_STEP_THRESHOLD) === 0 ? 0 : Math.sign(travel);
      const max = rail.scrollWidth - rail.clientWidth;
      const now = performance.now();
      const base = chained && now - chained.at < STEP_CHAIN_MS ? chained.target : progress();
      const target = railTarget(base, Math.sign(delta), interval, max);
      // At either end the page takes the wheel.
      if (target === null) {
        travel = 0;
        return;
      }
      event.preventDefault();
      if (steps === 0) return;
      travel = 0;
      chained = { target, at: now };
      rail.scrollTo({ left: reversed ? -target : target, behavior: 'smooth' });
    };
    rail.addEventListener('wheel', onWheel, { passive: false });
    return () => rail.removeEventListener('wheel', onWheel);
  }, [ref, interval, reversed]);
}

import { describe, expect, it } from 'vitest';
import { railTarget, verticalTravel } from './wheelRail';

describe('wheel on a rail', () => {
  it.each([
    ['a plain notch down', { deltaX: 0, deltaY: 100, deltaMode: 0 }, 100],
    ['three lines up', { deltaX: 0, deltaY: -3, deltaMode: 1 }, -48],
    ['one page', { deltaX: 0, deltaY: 1, deltaMode: 2 }, 300],
    ['a sideways swipe is left to the rail', { deltaX: 30, deltaY: 10, deltaMode: 0 }, null],
    ['no travel at all', { deltaX: 0, deltaY: 0, deltaMode: 0 }, null],
  ])('%s', (_, input, travel) => {
    expect(verticalTravel(input, 300)).toBe(travel);
  });

  // Interval 158 (a 146 card and its gap), far end at 1000.
  it.each([
    ['forward from the start', 0, 1, 158],
    ['forward from between two cards', 200, 1, 316],
    ['back to the start', 158, -1, 0],
    ['forward near the end stops at the end', 948, 1, 1000],
    ['forward at the end leaves the wheel to the page', 1000, 1, null],
    ['back at the start leaves the wheel to the page', 0, -1, null],
    ['back from the end', 1000, -1, 790],
  ])('%s', (_, base, steps, target) => {
    expect(railTarget(base, steps, 158, 1000)).toBe(target);
  });

  it('leaves a rail that does not overflow alone', () => {
    expect(railTarget(0, 1, 158, 0)).toBeNull();
  });
});

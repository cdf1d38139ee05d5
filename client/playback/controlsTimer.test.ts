import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ControlsTimer, HIDE_DELAY_MS } from './controlsTimer';

let now = 0;
let changes: boolean[];
let timer: ControlsTimer;

beforeEach(() => {
  vi.useFakeTimers();
  now = 10_000;
  changes = [];
  timer = new ControlsTimer({ onVisibleChange: (v) => changes.push(v), now: () => now });
});
afterEach(() => vi.useRealTimers());

const pass = (ms: number) => {
  now += ms;
  vi.advanceTimersByTime(ms);
};

describe('controls hide timer', () => {
  it('hides the controls 3500 ms after it starts, not before', () => {
    timer.arm();
    pass(HIDE_DELAY_MS - 1);
    expect(timer.visible).toBe(true);
    pass(1);
    expect(timer.visible).toBe(false);
    expect(changes).toEqual([false]);
  });

  it('a press shows hidden controls and arms again; a press while shown does nothing', () => {
    timer.arm();
    pass(2000);
    timer.pointerPress();
    pass(1500);
    expect(timer.visible).toBe(false);
    timer.pointerPress();
    expect(timer.visible).toBe(true);
    pass(HIDE_DELAY_MS);
    expect(timer.visible).toBe(false);
    expect(changes).toEqual([false, true, false]);
  });

  it('moves less than 250 ms apart do not restart the timer while the controls show', () => {
    timer.arm();
    timer.pointerMove(); // accepted: restarts at 0
    pass(200);
    timer.pointerMove(); // ignored
    pass(HIDE_DELAY_MS - 200);
    expect(timer.visible).toBe(false);
  });

  it('moves 250 ms apart restart the timer', () => {
    timer.arm();
    timer.pointerMove();
    pass(250);
    timer.pointerMove();
    pass(HIDE_DELAY_MS - 1);
    expect(timer.visible).toBe(true);
    pass(1);
    expect(timer.visible).toBe(false);
  });

  it('a move right after the controls hid shows them at once', () => {
    timer.arm();
    timer.pointerMove();
    pass(HIDE_DELAY_MS);
    expect(timer.visible).toBe(false);
    pass(10);
    timer.pointerMove();
    expect(timer.visible).toBe(true);
  });

  it('hold keeps the controls until arm starts the timer again', () => {
    timer.arm();
    timer.hold();
    pass(HIDE_DELAY_MS * 3);
    expect(timer.visible).toBe(true);
    timer.arm();
    pass(HIDE_DELAY_MS);
    expect(timer.visible).toBe(false);
  });

  it('with the panel open show-and-arm starts no timer', () => {
    timer.arm();
    timer.setPanelOpen(true);
    timer.hold();
    pass(1000);
    timer.pointerMove();
    pass(HIDE_DELAY_MS * 2);
    expect(timer.visible).toBe(true);
    timer.setPanelOpen(false);
    timer.showAndArm();
    pass(HIDE_DELAY_MS);
    expect(timer.visible).toBe(false);
  });

  it('cancel leaves nothing pending', () => {
    timer.arm();
    timer.cancel();
    pass(HIDE_DELAY_MS * 2);
    expect(timer.visible).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});

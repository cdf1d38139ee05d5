import { describe, expect, it } from 'vitest';
import { focusKind, keyAction, seekTarget, stepVolume } from './keyboard';
import type { FocusKind, KeyAction, KeyContext } from './keyboard';

const host: KeyContext = { panelOpen: false, windowFullscreen: false, insideHost: true };
const press = (key: string, focus: FocusKind = 'other', context: Partial<KeyContext> = {}) =>
  keyAction({ key, ctrlKey: false, altKey: false, metaKey: false, focus }, { ...host, ...context });

describe('keyboard actions', () => {
  it.each<[string, KeyAction]>([
    [' ', 'toggle-play'],
    ['k', 'toggle-play'],
    ['K', 'toggle-play'],
    ['ArrowLeft', 'seek-back'],
    ['j', 'seek-back'],
    ['ArrowRight', 'seek-forward'],
    ['l', 'seek-forward'],
    ['ArrowUp', 'volume-up'],
    ['ArrowDown', 'volume-down'],
    ['m', 'toggle-mute'],
    ['f', 'toggle-fullscreen'],
    ['c', 'next-subtitle'],
  ])('%j asks for %s', (key, action) => {
    expect(press(key)).toBe(action);
  });

  it.each<[string, string, FocusKind, Partial<KeyContext>, KeyAction | null]>([
    ['a text field keeps every key', 'k', 'text-field', {}, null],
    ['a text field keeps Escape too', 'Escape', 'text-field', { panelOpen: true }, null],
    ['the focused video keeps Space', ' ', 'video', {}, null],
    ['the focused video keeps the arrows', 'ArrowRight', 'video', {}, null],
    ['the focused video leaves K to us', 'k', 'video', {}, 'toggle-play'],
    ['the focused video leaves J to us', 'j', 'video', {}, 'seek-back'],
    ['a focused button keeps Space', ' ', 'control', {}, null],
    ['a focused button keeps Enter', 'Enter', 'control', {}, null],
    ['a focused button leaves the arrows to us', 'ArrowLeft', 'control', {}, 'seek-back'],
    [
      'Escape closes the open panel first',
      'Escape',
      'other',
      { panelOpen: true, windowFullscreen: true },
      'close-panel',
    ],
    [
      'Escape then leaves window fullscreen',
      'Escape',
      'other',
      { windowFullscreen: true },
      'leave-fullscreen',
    ],
    ['Escape with nothing to undo does nothing', 'Escape', 'other', {}, null],
    ['F does nothing outside the host', 'f', 'other', { insideHost: false }, null],
    [
      'Escape leaves no window fullscreen outside the host',
      'Escape',
      'other',
      { insideHost: false, windowFullscreen: true },
      null,
    ],
    ['a key we do not use', 'x', 'other', {}, null],
    ['a Persian layout letter', 'ن', 'other', {}, null],
  ])('%s', (_name, key, focus, context, expected) => {
    expect(press(key, focus, context)).toBe(expected);
  });

  it('leaves keys with modifiers to the window', () => {
    for (const modifier of ['ctrlKey', 'altKey', 'metaKey'] as const) {
      const input = {
        key: 'f',
        ctrlKey: false,
        altKey: false,
        metaKey: false,
        focus: 'other' as const,
      };
      expect(keyAction({ ...input, [modifier]: true }, host)).toBeNull();
    }
  });
});

describe('focus kinds', () => {
  const make = (html: string) => {
    const holder = document.createElement('div');
    holder.innerHTML = html;
    return holder.firstElementChild;
  };
  it.each<[string, FocusKind]>([
    ['<video></video>', 'video'],
    ['<input type="text">', 'text-field'],
    ['<input type="search">', 'text-field'],
    ['<input>', 'text-field'],
    ['<textarea></textarea>', 'text-field'],
    ['<select></select>', 'text-field'],
    ['<input type="checkbox">', 'control'],
    ['<button></button>', 'control'],
    ['<a href="/x">x</a>', 'control'],
    ['<div role="button"></div>', 'control'],
    ['<div></div>', 'other'],
  ])('%s is %s', (html, expected) => {
    expect(focusKind(make(html))).toBe(expected);
  });
  it('nothing focused is "other"', () => {
    expect(focusKind(null)).toBe('other');
  });
});

describe('seek and volume steps', () => {
  it.each([
    [30, 100, 10, 40],
    [95, 100, 10, 100],
    [4, 100, -10, 0],
    [30, NaN, 10, 40],
    [30, Infinity, 10, 40],
  ])('from %s in %s by %s to %s', (current, duration, delta, expected) => {
    expect(seekTarget(current, duration, delta)).toBe(expected);
  });
  it.each([
    [0.5, 0.1, 0.6],
    [0.95, 0.1, 1],
    [0.05, -0.1, 0],
    [0.7, -0.1, 0.6],
  ])('volume %s by %s is %s', (volume, delta, expected) => {
    expect(stepVolume(volume, delta)).toBe(expected);
  });
});

// Keys on the watch screen. The video view keeps the keys it handles itself while it
// has focus, and a focused button keeps Space and Enter, so nothing happens twice.

export type KeyAction =
  | 'toggle-play'
  | 'seek-back'
  | 'seek-forward'
  | 'volume-up'
  | 'volume-down'
  | 'toggle-mute'
  | 'toggle-fullscreen'
  | 'next-subtitle'
  | 'close-panel'
  | 'leave-fullscreen';

/** What has keyboard focus when the key arrives. */
export type FocusKind = 'text-field' | 'video' | 'control' | 'other';

export interface KeyInput {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  focus: FocusKind;
}

export interface KeyContext {
  panelOpen: boolean;
  windowFullscreen: boolean;
  /** Window fullscreen exists only inside the desktop host. */
  insideHost: boolean;
}

export const SEEK_STEP_S = 10;
export const VOLUME_STEP = 0.1;

/** Keys the video view acts on by itself while it has focus. */
const VIDEO_OWN_KEYS = new Set([' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);
/** Keys a focused button or link acts on by itself. */
const CONTROL_OWN_KEYS = new Set([' ', 'Enter']);

const ACTIONS: Readonly<Record<string, KeyAction>> = {
  ' ': 'toggle-play',
  k: 'toggle-play',
  ArrowLeft: 'seek-back',
  j: 'seek-back',
  ArrowRight: 'seek-forward',
  l: 'seek-forward',
  ArrowUp: 'volume-up',
  ArrowDown: 'volume-down',
  m: 'toggle-mute',
  f: 'toggle-fullscreen',
  c: 'next-subtitle',
};

/** The action a key asks for here, or null when the key belongs to someone else. */
export function keyAction(input: KeyInput, context: KeyContext): KeyAction | null {
  if (input.ctrlKey || input.altKey || input.metaKey) return null;
  if (input.focus === 'text-field') return null;
  if (input.key === 'Escape') {
    if (context.panelOpen) return 'close-panel';
    if (context.insideHost && context.windowFullscreen) return 'leave-fullscreen';
    return null;
  }
  if (input.focus === 'video' && VIDEO_OWN_KEYS.has(input.key)) return null;
  if (input.focus === 'control' && CONTROL_OWN_KEYS.has(input.key)) return null;
  // Letters in either case; a Persian keyboard layout gives other characters and is left alone.
  const key = input.key.length === 1 ? input.key.toLowerCase() : input.key;
  const action = ACTIONS[key] ?? null;
  if (action === 'toggle-fullscreen' && !context.insideHost) return null;
  return action;
}

/** Classifies the focused element for `keyAction`. */
export function focusKind(element: Element | null): FocusKind {
  if (!element) return 'other';
  if (element instanceof HTMLVideoElement) return 'video';
  if (
    element instanceof HTMLTextAreaElement ||
    element instanceof HTMLSelectElement ||
    (element instanceof HTMLElement && element.isContentEditable)
  ) {
    return 'text-field';
  }
  if (element instanceof HTMLInputElement) {
    const buttonLike = ['button', 'submit', 'reset', 'checkbox', 'radio', 'range'];
    return buttonLike.includes(element.type) ? 'control' : 'text-field';
  }
  if (
    element instanceof HTMLButtonElement ||
    element instanceof HTMLAnchorElement ||
    element.getAttribute('role') === 'button'
  ) {
    return 'control';
  }
  return 'other';
}

/** Seek target, kept inside the media. */
export function seekTarget(current: number, duration: number, delta: number): number {
  const upper = Number.isFinite(duration) && duration > 0 ? duration : Number.POSITIVE_INFINITY;
  return Math.min(Math.max(current + delta, 0), upper);
}

/** Volume after a step, kept in [0, 1] and rounded to the step. */
export function stepVolume(volume: number, delta: number): number {
  return Math.min(Math.max(Math.round((volume + delta) * 10) / 10, 0), 1);
}

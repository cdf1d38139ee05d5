// The stack navigator's state and its pure transitions. The bottom of the stack is the
// tab shell (its current path in `tabPath`); `stack` holds the screens pushed above it.
// Each history entry carries a snapshot of this state, so the browser's own history
// (and a reload) restores exactly what was shown.

import { HOME_PATH, belongsToTabShell } from './routes';

export interface StackEntry {
  /** Stable identity of one pushed screen: two pushes of one path are two screens. */
  id: string;
  path: string;
}

export interface NavigationState {
  tabPath: string;
  stack: StackEntry[];
  /** Signature of the state held by the history entry just below this one, if known. */
  below: string | null;
}

/** How the browser history follows a transition. */
export type HistoryAction = 'push' | 'replace' | 'pop';

export interface NavigationPlan {
  next: NavigationState;
  history: HistoryAction;
}

export type IdSource = () => string;

/** Identifies what a state shows, for recognising the state of the previous history entry. */
export function signature(state: NavigationState): string {
  return [state.tabPath, ...state.stack.map((entry) => entry.id)].join('|');
}

/** The state for a path opened directly (start-up, a reload without history, an unknown entry). */
export function stateForPath(path: string, newId: IdSource): NavigationState {
  if (belongsToTabShell(path)) return { tabPath: path, stack: [], below: null };
  return { tabPath: HOME_PATH, stack: [{ id: newId(), path }], below: null };
}

/** The path the window shows for a state: the top stack entry, else the tab shell's path. */
export function currentPath(state: NavigationState): string {
  return state.stack.at(-1)?.path ?? state.tabPath;
}

function plan(current: NavigationState, next: NavigationState, fallback: HistoryAction) {
  // Going to exactly what the previous history entry shows is a step back in history.
  if (current.below !== null && current.below === signature(next)) {
    return { next: { ...next, below: null }, history: 'pop' as const };
  }
  if (fallback === 'push')
    return { next: { ...next, below: signature(current) }, history: fallback };
  return { next: { ...next, below: current.below }, history: fallback };
}

/**
 * Push: a stack route becomes a new entry on top; a tab-shell path switches the tab and
 * uncovers the tab shell. Between two tabs other than home the history entry is replaced,
 * so only the home tab stays remembered behind another tab.
 */
export function planPush(
  current: NavigationState,
  path: string,
  newId: IdSource,
): NavigationPlan | null {
  if (belongsToTabShell(path)) {
    if (current.stack.length === 0 && current.tabPath === path) return null;
    const next: NavigationState = { tabPath: path, stack: [], below: null };
    const betweenTabs = current.stack.length === 0 && current.tabPath !== HOME_PATH;
    return plan(current, next, betweenTabs ? 'replace' : 'push');
  }
  const next: NavigationState = {
    tabPath: current.tabPath,
    stack: [...current.stack, { id: newId(), path }],
    below: null,
  };
  return plan(current, next, 'push');
}

/** Replace: the top entry (or the tab shell's path) gives way to the path. */
export function planReplace(
  current: NavigationState,
  path: string,
  newId: IdSource,
): NavigationPlan | null {
  const lower = current.stack.slice(0, -1);
  if (belongsToTabShell(path)) {
    return plan(current, { tabPath: path, stack: [], below: null }, 'replace');
  }
  const stack = current.stack.length > 0 ? lower : [];
  return plan(
    current,
    { tabPath: current.tabPath, stack: [...stack, { id: newId(), path }], below: null },
    'replace',
  );
}

/**
 * Back: a pushed screen pops itself; inside the tab shell only the home tab is remembered
 * behind the current one, so any other tab (a category included) goes back to home, and
 * home itself has nothing behind it.
 */
export function backTarget(current: NavigationState): NavigationState | null {
  if (current.stack.length > 0) {
    return { tabPath: current.tabPath, stack: current.stack.slice(0, -1), below: null };
  }
  if (current.tabPath !== HOME_PATH) return { tabPath: HOME_PATH, stack: [], below: null };
  return null;
}

export function planBack(current: NavigationState): NavigationPlan | null {
  const target = backTarget(current);
  return target ? plan(current, target, 'replace') : null;
}

function isStackEntry(value: unknown): value is StackEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.id === 'string' && typeof entry.path === 'string';
}

/** Reads a snapshot back from a history entry; anything malformed or stale reads as none. */
export function readSnapshot(value: unknown, path: string): NavigationState | null {
  if (typeof value !== 'object' || value === null) return null;
  const state = value as Record<string, unknown>;
  if (typeof state.tabPath !== 'string' || !belongsToTabShell(state.tabPath)) return null;
  if (!Array.isArray(state.stack) || !state.stack.every(isStackEntry)) return null;
  if (state.below !== null && typeof state.below !== 'string') return null;
  const snapshot: NavigationState = {
    tabPath: state.tabPath,
    stack: state.stack.map((entry) => ({ id: entry.id, path: entry.path })),
    below: state.below,
  };
  // A snapshot that does not describe the address it is stored under is not trusted.
  const stackPathsValid = snapshot.stack.every((entry) => !belongsToTabShell(entry.path));
  return stackPathsValid && currentPath(snapshot) === path ? snapshot : null;
}

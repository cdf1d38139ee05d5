import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useRef } from 'react';
import type { CSSProperties, MouseEvent, ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { rememberOpener } from './focusReturn';
import { backKeyAction } from './backKeys';
import {
  currentPath,
  planBack,
  planPush,
  planReplace,
  readSnapshot,
  stateForPath,
} from './navigationState';
import type { NavigationPlan, NavigationState } from './navigationState';

/** The navigation operations screens use. */
export interface Navigation {
  /** A new stack entry, or a tab switch when the path belongs to the tab shell. */
  push(path: string): void;
  replace(path: string): void;
  back(): void;
}

interface NavigationActions extends Navigation {
  /** A push from a widget that gets the focus back when the pushed screen goes. */
  pushFrom(path: string, opener: Element | null): void;
}

// Two contexts: the operations never change identity, so widgets that only navigate
// (every card, every tab button) are not drawn again when the state moves on.
const ActionsContext = createContext<NavigationActions | null>(null);
const StateContext = createContext<NavigationState | null>(null);

interface HistoryState {
  nav?: unknown;
}

// Identities of pushed screens must not collide with those kept in history from an
// earlier page load (history state survives a reload).
const loadPrefix = Math.random().toString(36).slice(2, 8);
let nextEntry = 0;
function newEntryId(): string {
  nextEntry += 1;
  return `${loadPrefix}-${nextEntry}`;
}

// States derived for history entries that carry no snapshot, one per entry key, so a
// screen keeps its identity across renders.
const derivedStates = new Map<string, NavigationState>();

/** Keeps the stack navigator's state in the browser history, one snapshot per entry. */
export function NavigationProvider({ children }: { children: ReactNode }) {
  const location = useLocation();
  const navigate = useNavigate();
  const path = location.pathname + location.search;

  const state = useMemo(() => {
    const stored = readSnapshot((location.state as HistoryState | null)?.nav, path);
    if (stored) return stored;
    // An entry we did not write (the first load, an outside link): derive it once per entry.
    // The first entry's key is always "default", so the path is part of the identity.
    const entryKey = `${location.key} ${path}`;
    const known = derivedStates.get(entryKey);
    if (known) return known;
    const fresh = stateForPath(path, newEntryId);
    derivedStates.set(entryKey, fresh);
    return fresh;
  }, [location.key, location.state, path]);

  // The operations read the latest state and router through these.
  const latest = useRef({ state, navigate });
  useLayoutEffect(() => {
    latest.current = { state, navigate };
  }, [state, navigate]);

  const actions = useMemo<NavigationActions>(() => {
    // The window's history entry is ahead of the drawn state while a navigation is
    // still being drawn (a screen's chunk on its way): a key pressed meanwhile must
    // act on the entry the user already asked for.
    const current = (): NavigationState => {
      const entry = window.history.state as { usr?: HistoryState | null } | null;
      const { pathname, search } = window.location;
      return readSnapshot(entry?.usr?.nav, pathname + search) ?? latest.current.state;
    };
    const follow = (plan: NavigationPlan | null) => {
      if (!plan) return;
      const go = latest.current.navigate;
      if (plan.history === 'pop') {
        void go(-1);
        return;
      }
      void go(currentPath(plan.next), {
        replace: plan.history === 'replace',
        state: { nav: plan.next } satisfies HistoryState,
      });
    };
    const pushFrom = (target: string, opener: Element | null) => {
      const from = current();
      const plan = planPush(from, target, newEntryId);
      const top = plan?.next.stack.at(-1);
      if (plan && top && plan.next.stack.length > from.stack.length) {
        rememberOpener(top.id, opener);
      }
      follow(plan);
    };
    return {
      pushFrom,
      push: (target) => pushFrom(target, document.activeElement),
      replace: (target) => follow(planReplace(current(), target, newEntryId)),
      back: () => follow(planBack(current())),
    };
  }, []);

  useBackKeys(actions.back);
  useLinksStayInWindow();

  return (
    <ActionsContext.Provider value={actions}>
      <StateContext.Provider value={state}>{children}</StateContext.Provider>
    </ActionsContext.Provider>
  );
}

/**
 * Escape and Alt+Left go back. Alt+Left is ours at once; Escape only when no screen
 * claimed it (a panel, the player's fullscreen, a text field, an open dialog), so it is
 * decided once the key's other listeners have run.
 */
function useBackKeys(back: () => void) {
  useEffect(() => {
    let pending: ReturnType<typeof setTimeout> | undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = backKeyAction(event, document.activeElement);
      if (action === 'back-now') {
        event.preventDefault();
        back();
      } else if (action === 'back-unless-claimed') {
        clearTimeout(pending);
        pending = setTimeout(() => {
          if (!event.defaultPrevented && !document.querySelector('dialog[open]')) back();
        }, 0);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      clearTimeout(pending);
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [back]);
}

/**
 * A middle or secondary press on a link would let the web view follow the address
 * itself, in this document or a new window; links only navigate through the stack.
 */
function useLinksStayInWindow() {
  useEffect(() => {
    const onPress = (event: globalThis.MouseEvent) => {
      if (event.button === 0 && event.type === 'click') return;
      if (event.target instanceof Element && event.target.closest('a[href]')) {
        event.preventDefault();
      }
    };
    document.addEventListener('click', onPress, true);
    document.addEventListener('auxclick', onPress, true);
    return () => {
      document.removeEventListener('click', onPress, true);
      document.removeEventListener('auxclick', onPress, true);
    };
  }, []);
}

function useActions(): NavigationActions {
  const value = useContext(ActionsContext);
  if (!value) throw new Error('Navigation is used outside NavigationProvider');
  return value;
}

/** The operations; their identity never changes. */
export function useNavigation(): Navigation {
  return useActions();
}

export function useNavigationState(): NavigationState {
  const value = useContext(StateContext);
  if (!value) throw new Error('Navigation is used outside NavigationProvider');
  return value;
}

export interface LinkProps {
  to: string;
  className?: string;
  style?: CSSProperties;
  'aria-label'?: string;
  'aria-current'?: 'page';
  children: ReactNode;
}

/** A widget that acts as a link: announced with the role "link", navigates on activation. */
export function Link({ to, children, ...rest }: LinkProps) {
  const { pushFrom } = useActions();
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    // Every navigation stays inside this window and its stack; a modified click too.
    event.preventDefault();
    if (event.button === 0) pushFrom(to, event.currentTarget);
  };
  return (
    <a href={to} onClick={onClick} {...rest}>
      {children}
    </a>
  );
}

import { createContext, useCallback, useContext, useMemo } from 'react';
import type { CSSProperties, MouseEvent, ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router';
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

interface NavigationContextValue extends Navigation {
  state: NavigationState;
}

const NavigationContext = createContext<NavigationContextValue | null>(null);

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

  const follow = useCallback(
    (plan: NavigationPlan | null) => {
      if (!plan) return;
      if (plan.history === 'pop') {
        void navigate(-1);
        return;
      }
      void navigate(currentPath(plan.next), {
        replace: plan.history === 'replace',
        state: { nav: plan.next } satisfies HistoryState,
      });
    },
    [navigate],
  );

  const value = useMemo<NavigationContextValue>(
    () => ({
      state,
      push: (target) => follow(planPush(state, target, newEntryId)),
      replace: (target) => follow(planReplace(state, target, newEntryId)),
      back: () => follow(planBack(state)),
    }),
    [state, follow],
  );

  return <NavigationContext.Provider value={value}>{children}</NavigationContext.Provider>;
}

function useNavigationContext(): NavigationContextValue {
  const value = useContext(NavigationContext);
  if (!value) throw new Error('Navigation is used outside NavigationProvider');
  return value;
}

export function useNavigation(): Navigation {
  return useNavigationContext();
}

export function useNavigationState(): NavigationState {
  return useNavigationContext().state;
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
  const { push } = useNavigationContext();
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    // Every navigation stays inside this window and its stack.
    event.preventDefault();
    push(to);
  };
  return (
    <a href={to} onClick={onClick} {...rest}>
      {children}
    </a>
  );
}

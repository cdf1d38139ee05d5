import { useCallback, useLayoutEffect, useRef, useState } from 'react';
import type { ReactNode } from 'react';
import { focusQuietly, takeOpener } from './focusReturn';
import { useScrollKeptWhileCovered } from './keptScroll';
import { useNavigationState } from './navigation';
import type { StackEntry } from './navigationState';
import { matchRoute } from './routes';
import type { Presentation } from './routes';
import { ScreenSlot } from './ScreenSlot';
import { TabShell } from './TabShell';
import styles from './RootStack.module.css';

const ENTER_CLASS: Partial<Record<Presentation, string | undefined>> = {
  slide: styles.slide,
  fade: styles.fade,
  modal: styles.modal,
};

const LEAVE_CLASS: Partial<Record<Presentation, string | undefined>> = {
  slide: styles.slideOut,
  fade: styles.fadeOut,
  modal: styles.modalOut,
};

function presentationOf(path: string): Presentation {
  return matchRoute(path)?.route.presentation ?? 'slide';
}

/**
 * Which layers the user sees, from the tab shell (index 0) up to the top stack entry:
 * the top layer, and beneath a layer also the one it covers while it is a modal or has
 * not fully arrived yet, so no transition ever runs over a bare window.
 */
export function shownLayers(
  stackPaths: readonly string[],
  arrived: (index: number) => boolean,
): boolean[] {
  const shown = new Array<boolean>(stackPaths.length + 1).fill(false);
  shown[stackPaths.length] = true;
  // Layer i is covered by stack entry i (layer 0 is the tab shell).
  for (let index = stackPaths.length - 1; index >= 0; index -= 1) {
    const covering = stackPaths[index] ?? '';
    shown[index] =
      (shown[index + 1] ?? false) && (presentationOf(covering) === 'modal' || !arrived(index));
  }
  return shown;
}

/** Index of the lowest stack entry the user sees once every screen has arrived (-1: the tab shell). */
export function lowestShownLayer(stackPaths: readonly string[]): number {
  return shownLayers(stackPaths, () => true).indexOf(true) - 1;
}

/** Resolves once every animation running on the element itself has ended or stopped. */
function whenSettled(element: HTMLElement, done: () => void): () => void {
  let live = true;
  const running =
    typeof element.getAnimations === 'function'
      ? element
          .getAnimations()
          .filter((animation) => (animation.effect as KeyframeEffect | null)?.target === element)
      : [];
  const finish = () => {
    if (live) done();
  };
  if (running.length === 0) finish();
  else void Promise.allSettled(running.map((animation) => animation.finished)).then(finish);
  return () => {
    live = false;
  };
}

interface LayerProps {
  entry: StackEntry;
  shown: boolean;
  focused: boolean;
  leaving: boolean;
  renderScreen: (path: string) => ReactNode;
  onSettled: (id: string, leaving: boolean) => void;
  register: (id: string, element: HTMLDivElement | null) => void;
}

function StackLayer({
  entry,
  shown,
  focused,
  leaving,
  renderScreen,
  onSettled,
  register,
}: LayerProps) {
  const element = useRef<HTMLDivElement | null>(null);
  const presentation = presentationOf(entry.path);
  useScrollKeptWhileCovered(element, focused);
  useLayoutEffect(() => {
    const layer = element.current;
    if (!layer) return undefined;
    return whenSettled(layer, () => onSettled(entry.id, leaving));
  }, [entry.id, leaving, onSettled]);
  return (
    <div
      ref={(node) => {
        element.current = node;
        register(entry.id, node);
      }}
      className={`${styles.layer} ${(leaving ? LEAVE_CLASS : ENTER_CLASS)[presentation] ?? ''}`}
      data-shown={shown}
      data-leaving={leaving || undefined}
      tabIndex={-1}
      // Only the top screen is there for input and for assistive technology; the ones
      // it covers may still be seen during a transition or beneath a modal.
      inert={!focused}
      aria-hidden={!focused}
    >
      <ScreenSlot path={entry.path} focused={focused} renderScreen={renderScreen} />
    </div>
  );
}

/** Entries that were just popped: they stay drawn above the stack while they leave. */
function usePoppedEntries(stack: readonly StackEntry[]) {
  const [previous, setPrevious] = useState(stack);
  const [leaving, setLeaving] = useState<readonly StackEntry[]>([]);
  if (previous !== stack) {
    setPrevious(stack);
    const popped =
      stack.length < previous.length && stack.every((entry, i) => previous[i]?.id === entry.id);
    if (popped) setLeaving([...leaving, ...previous.slice(stack.length)]);
  }
  const settle = useCallback((id: string) => {
    setLeaving((current) => current.filter((entry) => entry.id !== id));
  }, []);
  return { leaving, settle };
}

/** Focus follows the top: into a pushed screen, back to its opener when it goes. */
function useStackFocus(stack: readonly StackEntry[], layers: Map<string, HTMLDivElement>) {
  const before = useRef(stack);
  useLayoutEffect(() => {
    const previous = before.current;
    before.current = stack;
    const top = stack.at(-1);
    const previousTop = previous.at(-1);
    if (top?.id === previousTop?.id) return;
    if (top && !previous.some((entry) => entry.id === top.id)) {
      focusQuietly(layers.get(top.id) ?? null);
      return;
    }
    if (previousTop && !stack.some((entry) => entry.id === previousTop.id)) {
      focusQuietly(takeOpener(previousTop.id) ?? (top ? (layers.get(top.id) ?? null) : null));
    }
  }, [stack, layers]);
}

/** The root stack: the tab shell at the bottom, pushed screens above it, all kept mounted. */
export function RootStack({ renderScreen }: { renderScreen: (path: string) => ReactNode }) {
  const { tabPath, stack } = useNavigationState();
  const [arrived, setArrived] = useState<ReadonlySet<string>>(() => new Set());
  const { leaving, settle } = usePoppedEntries(stack);
  const [layers] = useState(() => new Map<string, HTMLDivElement>());
  useStackFocus(stack, layers);
  const tabLayer = useRef<HTMLDivElement>(null);
  const top = stack.length - 1;
  useScrollKeptWhileCovered(tabLayer, top < 0);

  const register = useCallback(
    (id: string, element: HTMLDivElement | null) => {
      if (element) layers.set(id, element);
      else layers.delete(id);
    },
    [layers],
  );
  const onSettled = useCallback(
    (id: string, wasLeaving: boolean) => {
      if (wasLeaving) settle(id);
      else setArrived((current) => (current.has(id) ? current : new Set(current).add(id)));
    },
    [settle],
  );

  const shown = shownLayers(
    stack.map((entry) => entry.path),
    (index) => arrived.has(stack[index]?.id ?? ''),
  );

  return (
    <div className={styles.stack}>
      <div
        ref={tabLayer}
        className={styles.layer}
        data-shown={shown[0]}
        inert={top >= 0}
        aria-hidden={!shown[0]}
      >
        <TabShell tabPath={tabPath} focused={top < 0} renderScreen={renderScreen} />
      </div>
      {[...stack, ...leaving].map((entry, index) => (
        <StackLayer
          key={entry.id}
          entry={entry}
          shown={index > top || (shown[index + 1] ?? false)}
          focused={index === top}
          leaving={index > top}
          renderScreen={renderScreen}
          onSettled={onSettled}
          register={register}
        />
      ))}
    </div>
  );
}

import type { ReactNode } from 'react';
import { useNavigationState } from './navigation';
import { RouteContext } from './routeContext';
import { matchRoute } from './routes';
import type { Presentation } from './routes';
import { TabShell } from './TabShell';
import styles from './RootStack.module.css';

const ENTER_CLASS: Partial<Record<Presentation, string | undefined>> = {
  slide: styles.slide,
  fade: styles.fade,
  modal: styles.modal,
};

function presentationOf(path: string): Presentation {
  return matchRoute(path)?.route.presentation ?? 'slide';
}

/**
 * Index of the lowest layer the user can see (-1 is the tab shell): the top layer, and
 * beneath a modal also the screen it covers.
 */
export function lowestShownLayer(stackPaths: readonly string[]): number {
  const top = stackPaths.length - 1;
  if (top < 0) return -1;
  const topPath = stackPaths[top] ?? '';
  return presentationOf(topPath) === 'modal' ? top - 1 : top;
}

/** The root stack: the tab shell at the bottom, pushed screens above it, all kept mounted. */
export function RootStack({ renderScreen }: { renderScreen: (path: string) => ReactNode }) {
  const { tabPath, stack } = useNavigationState();
  const lowest = lowestShownLayer(stack.map((entry) => entry.path));
  const top = stack.length - 1;
  const tabShellShown = lowest <= -1;

  return (
    <div className={styles.stack}>
      <div
        className={styles.layer}
        data-shown={tabShellShown}
        inert={top >= 0}
        aria-hidden={!tabShellShown}
      >
        <TabShell tabPath={tabPath} focused={top < 0} renderScreen={renderScreen} />
      </div>
      {stack.map((entry, index) => {
        const shown = index >= lowest;
        const match = matchRoute(entry.path);
        return (
          <div
            key={entry.id}
            className={`${styles.layer} ${ENTER_CLASS[presentationOf(entry.path)] ?? ''}`}
            data-shown={shown}
            inert={index !== top}
            aria-hidden={!shown}
          >
            <RouteContext.Provider
              value={{ path: entry.path, params: match?.params ?? {}, focused: index === top }}
            >
              {renderScreen(entry.path)}
            </RouteContext.Provider>
          </div>
        );
      })}
    </div>
  );
}

import { useState } from 'react';
import type { CSSProperties, ReactNode } from 'react';
import {
  FilmSlateIcon,
  HouseIcon,
  MagnifyingGlassIcon,
  TelevisionIcon,
  TrayArrowDownIcon,
  UserCircleIcon,
} from '../ui/icons';
import type { Icon } from '../ui/icons';
import { useSafeAreaInsets } from '../ui/safeArea';
import { useWindowWidth } from '../ui/useWindowWidth';
import { Link } from './navigation';
import { RouteContext } from './routeContext';
import { TABS, activeTabFor, matchRoute } from './routes';
import type { TabName } from './routes';
import { tabBarGeometry } from './tabShellGeometry';
import type { TabBarGeometry } from './tabShellGeometry';
import styles from './TabShell.module.css';

const TAB_ICONS: Record<TabName, Icon> = {
  index: HouseIcon,
  catalog: FilmSlateIcon,
  television: TelevisionIcon,
  search: MagnifyingGlassIcon,
  downloads: TrayArrowDownIcon,
  profile: UserCircleIcon,
};

const ICON_SIZE = 24;

/** Which kept-alive slot a tab path lives in: one per tab, one for the category catalogue. */
function slotFor(tabPath: string): string {
  const match = matchRoute(tabPath);
  return match?.route.presentation === 'tab' ? match.route.name : 'category';
}

function barStyle(geometry: TabBarGeometry): CSSProperties {
  return {
    width: geometry.width,
    height: geometry.height ?? '100%',
    paddingTop: geometry.paddingTop,
    paddingBottom: geometry.paddingBottom,
    paddingLeft: geometry.paddingHorizontal,
    paddingRight: geometry.paddingHorizontal,
  };
}

function itemStyle(geometry: TabBarGeometry): CSSProperties | undefined {
  if (geometry.form === 'bar') return undefined;
  return {
    minHeight: geometry.item.minHeight,
    marginTop: geometry.item.marginVertical,
    marginBottom: geometry.item.marginVertical,
    borderRadius: geometry.item.radius,
  };
}

export interface TabShellProps {
  tabPath: string;
  /** Whether the tab shell is what the user sees (nothing pushed over it). */
  focused: boolean;
  renderScreen: (path: string) => ReactNode;
}

/**
 * The stack's bottom entry: the tab screens, each created on its first visit and then
 * kept with its state and scroll position, and the bar (narrow) or rail (wide).
 */
export function TabShell({ tabPath, focused, renderScreen }: TabShellProps) {
  const width = useWindowWidth();
  const geometry = tabBarGeometry(width, useSafeAreaInsets());
  const activeTab = activeTabFor(tabPath);
  const activeSlot = slotFor(tabPath);

  const [visited, setVisited] = useState<ReadonlyMap<string, string>>(
    () => new Map([[activeSlot, tabPath]]),
  );
  if (visited.get(activeSlot) !== tabPath) {
    // Adjusting state while rendering: the newly shown tab joins the kept screens at once.
    setVisited(new Map(visited).set(activeSlot, tabPath));
  }

  return (
    <div className={styles.shell} data-form={geometry.form}>
      <div className={styles.content}>
        {[...visited].map(([slot, path]) => {
          const shown = slot === activeSlot;
          return (
            <div
              key={slot === 'category' ? `category:${path}` : slot}
              className={styles.tabScreen}
              data-shown={shown}
              inert={!shown}
              aria-hidden={!shown}
            >
              <RouteContext.Provider
                value={{ path, params: matchRoute(path)?.params ?? {}, focused: focused && shown }}
              >
                {renderScreen(path)}
              </RouteContext.Provider>
            </div>
          );
        })}
      </div>
      <nav className={styles.bar} style={barStyle(geometry)}>
        {TABS.map((tab) => {
          const TabIcon = TAB_ICONS[tab.name];
          const active = tab.name === activeTab;
          return (
            <Link
              key={tab.name}
              to={tab.path}
              className={styles.item}
              style={itemStyle(geometry)}
              aria-label={tab.label}
              aria-current={active ? 'page' : undefined}
            >
              <TabIcon
                size={ICON_SIZE}
                weight={active ? 'fill' : 'regular'}
                aria-hidden="true"
                style={{
                  marginLeft: geometry.item.iconMarginHorizontal,
                  marginRight: geometry.item.iconMarginHorizontal,
                  flex: 'none',
                }}
              />
              <span
                className={styles.label}
                style={{
                  fontSize: geometry.label.size,
                  paddingBottom: geometry.label.paddingBottom,
                }}
              >
                {tab.label}
              </span>
            </Link>
          );
        })}
      </nav>
    </div>
  );
}

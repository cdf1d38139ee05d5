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
import { TABS, activeTabFor, matchRoute } from './routes';
import { ScreenSlot } from './ScreenSlot';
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

// The geometry table is the one source of the bar's and rail's shape; the style sheet
// only gives colours and type.
const SEPARATOR = '1px solid var(--color-border)';

function barStyle(geometry: TabBarGeometry): CSSProperties {
  return {
    flexDirection: geometry.form === 'rail' ? 'column' : 'row',
    width: geometry.width,
    height: geometry.height ?? '100%',
    paddingTop: geometry.paddingTop,
    paddingBottom: geometry.paddingBottom,
    paddingLeft: geometry.paddingHorizontal,
    paddingRight: geometry.paddingHorizontal,
    borderTop: geometry.separatorSide === 'top' ? SEPARATOR : undefined,
    borderLeft: geometry.separatorSide === 'left' ? SEPARATOR : undefined,
  };
}

function itemStyle(geometry: TabBarGeometry, active: boolean): CSSProperties {
  const beside = geometry.label.besideIcon;
  return {
    flexDirection: beside ? 'row' : 'column',
    justifyContent: beside ? 'flex-start' : 'center',
    // Bar items share the width equally; rail items keep their own height.
    flex: geometry.form === 'bar' ? '1 1 0' : 'none',
    minWidth: 0,
    minHeight: geometry.item.minHeight,
    marginTop: geometry.item.marginVertical,
    marginBottom: geometry.item.marginVertical,
    borderRadius: geometry.item.radius,
    background: geometry.activeBackground && active ? 'var(--color-elevated)' : undefined,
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
    <div
      className={styles.shell}
      data-form={geometry.form}
      // The rail sits on the right edge: content first, rail after it in a plain row.
      style={{ flexDirection: geometry.form === 'rail' ? 'row' : 'column' }}
    >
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
              <ScreenSlot path={path} focused={focused && shown} renderScreen={renderScreen} />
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
              style={itemStyle(geometry, active)}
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

// The route table: every screen has a path; bracketed segments are path parameters,
// further parameters travel in the query string.

/** How a route is shown: in the tab shell, or pushed on the root stack with its transition. */
export type Presentation = 'tab' | 'hidden-tab' | 'slide' | 'fade' | 'modal';

export type TabName = 'index' | 'catalog' | 'television' | 'search' | 'downloads' | 'profile';

/** Every route's name in the navigator. */
export type RouteName =
  | TabName
  | 'category/[key]'
  | 'title/[slug]'
  | 'collection/[id]'
  | 'subscription/index'
  | 'subscription/result'
  | 'watch/[slug]'
  | 'downloads/[id]'
  | 'login'
  | 'tv/[slug]';

export interface RouteDefinition {
  /** The route's name in the navigator, such as `title/[slug]`. */
  name: RouteName;
  pattern: string;
  presentation: Presentation;
}

export const ROUTES: readonly RouteDefinition[] = [
  { name: 'index', pattern: '/', presentation: 'tab' },
  { name: 'catalog', pattern: '/catalog', presentation: 'tab' },
  { name: 'television', pattern: '/television', presentation: 'tab' },
  { name: 'search', pattern: '/search', presentation: 'tab' },
  { name: 'downloads', pattern: '/downloads', presentation: 'tab' },
  { name: 'profile', pattern: '/profile', presentation: 'tab' },
  { name: 'category/[key]', pattern: '/category/[key]', presentation: 'hidden-tab' },
  { name: 'title/[slug]', pattern: '/title/[slug]', presentation: 'slide' },
  { name: 'collection/[id]', pattern: '/collection/[id]', presentation: 'slide' },
  { name: 'subscription/index', pattern: '/subscription', presentation: 'slide' },
  { name: 'subscription/result', pattern: '/subscription/result', presentation: 'slide' },
  { name: 'watch/[slug]', pattern: '/watch/[slug]', presentation: 'fade' },
  { name: 'downloads/[id]', pattern: '/downloads/[id]', presentation: 'fade' },
  { name: 'login', pattern: '/login', presentation: 'modal' },
  // No entry of its own in the stack: it takes the stack defaults.
  { name: 'tv/[slug]', pattern: '/tv/[slug]', presentation: 'slide' },
];

export interface TabDefinition {
  name: TabName;
  path: string;
  label: string;
}

/** The six visible tabs in bar order; the label is also the accessible name. */
export const TABS: readonly TabDefinition[] = [
  { name: 'index', path: '/', label: 'خانه' },
  { name: 'catalog', path: '/catalog', label: 'دستهبندیها' },
  { name: 'television', path: '/television', label: 'تلویزیون' },
  { name: 'search', path: '/search', label: 'جستوجو' },
  { name: 'downloads', path: '/downloads', label: 'دانلودها' },
  { name: 'profile', path: '/profile', label: 'پروفایل' },
];

export const HOME_PATH = '/';

export interface RouteMatch {
  route: RouteDefinition;
  /** Path parameters and query parameters together; path parameters win. */
  params: Record<string, string>;
}

function segments(pathname: string): string[] {
  return pathname.split('/').filter((segment) => segment !== '');
}

function decodeSegment(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

function matchPattern(pattern: string, pathname: string): Record<string, string> | null {
  const wanted = segments(pattern);
  const given = segments(pathname);
  if (wanted.length !== given.length) return null;
  const params: Record<string, string> = {};
  for (const [index, part] of wanted.entries()) {
    const actual = given[index] ?? '';
    const parameter = /^\[(.+)\]$/.exec(part);
    if (parameter?.[1]) {
      const value = decodeSegment(actual);
      if (value === null || value === '') return null;
      params[parameter[1]] = value;
    } else if (part !== actual) {
      return null;
    }
  }
  return params;
}

/** Splits "/title/x?season=1" into its path name and query. */
export function splitPath(path: string): { pathname: string; search: string } {
  const queryStart = path.indexOf('?');
  if (queryStart === -1) return { pathname: path || '/', search: '' };
  return { pathname: path.slice(0, queryStart) || '/', search: path.slice(queryStart) };
}

/** The route a path belongs to with its parameters, or null for an unknown path. */
export function matchRoute(path: string): RouteMatch | null {
  const { pathname, search } = splitPath(path);
  for (const route of ROUTES) {
    const pathParams = matchPattern(route.pattern, pathname);
    if (!pathParams) continue;
    const params: Record<string, string> = {};
    new URLSearchParams(search).forEach((value, key) => {
      params[key] = value;
    });
    return { route, params: { ...params, ...pathParams } };
  }
  return null;
}

export function isTabPresentation(presentation: Presentation): boolean {
  return presentation === 'tab' || presentation === 'hidden-tab';
}

/** Whether a path is shown inside the tab shell (one of the six tabs or a category). */
export function belongsToTabShell(path: string): boolean {
  const match = matchRoute(path);
  return match !== null && isTabPresentation(match.route.presentation);
}

/**
 * Builds a path from a route pattern: bracketed segments take the encoded parameter,
 * every other parameter goes into the query string in the given order.
 */
export function routePath(
  pattern: string,
  params: Record<string, string | number | undefined> = {},
): string {
  const used = new Set<string>();
  const pathname = pattern.replace(/\[([^\]]+)\]/g, (_whole, name: string) => {
    used.add(name);
    return encodeURIComponent(String(params[name] ?? ''));
  });
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (!used.has(name) && value !== undefined) query.append(name, String(value));
  }
  const search = query.toString();
  return search ? `${pathname}?${search}` : pathname;
}

/** The tab a tab-shell path selects; a category catalogue selects none of the six. */
export function activeTabFor(tabPath: string): TabName | null {
  const match = matchRoute(tabPath);
  if (!match || match.route.presentation !== 'tab') return null;
  return match.route.name as TabName;
}

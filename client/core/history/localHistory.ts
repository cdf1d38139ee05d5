// Two small histories kept only on this device, as JSON text in the web view's
// persistent storage. Reading never fails: bad stored data starts over empty.

export const LOCAL_PROGRESS_KEY = 'noralux.local-progress';
export const SEARCH_HISTORY_KEY = 'noralux.search-history';
export const LOCAL_PROGRESS_LIMIT = 20;
export const SEARCH_HISTORY_LIMIT = 8;

export interface LocalProgressEntry {
  slug: string;
  /** The played title's name, or the slug when the title had not loaded. */
  title: string;
  /** Seconds. */
  position: number;
  /** Seconds; 0 when not yet known. */
  duration: number;
  /** The save moment, ISO-8601 in UTC. */
  updatedAt: string;
  season?: number;
  episode?: number;
}

/** What the caller saves; the save moment is stamped on saving. */
export type LocalProgressInput = Omit<LocalProgressEntry, 'updatedAt'>;

function readList(key: string): unknown[] {
  try {
    const stored = localStorage.getItem(key);
    if (stored === null) return [];
    const parsed: unknown = JSON.parse(stored);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function writeList(key: string, list: unknown[]): void {
  localStorage.setItem(key, JSON.stringify(list));
}

function isProgressEntry(value: unknown): value is LocalProgressEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.slug === 'string' &&
    typeof entry.title === 'string' &&
    typeof entry.position === 'number' &&
    typeof entry.duration === 'number' &&
    typeof entry.updatedAt === 'string'
  );
}

export async function getLocalProgress(): Promise<LocalProgressEntry[]> {
  return readList(LOCAL_PROGRESS_KEY).filter(isProgressEntry);
}

/** Puts the entry first, drops the older entry of the same slug, keeps twenty. */
export async function saveLocalProgress(input: LocalProgressInput): Promise<void> {
  const entry: LocalProgressEntry = {
    slug: input.slug,
    title: input.title,
    position: input.position,
    duration: input.duration,
    updatedAt: new Date().toISOString(),
  };
  if (input.season !== undefined) entry.season = input.season;
  if (input.episode !== undefined) entry.episode = input.episode;
  const others = (await getLocalProgress()).filter((stored) => stored.slug !== entry.slug);
  writeList(LOCAL_PROGRESS_KEY, [entry, ...others].slice(0, LOCAL_PROGRESS_LIMIT));
}

export async function getSearchHistory(): Promise<string[]> {
  return readList(SEARCH_HISTORY_KEY).filter((term): term is string => typeof term === 'string');
}

/** Stores the term unchanged at the front, without duplicates; keeps eight. */
export async function addSearchHistory(term: string): Promise<void> {
  const others = (await getSearchHistory()).filter((stored) => stored !== term);
  writeList(SEARCH_HISTORY_KEY, [term, ...others].slice(0, SEARCH_HISTORY_LIMIT));
}

export async function clearSearchHistory(): Promise<void> {
  localStorage.removeItem(SEARCH_HISTORY_KEY);
}

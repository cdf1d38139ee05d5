// Rules of the collection screen: its texts and the lines of one row.
import type { CollectionItem } from '../../core';

export const COLLECTION_TEXTS = {
  fallbackName: 'لیست من',
  empty: 'این لیست هنوز خالی است.',
} as const;

/** The kind line: the Persian word for the two known kinds, else the text as sent. */
export function itemKindLine(type: string | null | undefined): string | null {
  if (type === undefined || type === null || type === '') return null;
  if (type === 'movie') return 'فیلم';
  if (type === 'series') return 'سریال';
  return type;
}

/** The row's text lines under the title: the kind, then the note, each when present. */
export function itemLines(item: Pick<CollectionItem, 'type' | 'note'>): string[] {
  const lines: string[] = [];
  const kind = itemKindLine(item.type);
  if (kind !== null) lines.push(kind);
  if (item.note) lines.push(item.note);
  return lines;
}

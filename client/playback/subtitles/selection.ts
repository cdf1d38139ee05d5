// Which of the current file's subtitles is drawn, and the chips that change it.
import type { SubtitleTrack } from '../../core';

export type SubtitleSelection =
  { kind: 'automatic' } | { kind: 'off' } | { kind: 'track'; id: string };

export const AUTOMATIC: SubtitleSelection = { kind: 'automatic' };
export const OFF: SubtitleSelection = { kind: 'off' };
export const OFF_CHIP_LABEL = 'خاموش';
export const SUBTITLE_LOADING_TEXT = 'در حال دریافت زیرنویس…';
export const SUBTITLE_RETRY_LABEL = 'تلاش دوباره برای دریافت زیرنویس';
export const SUBTITLE_RETRY_SUFFIX = '؛ تلاش مجدد';

/** The first subtitle marked default, else the first one, else none. */
export function defaultSubtitle(tracks: readonly SubtitleTrack[]): SubtitleTrack | null {
  return tracks.find((track) => track.isDefault) ?? tracks[0] ?? null;
}

export function subtitleInEffect(
  tracks: readonly SubtitleTrack[],
  selection: SubtitleSelection,
): SubtitleTrack | null {
  if (selection.kind === 'off') return null;
  if (selection.kind === 'track') {
    const chosen = tracks.find((track) => track.id === selection.id);
    if (chosen) return chosen;
  }
  return defaultSubtitle(tracks);
}

export interface SubtitleChip {
  label: string;
  selection: SubtitleSelection;
  current: boolean;
}

/** "خاموش" first, then one chip per subtitle ("label · language"). */
export function subtitleChips(
  tracks: readonly SubtitleTrack[],
  inEffect: SubtitleTrack | null,
): SubtitleChip[] {
  return [
    { label: OFF_CHIP_LABEL, selection: OFF, current: inEffect === null },
    ...tracks.map((track) => ({
      label: `${track.label} · ${track.language}`,
      selection: { kind: 'track', id: track.id } as const,
      current: inEffect === track,
    })),
  ];
}

/** The chip after the highlighted one, wrapping round to "خاموش". */
export function nextSubtitleSelection(chips: readonly SubtitleChip[]): SubtitleSelection {
  const at = chips.findIndex((chip) => chip.current);
  return chips[(at + 1) % chips.length]?.selection ?? OFF;
}

import { describe, expect, it } from 'vitest';
import type { SubtitleTrack } from '../../core';
import {
  AUTOMATIC,
  OFF,
  nextSubtitleSelection,
  subtitleChips,
  subtitleInEffect,
} from './selection';
import type { SubtitleSelection } from './selection';

const track = (id: string, isDefault = false, language = 'fa'): SubtitleTrack => ({
  id,
  label: id.toUpperCase(),
  language,
  playbackUrl: `/api/v1/subtitles/${id}.vtt`,
  isDefault,
  offsetMs: 0,
});
const withDefault = [track('a'), track('b', true), track('c', true)];
const withoutDefault = [track('a'), track('b')];
const pick = (id: string): SubtitleSelection => ({ kind: 'track', id });

describe('subtitle in effect', () => {
  it.each<[string, SubtitleTrack[], SubtitleSelection, string | null]>([
    ['automatic takes the first default', withDefault, AUTOMATIC, 'b'],
    ['automatic without defaults takes the first', withoutDefault, AUTOMATIC, 'a'],
    ['off takes none', withDefault, OFF, null],
    ['a chosen id wins over the default', withDefault, pick('a'), 'a'],
    ['an id the file lacks falls back to the default', withDefault, pick('zz'), 'b'],
    ['a file without subtitles has none', [], AUTOMATIC, null],
    ['nor with an id chosen', [], pick('a'), null],
  ])('%s', (_name, tracks, selection, expected) => {
    expect(subtitleInEffect(tracks, selection)?.id ?? null).toBe(expected);
  });
});

describe('subtitle chips', () => {
  it('puts "خاموش" first and labels each subtitle with its language', () => {
    const tracks = [track('a'), track('b', false, 'en')];
    const chips = subtitleChips(tracks, tracks[1] ?? null);
    expect(chips.map((chip) => [chip.label, chip.current])).toEqual([
      ['خاموش', false],
      ['A · fa', false],
      ['B · en', true],
    ]);
  });

  it('highlights "خاموش" when nothing is in effect, also without subtitles', () => {
    expect(subtitleChips([], null)).toEqual([{ label: 'خاموش', selection: OFF, current: true }]);
  });

  it.each<[string, SubtitleTrack[], SubtitleSelection, SubtitleSelection]>([
    ['from off to the first subtitle', withoutDefault, OFF, pick('a')],
    ['from one subtitle to the next', withoutDefault, pick('a'), pick('b')],
    ['from the last subtitle round to off', withoutDefault, pick('b'), OFF],
    ['a file without subtitles stays off', [], AUTOMATIC, OFF],
  ])('the next chip: %s', (_name, tracks, selection, expected) => {
    const chips = subtitleChips(tracks, subtitleInEffect(tracks, selection));
    expect(nextSubtitleSelection(chips)).toEqual(expected);
  });
});

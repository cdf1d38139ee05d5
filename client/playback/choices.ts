// The playable files of one film or episode, in the order the catalogue lists them,
// and the moves between them that the settings panel offers.
import type { AudioType, AudioVariant, MediaFile, Title } from '../core';

export const AUDIO_LABELS: Readonly<Record<AudioType, string>> = {
  dubbed: 'دوبله فارسی',
  subtitled: 'زیرنویسدار',
  original: 'زبان اصلی',
};

export interface PlaybackChoice {
  /** Quality, " · ", audio label. */
  label: string;
  quality: string;
  audio: AudioType;
  audioLabel: string;
  file: MediaFile;
}

/** The episode a route asks for, after falling back to the first season and episode. */
export interface ResolvedEpisode {
  season: number;
  episode: number;
}

interface Variants {
  variants: AudioVariant[];
  episode: ResolvedEpisode | null;
}

function variantsFor(title: Title, season: number, episode: number): Variants {
  if (title.type === 'movie') return { variants: title.downloads, episode: null };
  const chosenSeason = title.downloads.find((s) => s.season === season) ?? title.downloads[0];
  if (!chosenSeason) return { variants: [], episode: null };
  const chosenEpisode =
    chosenSeason.episodes.find((e) => e.episode === episode) ?? chosenSeason.episodes[0];
  if (!chosenEpisode) return { variants: [], episode: null };
  return {
    variants: chosenEpisode.audioVariants,
    episode: { season: chosenSeason.season, episode: chosenEpisode.episode },
  };
}

/**
 * Every file of the film, or of the episode the route names (season and episode as
 * numbers; NaN when absent): variant by variant, quality by quality, group by group.
 */
export function buildChoices(title: Title, season: number, episode: number): PlaybackChoice[] {
  const choices: PlaybackChoice[] = [];
  for (const variant of variantsFor(title, season, episode).variants) {
    const audioLabel = AUDIO_LABELS[variant.audioType];
    for (const group of variant.qualities) {
      for (const fileGroup of group.titles) {
        for (const file of fileGroup.files) {
          choices.push({
            label: `${group.quality} · ${audioLabel}`,
            quality: group.quality,
            audio: variant.audioType,
            audioLabel,
            file,
          });
        }
      }
    }
  }
  return choices;
}

/** The season and episode actually played for a series route; null for a film. */
export function resolvedEpisode(
  title: Title,
  season: number,
  episode: number,
): ResolvedEpisode | null {
  return variantsFor(title, season, episode).episode;
}

function distinct<T>(values: T[]): T[] {
  return [...new Set(values)];
}

export function distinctQualities(choices: readonly PlaybackChoice[]): string[] {
  return distinct(choices.map((choice) => choice.quality));
}

export function distinctAudios(choices: readonly PlaybackChoice[]): AudioType[] {
  return distinct(choices.map((choice) => choice.audio));
}

function firstIndex(
  choices: readonly PlaybackChoice[],
  ...tests: ((choice: PlaybackChoice) => boolean)[]
): number | null {
  for (const test of tests) {
    const index = choices.findIndex(test);
    if (index !== -1) return index;
  }
  return null;
}

/** Quality Q with the current audio, else the first file of quality Q; null when Q is unknown. */
export function indexForQuality(
  choices: readonly PlaybackChoice[],
  current: number,
  quality: string,
): number | null {
  const audio = choices[current]?.audio;
  return firstIndex(
    choices,
    (c) => c.quality === quality && c.audio === audio,
    (c) => c.quality === quality,
  );
}

/** Audio A with the current quality, else the first file with audio A. */
export function indexForAudio(
  choices: readonly PlaybackChoice[],
  current: number,
  audio: AudioType,
): number | null {
  const quality = choices[current]?.quality;
  return firstIndex(
    choices,
    (c) => c.audio === audio && c.quality === quality,
    (c) => c.audio === audio,
  );
}

export interface EpisodeChip {
  season: number;
  episode: number;
  /** "فصل 1، قسمت 2": Western digits. */
  label: string;
}

/** One chip per episode of every season, in list order; empty for a film. */
export function episodeChips(title: Title): EpisodeChip[] {
  if (title.type !== 'series') return [];
  return title.downloads.flatMap((season) =>
    season.episodes.map((episode) => ({
      season: season.season,
      episode: episode.episode,
      label: `فصل ${String(season.season)}، قسمت ${String(episode.episode)}`,
    })),
  );
}

/** The episode after the one played, in list order; null at the last one or for a film. */
export function nextEpisode(title: Title, playing: ResolvedEpisode | null): EpisodeChip | null {
  if (!playing) return null;
  const chips = episodeChips(title);
  const at = chips.findIndex((c) => c.season === playing.season && c.episode === playing.episode);
  return at === -1 ? null : (chips[at + 1] ?? null);
}

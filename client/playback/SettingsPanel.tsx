// The settings panel: quality, audio version, subtitles and, for a series, episodes.
import type { ReactNode } from 'react';
import type { AudioType } from '../core';
import { colors } from '../ui/theme';
import { AUDIO_LABELS } from './choices';
import type { EpisodeChip } from './choices';
import { XIcon } from './icons';
import {
  SUBTITLE_LOADING_TEXT,
  SUBTITLE_RETRY_LABEL,
  SUBTITLE_RETRY_SUFFIX,
} from './subtitles/selection';
import type { SubtitleChip, SubtitleSelection } from './subtitles/selection';
import styles from './WatchScreen.module.css';

export const PANEL_HEADING = 'تنظیمات';
export const PANEL_CLOSE_LABEL = 'بستن انتخاب کیفیت';
export const BACKDROP_LABEL = 'بستن تنظیمات پخش';
export const SECTION_QUALITY = 'کیفیت';
export const SECTION_AUDIO = 'نسخه صدا';
export const SECTION_SUBTITLE = 'زیرنویس';
export const SECTION_EPISODE = 'قسمت';

/** The subtitle in effect's text fetch, as the chooser shows it. */
export type SubtitleFetch =
  | { state: 'none' }
  | { state: 'loading' }
  | { state: 'ready' }
  | { state: 'failed'; message: string; retry: () => void };

export interface SettingsPanelProps {
  qualities: string[];
  currentQuality: string | null;
  audios: AudioType[];
  currentAudio: AudioType | null;
  subtitleChips: SubtitleChip[];
  subtitleFetch: SubtitleFetch;
  episodes: EpisodeChip[];
  isCurrentEpisode(chip: EpisodeChip): boolean;
  onClose(): void;
  onQuality(quality: string): void;
  onAudio(audio: AudioType): void;
  onSubtitle(selection: SubtitleSelection): void;
  onEpisode(chip: EpisodeChip): void;
}

function Chip(props: { label: string; current: boolean; onPress: () => void }) {
  return (
    <button
      type="button"
      className={styles.chip}
      data-current={props.current}
      aria-pressed={props.current}
      onClick={props.onPress}
    >
      <bdi>{props.label}</bdi>
    </button>
  );
}

function Section({ heading, children }: { heading: string; children: ReactNode }) {
  return (
    <section aria-label={heading}>
      <h3 className={styles.sectionHeading} dir="rtl">
        {heading}
      </h3>
      {children}
    </section>
  );
}

export function SettingsPanel(props: SettingsPanelProps) {
  const fetch = props.subtitleFetch;
  return (
    <>
      <button
        type="button"
        className={styles.backdrop}
        aria-label={BACKDROP_LABEL}
        onClick={props.onClose}
      />
      <div className={styles.panel} role="dialog" aria-label={PANEL_HEADING}>
        <div className={styles.panelHeader}>
          <h2 className={styles.panelHeading} dir="rtl">
            {PANEL_HEADING}
          </h2>
          <button
            type="button"
            className={styles.panelClose}
            aria-label={PANEL_CLOSE_LABEL}
            onClick={props.onClose}
          >
            <XIcon size={20} color={colors.text} aria-hidden="true" />
          </button>
        </div>
        <Section heading={SECTION_QUALITY}>
          <div className={styles.chips}>
            {props.qualities.map((quality) => (
              <Chip
                key={quality}
                label={quality}
                current={quality === props.currentQuality}
                onPress={() => props.onQuality(quality)}
              />
            ))}
          </div>
        </Section>
        <Section heading={SECTION_AUDIO}>
          <div className={styles.chips}>
            {props.audios.map((audio) => (
              <Chip
                key={audio}
                label={AUDIO_LABELS[audio]}
                current={audio === props.currentAudio}
                onPress={() => props.onAudio(audio)}
              />
            ))}
          </div>
        </Section>
        <Section heading={SECTION_SUBTITLE}>
          <div className={styles.chips}>
            {props.subtitleChips.map((chip, index) => (
              <Chip
                key={`${String(index)}-${chip.label}`}
                label={chip.label}
                current={chip.current}
                onPress={() => props.onSubtitle(chip.selection)}
              />
            ))}
          </div>
          {fetch.state === 'loading' ? (
            <p className={styles.subtitleLoading} dir="rtl">
              {SUBTITLE_LOADING_TEXT}
            </p>
          ) : null}
          {fetch.state === 'failed' ? (
            <button
              type="button"
              className={styles.subtitleRetry}
              dir="rtl"
              aria-label={SUBTITLE_RETRY_LABEL}
              onClick={fetch.retry}
            >
              {`${fetch.message}${SUBTITLE_RETRY_SUFFIX}`}
            </button>
          ) : null}
        </Section>
        {props.episodes.length > 0 ? (
          <Section heading={SECTION_EPISODE}>
            <div className={styles.chips}>
              {props.episodes.map((chip, index) => (
                <Chip
                  key={`${String(index)}-${chip.label}`}
                  label={chip.label}
                  current={props.isCurrentEpisode(chip)}
                  onPress={() => props.onEpisode(chip)}
                />
              ))}
            </div>
          </Section>
        ) : null}
      </div>
    </>
  );
}

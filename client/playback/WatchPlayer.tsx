// The player view of the watch screen: the video, the loading layer, the subtitle cue,
// the three buttons with their hide timer, the settings panel and the keyboard.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useEffectEvent, useMemo, useRef, useState } from 'react';
import type { RefObject } from 'react';
import { getPlaybackSubtitle, getServiceOrigin, isInsideHost } from '../core';
import type { AudioType, Title } from '../core';
import { noraluxMarkUrl } from '../assets/brand';
import { colors } from '../ui/theme';
import { absoluteAddress } from './address';
import type { PlaybackSource } from './address';
import {
  distinctAudios,
  distinctQualities,
  episodeChips,
  nextEpisode,
  resolvedEpisode,
} from './choices';
import type { EpisodeChip, PlaybackChoice } from './choices';
import { ControlsTimer } from './controlsTimer';
import {
  setWindowFullscreen,
  toggleWindowFullscreen,
  windowInsteadOfElementFullscreen,
} from './hostWindow';
import {
  ArrowRightIcon,
  CornersInIcon,
  CornersOutIcon,
  PlayCircleIcon,
  SkipForwardIcon,
  SlidersHorizontalIcon,
} from './icons';
import { SEEK_STEP_S, VOLUME_STEP, focusKind, keyAction, seekTarget, stepVolume } from './keyboard';
import type { KeyAction } from './keyboard';
import { SUBTITLE_FRESH_MS, playbackKeys } from './keys';
import { SettingsPanel } from './SettingsPanel';
import type { SubtitleFetch } from './SettingsPanel';
import { useCompatibleSource } from './sourceSelector';
import type { PlaybackPosition } from './sourceSelector';
import { cueTextAt, parseWebVtt } from './subtitles/webvtt';
import { nextSubtitleSelection, subtitleChips, subtitleInEffect } from './subtitles/selection';
import type { SubtitleSelection } from './subtitles/selection';
import { VideoSurface } from './VideoSurface';
import type { PlayerStatus, VideoPlayer } from './videoPlayer';
import { BACK_LABEL, PREPARING_TEXT } from './WatchViews';
import styles from './WatchScreen.module.css';

export const UNPLAYABLE_TEXT = 'این نسخهٔ ویدئو قابل پخش نیست؛ کیفیت دیگری را انتخاب کنید.';
export const BRAND_MARK_LABEL = 'لوگوی نورالوکس';
export const START_LABEL = 'شروع پخش';
export const START_ACCESSIBLE_LABEL = 'شروع پخش فیلم';
export const QUALITY_BUTTON_LABEL = 'انتخاب کیفیت و نسخه صدا';
export const ENTER_FULLSCREEN_LABEL = 'نمایش تمام صفحه';
export const LEAVE_FULLSCREEN_LABEL = 'خروج از تمام صفحه';
export const NEXT_EPISODE_LABEL = 'قسمت بعد';

export interface WatchPlayerProps {
  title: Title;
  routeSeason: number | undefined;
  routeEpisode: number | undefined;
  choices: PlaybackChoice[];
  choiceIndex: number;
  onQuality(quality: string): void;
  onAudio(audio: AudioType): void;
  subtitleSelection: SubtitleSelection;
  onSubtitleSelection(selection: SubtitleSelection): void;
  source: PlaybackSource | null;
  position: RefObject<PlaybackPosition>;
  windowFullscreen: boolean;
  onWindowFullscreen(value: boolean): void;
  focused: boolean;
  onBack(): void;
  onEpisode(chip: { season: number; episode: number }): void;
}

interface PlayerHandle {
  player: VideoPlayer;
  element: HTMLVideoElement;
}

function LoadingLayer(props: { error: boolean; canStart: boolean; onStart: () => void }) {
  const text = props.error ? UNPLAYABLE_TEXT : PREPARING_TEXT;
  return (
    <div
      className={styles.loadingLayer}
      role={props.error ? 'alert' : 'progressbar'}
      aria-label={props.error ? undefined : text}
    >
      <div className={styles.loadingColumn}>
        <img className={styles.brandMark} src={noraluxMarkUrl} alt={BRAND_MARK_LABEL} />
        {props.error ? null : <div className={styles.largeSpinner} aria-hidden="true" />}
        <p className={styles.loadingText} dir="rtl">
          {text}
        </p>
        {props.canStart ? (
          <button
            type="button"
            className={styles.brandButton}
            aria-label={START_ACCESSIBLE_LABEL}
            onClick={props.onStart}
          >
            <PlayCircleIcon size={24} color={colors.text} aria-hidden="true" />
            {START_LABEL}
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function WatchPlayer(props: WatchPlayerProps) {
  const insideHost = isInsideHost();
  const { choices, choiceIndex, position } = props;
  const choice = choices[choiceIndex] ?? null;

  // Source and player.
  const selected = useCompatibleSource(props.source, position);
  const [reported, setReported] = useState<{ key: number; status: PlayerStatus }>({
    key: -1,
    status: 'idle',
  });
  const sourceKey = selected.source?.key ?? null;
  const status: PlayerStatus =
    sourceKey === null ? 'idle' : reported.key === sourceKey ? reported.status : 'loading';
  const playerError = selected.error || status === 'error';
  const handle = useRef<PlayerHandle | null>(null);
  const [endedKey, setEndedKey] = useState<number | null>(null);

  // Controls and panel.
  const [controlsVisible, setControlsVisible] = useState(true);
  const [panelOpen, setPanelOpenState] = useState(false);
  const [timer] = useState(() => new ControlsTimer({ onVisibleChange: setControlsVisible }));
  const setPanelOpen = (open: boolean) => {
    timer.setPanelOpen(open);
    setPanelOpenState(open);
  };
  useEffect(() => {
    timer.arm();
    return () => timer.cancel();
  }, [timer]);

  // Subtitles.
  const tracks = useMemo(() => choice?.file.subtitles ?? [], [choice]);
  const inEffect = subtitleInEffect(tracks, props.subtitleSelection);
  const subtitle = useQuery({
    queryKey: playbackKeys.subtitle(inEffect?.id ?? '', inEffect?.offsetMs ?? 0),
    queryFn: () =>
      getPlaybackSubtitle(
        absoluteAddress(inEffect?.playbackUrl ?? '', getServiceOrigin()),
        inEffect?.offsetMs ?? 0,
      ),
    enabled: inEffect !== null,
    staleTime: SUBTITLE_FRESH_MS,
  });
  const cues = useMemo(
    () => (inEffect !== null && subtitle.data !== undefined ? parseWebVtt(subtitle.data) : []),
    [inEffect, subtitle.data],
  );
  const latestCues = useRef(cues);
  useEffect(() => {
    latestCues.current = cues;
  }, [cues]);
  const [cueText, setCueText] = useState('');
  const chips = subtitleChips(tracks, inEffect);
  let subtitleFetch: SubtitleFetch = { state: 'none' };
  if (inEffect !== null) {
    if (subtitle.data !== undefined) subtitleFetch = { state: 'ready' };
    else if (subtitle.isError) {
      subtitleFetch = {
        state: 'failed',
        message: subtitle.error.message,
        retry: () => void subtitle.refetch(),
      };
    } else subtitleFetch = { state: 'loading' };
  }

  // Episodes.
  const playing = resolvedEpisode(props.title, props.routeSeason ?? NaN, props.routeEpisode ?? NaN);
  const episodes = episodeChips(props.title);
  const following = nextEpisode(props.title, playing);
  const showNext = following !== null && sourceKey !== null && endedKey === sourceKey;

  const closePanel = () => {
    setPanelOpen(false);
    timer.showAndArm();
  };
  const chooseSubtitle = (selection: SubtitleSelection) => {
    props.onSubtitleSelection(selection);
    setCueText('');
    closePanel();
  };
  const toggleFullscreen = () => {
    toggleWindowFullscreen()
      .then(props.onWindowFullscreen, () => undefined)
      .finally(() => timer.showAndArm());
  };
  const openEpisode = (chip: EpisodeChip) => {
    setPanelOpen(false);
    props.onEpisode(chip);
  };

  const playerEvents = {
    timeUpdate: (seconds: number) => setCueText(cueTextAt(latestCues.current, seconds)),
    sourceLoaded: () => undefined,
    statusChange: (next: PlayerStatus) => {
      if (sourceKey !== null) setReported({ key: sourceKey, status: next });
    },
    ended: () => setEndedKey(sourceKey),
    playing: () => setEndedKey(null),
  };

  const runKey = useEffectEvent((action: KeyAction) => {
    const video = handle.current?.element ?? null;
    switch (action) {
      case 'toggle-play':
        if (video?.paused) handle.current?.player.play();
        else video?.pause();
        break;
      case 'seek-back':
      case 'seek-forward':
        if (video) {
          const delta = action === 'seek-back' ? -SEEK_STEP_S : SEEK_STEP_S;
          video.currentTime = seekTarget(video.currentTime, video.duration, delta);
        }
        break;
      case 'volume-up':
      case 'volume-down':
        if (video) {
          video.volume = stepVolume(
            video.volume,
            action === 'volume-up' ? VOLUME_STEP : -VOLUME_STEP,
          );
        }
        break;
      case 'toggle-mute':
        if (video) video.muted = !video.muted;
        break;
      case 'toggle-fullscreen':
        toggleFullscreen();
        break;
      case 'next-subtitle':
        chooseSubtitle(nextSubtitleSelection(chips));
        break;
      case 'close-panel':
        closePanel();
        break;
      case 'leave-fullscreen':
        setWindowFullscreen(false).then(
          () => props.onWindowFullscreen(false),
          () => undefined,
        );
        break;
    }
  });
  useEffect(() => {
    if (!props.focused) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const action = keyAction(
        {
          key: event.key,
          ctrlKey: event.ctrlKey,
          altKey: event.altKey,
          metaKey: event.metaKey,
          focus: focusKind(document.activeElement),
        },
        {
          panelOpen: timer.isPanelOpen(),
          windowFullscreen: props.windowFullscreen,
          insideHost: isInsideHost(),
        },
      );
      if (action === null) return;
      event.preventDefault();
      runKey(action);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [props.focused, props.windowFullscreen, timer]);

  // The video view's own fullscreen button becomes the window's fullscreen.
  const onElementFullscreen = useEffectEvent(() => {
    const video = handle.current?.element;
    if (!video) return;
    windowInsteadOfElementFullscreen(video).then(
      (handed) => {
        if (!handed) return;
        props.onWindowFullscreen(true);
        timer.showAndArm();
      },
      () => undefined,
    );
  });
  useEffect(() => {
    if (!insideHost) return undefined;
    const onChange = () => onElementFullscreen();
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, [insideHost]);

  const buttonsShown = controlsVisible || panelOpen || playerError;
  const isCurrentEpisode = (chip: EpisodeChip) =>
    chip.season === props.routeSeason && chip.episode === props.routeEpisode;

  return (
    <div
      className={styles.stage}
      onPointerDown={() => timer.pointerPress()}
      onTouchStart={() => timer.pointerPress()}
      onPointerMove={insideHost ? () => timer.pointerMove() : undefined}
    >
      {selected.source ? (
        <VideoSurface
          key={selected.source.key}
          uri={selected.source.uri}
          shown={status === 'readyToPlay'}
          ownFullscreenButton={!insideHost}
          position={position}
          events={playerEvents}
          onPlayer={(next) => {
            handle.current = next;
          }}
        />
      ) : null}
      {status === 'readyToPlay' ? null : (
        <LoadingLayer
          error={playerError}
          canStart={insideHost && selected.source !== null && !playerError}
          onStart={() => handle.current?.player.play()}
        />
      )}
      {cueText !== '' ? (
        <div className={styles.cueLayer} data-layer="cue">
          <p className={styles.cue} dir="rtl">
            {cueText}
          </p>
        </div>
      ) : null}
      {showNext ? (
        <button
          type="button"
          className={styles.nextEpisode}
          dir="rtl"
          onClick={() => props.onEpisode(following)}
        >
          <SkipForwardIcon size={20} color={colors.text} aria-hidden="true" />
          {NEXT_EPISODE_LABEL}
        </button>
      ) : null}
      {buttonsShown ? (
        <>
          <button
            type="button"
            className={styles.playerBack}
            aria-label={BACK_LABEL}
            onFocus={() => timer.hold()}
            onBlur={() => timer.arm()}
            onClick={props.onBack}
          >
            <ArrowRightIcon size={24} color={colors.text} aria-hidden="true" />
          </button>
          {insideHost ? (
            <button
              type="button"
              className={styles.fullscreenButton}
              aria-label={props.windowFullscreen ? LEAVE_FULLSCREEN_LABEL : ENTER_FULLSCREEN_LABEL}
              onClick={toggleFullscreen}
            >
              {props.windowFullscreen ? (
                <CornersInIcon size={23} color={colors.text} aria-hidden="true" />
              ) : (
                <CornersOutIcon size={23} color={colors.text} aria-hidden="true" />
              )}
            </button>
          ) : null}
          <button
            type="button"
            className={styles.qualityButton}
            aria-label={QUALITY_BUTTON_LABEL}
            onFocus={() => timer.hold()}
            onBlur={() => {
              if (!timer.isPanelOpen()) timer.arm();
            }}
            onClick={() => {
              timer.hold();
              setPanelOpen(true);
            }}
          >
            <SlidersHorizontalIcon size={20} color={colors.text} aria-hidden="true" />
            <span className={styles.qualityLabel} dir="rtl">
              {choice?.label ?? ''}
            </span>
          </button>
        </>
      ) : null}
      {panelOpen ? (
        <SettingsPanel
          qualities={distinctQualities(choices)}
          currentQuality={choice?.quality ?? null}
          audios={distinctAudios(choices)}
          currentAudio={choice?.audio ?? null}
          subtitleChips={chips}
          subtitleFetch={subtitleFetch}
          episodes={episodes}
          isCurrentEpisode={isCurrentEpisode}
          onClose={closePanel}
          onQuality={(quality) => {
            props.onQuality(quality);
            setCueText('');
            closePanel();
          }}
          onAudio={(audio) => {
            props.onAudio(audio);
            setCueText('');
            closePanel();
          }}
          onSubtitle={chooseSubtitle}
          onEpisode={openEpisode}
        />
      ) : null}
    </div>
  );
}

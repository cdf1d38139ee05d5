// The live player view: the video view over a black fill, and above it, while shown,
// the back button and the information box with the stream chips.
import { useEffect, useRef, useState } from 'react';
import type { FocusEvent } from 'react';
import { getApiBaseUrl } from '../../core';
import type { LiveChannel } from '../../core';
import { colors } from '../../ui/theme';
import { ArrowRightIcon } from '../icons';
import type { PlaybackPosition } from '../sourceSelector';
import { VideoSurface } from '../VideoSurface';
import type { PlayerStatus } from '../videoPlayer';
import { attachLiveStream } from './hlsAttachment';
import { LiveControls, isKeyboardFocus } from './liveControls';
import { LIVE_PLAYER_TEXTS, liveStreamSource, streamChipText } from './liveRules';
import styles from './LivePlayer.module.css';

export interface LivePlayerProps {
  channel: LiveChannel;
  streamIndex: number;
  onStream(index: number): void;
  onBack(): void;
}

function VideoState({ status }: { status: PlayerStatus }) {
  if (status === 'error') {
    return (
      <div className={styles.videoState} role="alert">
        <p className={styles.videoStateText} dir="rtl">
          {LIVE_PLAYER_TEXTS.streamFailed}
        </p>
      </div>
    );
  }
  if (status === 'readyToPlay') return null;
  return (
    <div className={styles.videoState} role="progressbar" aria-label={LIVE_PLAYER_TEXTS.preparing}>
      <div className={styles.spinner} aria-hidden="true" />
    </div>
  );
}

export function LivePlayer({ channel, streamIndex, onStream, onBack }: LivePlayerProps) {
  const stream = channel.streams[streamIndex];
  // Every press of a chip builds a new player, also for the stream already playing.
  const [generation, setGeneration] = useState(0);
  const playerKey = `${streamIndex}:${generation}`;
  const [reported, setReported] = useState({ key: '', status: 'idle' as PlayerStatus });
  const status: PlayerStatus = reported.key === playerKey ? reported.status : 'loading';
  // Live playback records no progress; the view still wants a record to write to.
  const position = useRef<PlaybackPosition>({ position: 0, duration: 0 });

  const [controlsVisible, setControlsVisible] = useState(true);
  const [controls] = useState(() => new LiveControls({ onVisibleChange: setControlsVisible }));
  useEffect(() => {
    controls.start();
    return () => controls.stop();
  }, [controls]);

  const focusHandlers = {
    onFocus: (event: FocusEvent<HTMLElement>) => {
      if (isKeyboardFocus(event.currentTarget)) controls.focus();
    },
    onBlur: () => controls.blur(),
  };

  const source = stream ? liveStreamSource(getApiBaseUrl(), stream.id) : null;
  // A failed stream keeps its chips in reach.
  const shown = controlsVisible || status === 'error';

  return (
    <div
      className={styles.stage}
      onPointerDown={() => controls.press()}
      onTouchStart={() => controls.press()}
      onPointerMove={() => controls.move()}
    >
      {source ? (
        <VideoSurface
          key={playerKey}
          uri={source.uri}
          shown={status === 'readyToPlay'}
          ownFullscreenButton
          position={position}
          attach={attachLiveStream}
          events={{
            timeUpdate: () => undefined,
            sourceLoaded: () => undefined,
            statusChange: (next) => setReported({ key: playerKey, status: next }),
            ended: () => undefined,
            playing: () => undefined,
          }}
          onPlayer={() => undefined}
        />
      ) : null}
      <VideoState status={status} />
      {shown ? (
        <>
          <button
            type="button"
            className={styles.back}
            aria-label={LIVE_PLAYER_TEXTS.back}
            onClick={onBack}
            {...focusHandlers}
          >
            <ArrowRightIcon size={24} color={colors.text} aria-hidden="true" />
          </button>
          <div className={styles.infoBox}>
            <p className={styles.channelName} dir="auto">
              {channel.name}
            </p>
            <p className={styles.liveLine} dir="rtl">
              {LIVE_PLAYER_TEXTS.liveLine}
            </p>
            {channel.streams.length > 1 ? (
              <div className={styles.chipRow}>
                {channel.streams.map((entry, index) => (
                  <button
                    key={entry.id}
                    type="button"
                    className={styles.chip}
                    data-current={index === streamIndex}
                    aria-pressed={index === streamIndex}
                    onClick={() => {
                      onStream(index);
                      setGeneration((value) => value + 1);
                    }}
                    {...focusHandlers}
                  >
                    {streamChipText(entry, index)}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
        </>
      ) : null}
    </div>
  );
}

// The video view: one element per source, with its own controls, over a black fill.
import { useEffect, useRef } from 'react';
import type { RefObject } from 'react';
import type { PlaybackPosition } from './sourceSelector';
import { VideoPlayer } from './videoPlayer';
import type { PlayerEvents, SourceAttachment } from './videoPlayer';
import styles from './WatchScreen.module.css';

export interface VideoSurfaceProps {
  uri: string;
  /** Visible only once the first picture is ready. */
  shown: boolean;
  /** Inside the desktop host the window's fullscreen button stands in for the view's. */
  ownFullscreenButton: boolean;
  /** The record of the file this source plays; written by the time updates. */
  position: RefObject<PlaybackPosition>;
  events: PlayerEvents;
  /** How the source goes into the element; by default the element loads the address. */
  attach?: SourceAttachment;
  /** Receives the player and its element while they live, then null. */
  onPlayer(player: { player: VideoPlayer; element: HTMLVideoElement } | null): void;
}

/** Mount one per source (keyed by it): the player is made once and kept until unmount. */
export function VideoSurface({
  uri,
  shown,
  ownFullscreenButton,
  position,
  events,
  attach,
  onPlayer,
}: VideoSurfaceProps) {
  const element = useRef<HTMLVideoElement>(null);
  const latestEvents = useRef(events);
  const latestOnPlayer = useRef(onPlayer);
  useEffect(() => {
    latestEvents.current = events;
    latestOnPlayer.current = onPlayer;
  });

  useEffect(() => {
    const video = element.current;
    if (!video) return undefined;
    // The record in place when this player starts belongs to its file.
    const record = position.current;
    const forward: PlayerEvents = {
      timeUpdate: (seconds) => {
        record.position = seconds;
        latestEvents.current.timeUpdate(seconds);
      },
      sourceLoaded: (duration) => {
        record.duration = duration;
        latestEvents.current.sourceLoaded(duration);
      },
      statusChange: (status) => latestEvents.current.statusChange(status),
      ended: () => latestEvents.current.ended(),
      playing: () => latestEvents.current.playing(),
    };
    const player = new VideoPlayer(video, uri, forward, attach);
    latestOnPlayer.current({ player, element: video });
    return () => {
      latestOnPlayer.current(null);
      player.dispose();
    };
  }, [uri, position, attach]);

  return (
    <video
      ref={element}
      className={styles.video}
      style={{ opacity: shown ? 1 : 0 }}
      controls
      playsInline
      preload="auto"
      controlsList={ownFullscreenButton ? undefined : 'nofullscreen'}
    />
  );
}

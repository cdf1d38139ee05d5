// Hands a playback source to the video view in a form it can load. Inside the desktop
// host the video view can neither send the source's Authorization header nor read the
// app's private scheme, so the source is registered with the host's loopback media
// relay, which adds the headers itself: the page only ever sees the relay's address.
// Outside the host the address goes to the video view as it is. Every other container
// is passed through unchanged here.
import { useEffect, useState } from 'react';
import type { RefObject } from 'react';
import { invoke, isInsideHost } from '../core';
import type { PlaybackContentType, PlaybackSource } from './address';

/** How far playback got; the selector may read it at any time. */
export interface PlaybackPosition {
  /** Seconds. */
  position: number;
  /** Seconds; 0 until the source has loaded. */
  duration: number;
}

export interface RelayRegistration {
  id: string;
  url: string;
}

/** The host's media relay, or a stand-in for it. */
export interface MediaRelay {
  register(url: string, headers: [string, string][]): Promise<RelayRegistration>;
  release(id: string): Promise<void>;
}

function isRegistration(value: unknown): value is RelayRegistration {
  if (typeof value !== 'object' || value === null) return false;
  const answer = value as Record<string, unknown>;
  return typeof answer.id === 'string' && typeof answer.url === 'string';
}

export const hostMediaRelay: MediaRelay = {
  async register(url, headers) {
    const answer = await invoke<unknown>('plugin:media|register_source', { url, headers });
    if (!isRegistration(answer)) throw new Error('media relay answered without an address');
    return answer;
  },
  async release(id) {
    await invoke<null>('plugin:media|release_source', { id });
  },
};

/** The relay of this environment: the host's, or none in a plain browser. */
export function defaultMediaRelay(): MediaRelay | null {
  return isInsideHost() ? hostMediaRelay : null;
}

/** What the video view is given. `key` changes with every new selection. */
export interface SelectedSource {
  key: number;
  uri: string;
  contentType: PlaybackContentType;
}

export interface SelectorState {
  source: SelectedSource | null;
  error: boolean;
}

export const NO_SELECTION: SelectorState = { source: null, error: false };

let nextKey = 0;

/**
 * One selection: the given source made loadable, reported through `onChange`.
 * `dispose` releases what was registered; an answer that arrives after it is
 * released at once and never reported.
 */
export function selectSource(
  source: PlaybackSource | null,
  relay: MediaRelay | null,
  onChange: (state: SelectorState) => void,
): () => void {
  if (!source) {
    onChange(NO_SELECTION);
    return () => undefined;
  }
  nextKey += 1;
  const key = nextKey;
  if (!relay) {
    onChange({ source: { key, uri: source.uri, contentType: source.contentType }, error: false });
    return () => undefined;
  }
  onChange(NO_SELECTION);
  let disposed = false;
  let registered: string | null = null;
  const release = (id: string) => void relay.release(id).catch(() => undefined);
  relay.register(source.uri, Object.entries(source.headers ?? {})).then(
    (answer) => {
      if (disposed) {
        release(answer.id);
        return;
      }
      registered = answer.id;
      onChange({ source: { key, uri: answer.url, contentType: source.contentType }, error: false });
    },
    () => {
      if (!disposed) onChange({ source: null, error: true });
    },
  );
  return () => {
    disposed = true;
    if (registered !== null) release(registered);
  };
}

/**
 * The source the video view should load for a playback source, restarted whenever
 * the source description changes. The position record is read by the media adapter
 * that converts other containers; a pass-through source does not need it.
 */
export function useCompatibleSource(
  source: PlaybackSource | null,
  _position: RefObject<PlaybackPosition>,
  relay: MediaRelay | null = defaultMediaRelay(),
): SelectorState {
  const [state, setState] = useState<SelectorState>(NO_SELECTION);
  useEffect(() => selectSource(source, relay, setState), [source, relay]);
  return state;
}

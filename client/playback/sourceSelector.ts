// Hands a playback source to the video view in a form it can load. Inside the desktop
// host the video view can neither send the source's Authorization header, nor read
// the app's private scheme, nor open Matroska. So there the desktop media adapter (its
// own chunk, loaded on first need) looks at the file: a Matroska file it plays through
// a media source of its own; any other container it hands back, and that address is
// registered with the host's loopback media relay, which adds the headers itself: the
// page only ever sees the relay's address. Outside the host the address goes to the
// video view as it is.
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

/** The adapter's entry: (address, position getter, on-source, on-error, headers) → dispose. */
export type CreateDesktopMedia = (
  address: string,
  position: () => number,
  onSource: (address: string) => void,
  onError: () => void,
  headers?: Readonly<Record<string, string>>,
) => () => void;

// Loaded once and kept; a load that failed is forgotten so the next source tries again.
let adapterChunk: Promise<CreateDesktopMedia> | null = null;

export function loadDesktopMedia(): Promise<CreateDesktopMedia> {
  adapterChunk ??= import('./desktopMedia').then(
    (chunk) => chunk.createDesktopMedia,
    (reason: unknown) => {
      adapterChunk = null;
      throw reason;
    },
  );
  return adapterChunk;
}

/** What the selector uses inside the host. */
export interface HostPlayback {
  relay: MediaRelay;
  loadAdapter(): Promise<CreateDesktopMedia>;
}

const hostPlayback: HostPlayback = { relay: hostMediaRelay, loadAdapter: loadDesktopMedia };

/** The host's facilities, or none in a plain browser. */
export function defaultHostPlayback(): HostPlayback | null {
  return isInsideHost() ? hostPlayback : null;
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
 * `dispose` stops the adapter and releases what was registered; an answer that
 * arrives after it is released at once and never reported.
 */
export function selectSource(
  source: PlaybackSource | null,
  host: HostPlayback | null,
  position: () => number,
  onChange: (state: SelectorState) => void,
): () => void {
  if (!source?.uri) {
    onChange(NO_SELECTION);
    return () => undefined;
  }
  nextKey += 1;
  const key = nextKey;
  const answer = (uri: string) =>
    onChange({ source: { key, uri, contentType: source.contentType }, error: false });
  if (!host) {
    answer(source.uri);
    return () => undefined;
  }
  onChange(NO_SELECTION);
  const { relay } = host;
  let alive = true;
  let disposeAdapter: (() => void) | null = null;
  let registered: string | null = null;
  const failed = () => {
    if (alive) onChange({ source: null, error: true });
  };
  const release = (id: string) => void relay.release(id).catch(() => undefined);
  const passThrough = () => {
    relay.register(source.uri, Object.entries(source.headers ?? {})).then((registration) => {
      if (!alive) {
        release(registration.id);
        return;
      }
      registered = registration.id;
      answer(registration.url);
    }, failed);
  };
  host.loadAdapter().then((createDesktopMedia) => {
    if (!alive) return;
    disposeAdapter = createDesktopMedia(
      source.uri,
      position,
      (address) => {
        if (!alive) return;
        // The file itself, handed back: the view loads it through the relay.
        if (address === source.uri) passThrough();
        else answer(address);
      },
      failed,
      source.headers,
    );
  }, failed);
  return () => {
    if (!alive) return;
    alive = false;
    disposeAdapter?.();
    if (registered !== null) release(registered);
  };
}

/**
 * The source the video view should load for a playback source, restarted whenever
 * the source description changes. The adapter reads the playback position from the
 * shared record whenever it needs it.
 */
export function useCompatibleSource(
  source: PlaybackSource | null,
  position: RefObject<PlaybackPosition>,
  host: HostPlayback | null = defaultHostPlayback(),
): SelectorState {
  const [state, setState] = useState<SelectorState>(NO_SELECTION);
  useEffect(
    () => selectSource(source, host, () => position.current.position, setState),
    [source, host, position],
  );
  return state;
}

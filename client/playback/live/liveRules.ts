// Rules of the live channel player: its texts, the query key, the stream address,
// the chip texts, which view shows, and the one key it answers.
import type { LiveChannel, LiveStream } from '../../core';
import type { PlaybackSource } from '../address';
import type { FocusKind } from '../keyboard';

export const LIVE_PLAYER_TEXTS = {
  preparing: 'در حال آمادهسازی پخش زنده…',
  noStream: 'پخش فعالی برای این شبکه وجود ندارد.',
  liveLine: '● پخش زنده',
  back: 'بازگشت',
  streamChip: 'پخش',
  streamFailed: 'پخش این شبکه ممکن نشد.',
} as const;

export const liveChannelKey = (slug: string) => ['live-channel', slug] as const;

/** A stream is read from the service's proxy under the API base, without a token. */
export function liveStreamSource(apiBaseUrl: string, streamId: string): PlaybackSource {
  return {
    uri: `${apiBaseUrl}/live-streams/${encodeURIComponent(streamId)}/proxy`,
    contentType: 'hls',
  };
}

/** The stream's quality, else its label, else "پخش" and its place counted from 1. */
export function streamChipText(stream: Pick<LiveStream, 'quality' | 'label'>, index: number) {
  return stream.quality || stream.label || `${LIVE_PLAYER_TEXTS.streamChip} ${index + 1}`;
}

export type LiveView =
  | { kind: 'loading' }
  | { kind: 'error'; message: string; retry: boolean }
  | { kind: 'player'; channel: LiveChannel; stream: LiveStream };

export interface LiveRead {
  channel: LiveChannel | undefined;
  /** Nothing has arrived yet and a fetch is on its way. */
  loading: boolean;
  /** The latest fetch failed after its retries. */
  failure: string | null;
  streamIndex: number;
}

/** The first that applies: loading, the failure, no channel or stream, the player. */
export function decideLiveView(read: LiveRead): LiveView {
  if (read.channel === undefined && read.loading) return { kind: 'loading' };
  if (read.failure !== null) return { kind: 'error', message: read.failure, retry: true };
  const stream = read.channel?.streams[read.streamIndex];
  if (!read.channel || !stream) {
    return { kind: 'error', message: LIVE_PLAYER_TEXTS.noStream, retry: false };
  }
  return { kind: 'player', channel: read.channel, stream };
}

export interface LiveKeyInput {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  focus: FocusKind;
  /** The video view is shown fullscreen; Escape belongs to it then. */
  elementFullscreen: boolean;
}

/** Escape goes back, unless it leaves the view's fullscreen or belongs to a text field. */
export function liveKeyAction(input: LiveKeyInput): 'back' | null {
  if (input.key !== 'Escape') return null;
  if (input.ctrlKey || input.altKey || input.metaKey) return null;
  if (input.focus === 'text-field' || input.elementFullscreen) return null;
  return 'back';
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LiveChannel } from '../../core';
import { HIDE_DELAY_MS, POINTER_MOVE_GAP_MS } from '../controlsTimer';
import { MEDIA_RECOVERIES, NETWORK_RECOVERIES, StreamRecovery } from './hlsPolicy';
import { LiveControls } from './liveControls';
import {
  LIVE_PLAYER_TEXTS,
  decideLiveView,
  liveKeyAction,
  liveStreamSource,
  streamChipText,
} from './liveRules';

const stream = (id: string, quality: string | null, label: string | null, isPrimary = false) => ({
  id,
  quality,
  label,
  isPrimary,
});
const channel = (streams: LiveChannel['streams']): LiveChannel => ({
  id: '1',
  slug: 'news',
  name: 'خبر',
  logoUrl: null,
  countryCode: null,
  isFeatured: false,
  categories: [],
  streams,
});

describe('stream chips and the stream address', () => {
  it.each([
    [stream('a', '720p', 'HD'), 0, '720p'],
    [stream('a', null, 'HD'), 1, 'HD'],
    [stream('a', '', 'HD'), 1, 'HD'],
    [stream('a', null, null), 1, 'پخش 2'],
    [stream('a', '', ''), 9, 'پخش 10'],
  ])('%o at index %i reads %s', (entry, index, text) => {
    expect(streamChipText(entry, index)).toBe(text);
  });

  it('reads the stream from the proxy under the API base, id encoded, without a token', () => {
    expect(liveStreamSource('http://localhost:8080/api/v1', 'news 1/a')).toEqual({
      uri: 'http://localhost:8080/api/v1/live-streams/news%201%2Fa/proxy',
      contentType: 'hls',
    });
  });
});

describe('which view shows', () => {
  const three = channel([
    stream('s1', '360p', null),
    stream('s2', null, null, true),
    stream('s3', null, 'SD'),
  ]);
  it.each([
    ['loading', { channel: undefined, loading: true, failure: null, streamIndex: 0 }, 'loading'],
    [
      'a retry after a failure',
      { channel: undefined, loading: true, failure: 'x', streamIndex: 0 },
      'loading',
    ],
    [
      'a failure',
      { channel: undefined, loading: false, failure: 'بد', streamIndex: 0 },
      'error:بد:retry',
    ],
    [
      'a failed refresh over a channel',
      { channel: three, loading: false, failure: 'بد', streamIndex: 0 },
      'error:بد:retry',
    ],
    [
      'no channel',
      { channel: undefined, loading: false, failure: null, streamIndex: 0 },
      `error:${LIVE_PLAYER_TEXTS.noStream}:`,
    ],
    [
      'no stream',
      { channel: channel([]), loading: false, failure: null, streamIndex: 0 },
      `error:${LIVE_PLAYER_TEXTS.noStream}:`,
    ],
    [
      'a stream index past the list',
      { channel: three, loading: false, failure: null, streamIndex: 3 },
      `error:${LIVE_PLAYER_TEXTS.noStream}:`,
    ],
    [
      'the first stream, not the primary one',
      { channel: three, loading: false, failure: null, streamIndex: 0 },
      'player:s1',
    ],
    [
      'a later stream',
      { channel: three, loading: true, failure: null, streamIndex: 2 },
      'player:s3',
    ],
  ])('%s', (_name, read, expected) => {
    const view = decideLiveView(read);
    const shown =
      view.kind === 'error'
        ? `error:${view.message}:${view.retry ? 'retry' : ''}`
        : view.kind === 'player'
          ? `player:${view.stream.id}`
          : view.kind;
    expect(shown).toBe(expected);
  });
});

describe('keys', () => {
  const key = (over: Partial<Parameters<typeof liveKeyAction>[0]>) =>
    liveKeyAction({
      key: 'Escape',
      ctrlKey: false,
      altKey: false,
      metaKey: false,
      focus: 'other',
      elementFullscreen: false,
      ...over,
    });
  it.each([
    [{}, 'back'],
    [{ focus: 'control' as const }, 'back'],
    [{ focus: 'video' as const }, 'back'],
    [{ focus: 'text-field' as const }, null],
    [{ elementFullscreen: true }, null],
    [{ ctrlKey: true }, null],
    [{ key: 'Backspace' }, null],
    [{ key: ' ' }, null],
  ])('%o → %s', (over, action) => {
    expect(key(over)).toBe(action);
  });
});

describe('recovery of a failing stream', () => {
  const networkError = (details = 'fragLoadError') => ({
    fatal: true,
    type: 'networkError',
    details,
  });
  const mediaError = { fatal: true, type: 'mediaError', details: 'bufferStalledError' };

  it('ignores errors the library gets over by itself', () => {
    expect(new StreamRecovery().next({ ...networkError(), fatal: false })).toEqual({
      kind: 'none',
    });
  });

  it('loads again after fatal network errors, waiting longer each time, then gives up', () => {
    const recovery = new StreamRecovery();
    const steps = Array.from({ length: NETWORK_RECOVERIES + 1 }, (_, index) =>
      recovery.next(index === 0 ? networkError('manifestLoadError') : networkError()),
    );
    expect(steps).toEqual([
      { kind: 'reload-playlist', delayMs: 1000 },
      { kind: 'restart-loading', delayMs: 2000 },
      { kind: 'restart-loading', delayMs: 4000 },
      { kind: 'give-up' },
    ]);
  });

  it('recovers media errors twice, then gives up; other fatal errors end at once', () => {
    const recovery = new StreamRecovery();
    const steps = Array.from({ length: MEDIA_RECOVERIES + 1 }, () => recovery.next(mediaError));
    expect(steps.map((step) => step.kind)).toEqual(['recover-media', 'recover-media', 'give-up']);
    expect(new StreamRecovery().next({ fatal: true, type: 'muxError', details: 'x' })).toEqual({
      kind: 'give-up',
    });
  });

  it('starts counting again once a fragment has played', () => {
    const recovery = new StreamRecovery();
    for (let index = 0; index < NETWORK_RECOVERIES; index += 1) recovery.next(networkError());
    recovery.played();
    expect(recovery.next(networkError()).kind).toBe('restart-loading');
    expect(recovery.next(mediaError).kind).toBe('recover-media');
  });
});

describe('hide timer', () => {
  let now = 0;
  let controls: LiveControls;
  beforeEach(() => {
    vi.useFakeTimers();
    now = 50_000;
    controls = new LiveControls({ onVisibleChange: () => undefined, now: () => now });
    controls.start();
  });
  afterEach(() => vi.useRealTimers());
  const pass = (ms: number) => {
    now += ms;
    vi.advanceTimersByTime(ms);
  };

  it('hides 3500 ms after the screen shows; a press shows them and starts again', () => {
    pass(HIDE_DELAY_MS - 1);
    expect(controls.visible).toBe(true);
    pass(1);
    expect(controls.visible).toBe(false);
    controls.press();
    expect(controls.visible).toBe(true);
    pass(HIDE_DELAY_MS - 1);
    controls.press(); // while shown, a press restarts the wait too
    pass(HIDE_DELAY_MS - 1);
    expect(controls.visible).toBe(true);
    pass(1);
    expect(controls.visible).toBe(false);
  });

  it('keeps the controls while a control has focus and hides them 3500 ms after it leaves', () => {
    controls.focus();
    pass(HIDE_DELAY_MS * 3);
    controls.move(); // moves and presses do not start the timer under focus
    controls.press();
    pass(HIDE_DELAY_MS * 3);
    expect(controls.visible).toBe(true);
    controls.blur();
    pass(HIDE_DELAY_MS - 1);
    expect(controls.visible).toBe(true);
    pass(1);
    expect(controls.visible).toBe(false);
  });

  it('brings hidden controls back on a pointer move; moves closer than 250 ms are let go', () => {
    pass(HIDE_DELAY_MS);
    controls.move();
    expect(controls.visible).toBe(true);
    pass(HIDE_DELAY_MS - 100);
    controls.move(); // accepted: restarts the wait
    pass(POINTER_MOVE_GAP_MS - 1);
    controls.move(); // too soon after the last: the wait goes on from the accepted move
    pass(HIDE_DELAY_MS - POINTER_MOVE_GAP_MS + 1);
    expect(controls.visible).toBe(false);
  });
});

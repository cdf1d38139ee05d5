import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STALL_LIMIT_MS, TIME_UPDATE_INTERVAL_MS, VideoPlayer } from './videoPlayer';
import type { PlayerEvents, PlayerStatus } from './videoPlayer';

let element: HTMLVideoElement;
let statuses: PlayerStatus[];
let times: number[];
let events: PlayerEvents;
let play: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  element = document.createElement('video');
  play = vi.fn(() => Promise.reject(new Error('NotAllowedError')));
  element.play = play as unknown as HTMLVideoElement['play'];
  element.load = vi.fn();
  statuses = [];
  times = [];
  events = {
    timeUpdate: (t) => times.push(t),
    sourceLoaded: vi.fn(),
    statusChange: (s) => statuses.push(s),
    ended: vi.fn(),
    playing: vi.fn(),
  };
});
afterEach(() => vi.useRealTimers());

const fire = (name: string) => element.dispatchEvent(new Event(name));

describe('video player', () => {
  it('loads the address, asks to play and reports loading then ready', () => {
    const player = new VideoPlayer(element, 'http://127.0.0.1:9/r1', events);
    expect(element.getAttribute('src')).toBe('http://127.0.0.1:9/r1');
    expect(play).toHaveBeenCalledTimes(1);
    fire('loadeddata');
    fire('canplay');
    expect(statuses).toEqual(['loading', 'readyToPlay']);
    player.dispose();
  });

  it('reports the time every 0.25 s and the duration once known', () => {
    const player = new VideoPlayer(element, 'u', events);
    Object.defineProperty(element, 'duration', { configurable: true, value: 30.5 });
    fire('loadedmetadata');
    expect(events.sourceLoaded).toHaveBeenCalledWith(30.5);
    element.currentTime = 3;
    vi.advanceTimersByTime(TIME_UPDATE_INTERVAL_MS * 4);
    expect(times).toHaveLength(4);
    player.dispose();
    vi.advanceTimersByTime(TIME_UPDATE_INTERVAL_MS * 4);
    expect(times).toHaveLength(4);
    expect(element.hasAttribute('src')).toBe(false);
  });

  it('turns a media error (a refused address included) into the error status', () => {
    const player = new VideoPlayer(element, 'u', events);
    fire('error');
    fire('canplay');
    expect(statuses).toEqual(['loading', 'error']);
    player.dispose();
  });

  it('ends a load that brings no data with the error status', () => {
    const player = new VideoPlayer(element, 'u', events);
    vi.advanceTimersByTime(STALL_LIMIT_MS - 1);
    fire('progress'); // data still arrives: waits again
    vi.advanceTimersByTime(STALL_LIMIT_MS - 1);
    expect(statuses).toEqual(['loading']);
    vi.advanceTimersByTime(1);
    expect(statuses).toEqual(['loading', 'error']);
    player.dispose();
  });

  it('ends a stall during playback with the error status, but not a pause', () => {
    const player = new VideoPlayer(element, 'u', events);
    fire('canplay');
    fire('waiting');
    fire('playing');
    vi.advanceTimersByTime(STALL_LIMIT_MS * 2);
    fire('waiting');
    fire('pause');
    vi.advanceTimersByTime(STALL_LIMIT_MS * 2);
    expect(statuses).toEqual(['loading', 'readyToPlay']);
    fire('waiting');
    vi.advanceTimersByTime(STALL_LIMIT_MS);
    expect(statuses).toEqual(['loading', 'readyToPlay', 'error']);
    player.dispose();
  });

  it('hears nothing from the element once disposed', () => {
    const player = new VideoPlayer(element, 'u', events);
    player.dispose();
    fire('error');
    fire('ended');
    vi.advanceTimersByTime(STALL_LIMIT_MS * 2);
    expect(statuses).toEqual(['loading']);
    expect(events.ended).not.toHaveBeenCalled();
  });

  it('hands the source to an attachment, which may fail it and is taken out on dispose', () => {
    const detach = vi.fn();
    let fail: () => void = () => undefined;
    const attach = vi.fn((_element: HTMLVideoElement, _uri: string, onFail: () => void) => {
      fail = onFail;
      return detach;
    });
    const player = new VideoPlayer(element, 'http://127.0.0.1:9/live.m3u8', events, attach);
    expect(attach).toHaveBeenCalledWith(
      element,
      'http://127.0.0.1:9/live.m3u8',
      expect.any(Function),
    );
    expect(element.hasAttribute('src')).toBe(false);
    expect(play).toHaveBeenCalledTimes(1);
    fail();
    expect(statuses).toEqual(['loading', 'error']);
    expect(detach).not.toHaveBeenCalled();
    player.dispose();
    expect(detach).toHaveBeenCalledTimes(1);
  });
});

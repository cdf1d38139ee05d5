// The player behind the video view: loads one source into a video element, reports
// the playback time at a fixed interval, the duration once known and a status, and
// never leaves the user waiting forever: a load or a stall that brings no data for
// STALL_LIMIT_MS counts as an error.

export type PlayerStatus = 'idle' | 'loading' | 'readyToPlay' | 'error';

export interface PlayerEvents {
  timeUpdate(seconds: number): void;
  sourceLoaded(durationSeconds: number): void;
  statusChange(status: PlayerStatus): void;
  ended(): void;
  /** Playback (re)started; used to take back an end-of-media offer. */
  playing(): void;
}

/**
 * Puts a source into the element and answers how to take it out again. `fail` ends
 * the load with the error status, for attachments that fail without a media error;
 * it is not called once the returned function has run.
 */
export type SourceAttachment = (
  element: HTMLVideoElement,
  uri: string,
  fail: () => void,
) => () => void;

/** The element loads the address itself. */
export const attachAddress: SourceAttachment = (element, uri) => {
  element.src = uri;
  return () => undefined;
};

export const TIME_UPDATE_INTERVAL_MS = 250;
export const STALL_LIMIT_MS = 20_000;

export class VideoPlayer {
  readonly #element: HTMLVideoElement;
  readonly #events: PlayerEvents;
  #status: PlayerStatus = 'idle';
  #ticker: ReturnType<typeof setInterval> | null = null;
  #watchdog: ReturnType<typeof setTimeout> | null = null;
  readonly #listeners: [string, () => void][];
  readonly #detach: () => void;

  constructor(
    element: HTMLVideoElement,
    uri: string,
    events: PlayerEvents,
    attach: SourceAttachment = attachAddress,
  ) {
    this.#element = element;
    this.#events = events;
    this.#listeners = [
      ['loadedmetadata', () => this.#onMetadata()],
      ['loadeddata', () => this.#onReady()],
      ['canplay', () => this.#onReady()],
      ['progress', () => this.#onProgress()],
      ['waiting', () => this.#armWatchdog()],
      ['stalled', () => this.#onStalled()],
      ['playing', () => this.#onPlaying()],
      ['pause', () => this.#clearWatchdog()],
      ['ended', () => events.ended()],
      ['error', () => this.#fail()],
    ];
    for (const [name, listener] of this.#listeners) element.addEventListener(name, listener);
    this.#setStatus('loading');
    this.#armWatchdog();
    this.#ticker = setInterval(
      () => events.timeUpdate(element.currentTime),
      TIME_UPDATE_INTERVAL_MS,
    );
    this.#detach = attach(element, uri, () => this.#fail());
    this.play();
  }

  get status(): PlayerStatus {
    return this.#status;
  }

  /** Asks the element to play; a refusal (no user gesture) leaves it paused. */
  play(): void {
    const started = this.#element.play() as Promise<void> | undefined;
    started?.catch(() => undefined);
  }

  /** Stops reporting and stops the element's own loading. */
  dispose(): void {
    for (const [name, listener] of this.#listeners)
      this.#element.removeEventListener(name, listener);
    if (this.#ticker !== null) clearInterval(this.#ticker);
    this.#ticker = null;
    this.#clearWatchdog();
    this.#detach();
    this.#element.removeAttribute('src');
    this.#element.load();
  }

  #setStatus(status: PlayerStatus): void {
    if (this.#status === status) return;
    this.#status = status;
    this.#events.statusChange(status);
  }

  #onMetadata(): void {
    this.#onProgress();
    const duration = this.#element.duration;
    if (Number.isFinite(duration)) this.#events.sourceLoaded(duration);
  }

  #onReady(): void {
    if (this.#status === 'error') return;
    this.#clearWatchdog();
    this.#setStatus('readyToPlay');
  }

  #onProgress(): void {
    // Data still arrives: a slow source is not a stalled one.
    if (this.#watchdog !== null) this.#armWatchdog();
  }

  #onStalled(): void {
    // While playing, the buffer may still carry on; a stop for data shows as "waiting".
    if (this.#status === 'loading') this.#armWatchdog();
  }

  #onPlaying(): void {
    this.#clearWatchdog();
    this.#events.playing();
  }

  #armWatchdog(): void {
    this.#clearWatchdog();
    if (this.#status === 'error') return;
    this.#watchdog = setTimeout(() => this.#fail(), STALL_LIMIT_MS);
  }

  #clearWatchdog(): void {
    if (this.#watchdog !== null) clearTimeout(this.#watchdog);
    this.#watchdog = null;
  }

  #fail(): void {
    this.#clearWatchdog();
    this.#setStatus('error');
  }
}

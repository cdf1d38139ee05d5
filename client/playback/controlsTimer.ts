// When the watch screen's buttons show: one pending hide timer at most, restarted by
// pointer activity and by the buttons themselves.

export const HIDE_DELAY_MS = 3500;
/** Pointer moves closer together than this do not restart the timer while controls show. */
export const POINTER_MOVE_GAP_MS = 250;

export interface ControlsTimerOptions {
  onVisibleChange(visible: boolean): void;
  now?: () => number;
}

export class ControlsTimer {
  #visible = true;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #lastMove = 0;
  #panelOpen = false;
  readonly #options: ControlsTimerOptions;

  constructor(options: ControlsTimerOptions) {
    this.#options = options;
  }

  get visible(): boolean {
    return this.#visible;
  }

  /** While the settings panel is open, showing the controls starts no timer. */
  isPanelOpen(): boolean {
    return this.#panelOpen;
  }

  setPanelOpen(open: boolean): void {
    this.#panelOpen = open;
  }

  #setVisible(visible: boolean): void {
    if (this.#visible === visible) return;
    this.#visible = visible;
    this.#options.onVisibleChange(visible);
  }

  /** Stops the pending timer, if any. */
  cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  /** Restarts the timer; when it fires the controls hide. */
  arm(): void {
    this.cancel();
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.#setVisible(false);
    }, HIDE_DELAY_MS);
  }

  showAndArm(): void {
    this.cancel();
    this.#setVisible(true);
    if (!this.#panelOpen) this.arm();
  }

  /** While a button has keyboard focus: shown, no timer. */
  hold(): void {
    this.cancel();
    this.#setVisible(true);
  }

  pointerPress(): void {
    if (!this.#visible) this.showAndArm();
  }

  pointerMove(): void {
    const now = (this.#options.now ?? Date.now)();
    if (this.#visible && now - this.#lastMove < POINTER_MOVE_GAP_MS) return;
    this.#lastMove = now;
    this.showAndArm();
  }
}

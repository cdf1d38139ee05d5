// When the live player's back button and information box show. The watch screen's
// timer does the timing; this adds the focus rule: while a control has keyboard focus
// the controls stay, and every press, accepted pointer move or loss of focus restarts
// the timer.
import { ControlsTimer } from '../controlsTimer';
import type { ControlsTimerOptions } from '../controlsTimer';

export class LiveControls {
  readonly #timer: ControlsTimer;
  #focused = false;

  constructor(options: ControlsTimerOptions) {
    this.#timer = new ControlsTimer(options);
  }

  get visible(): boolean {
    return this.#timer.visible;
  }

  /** The screen shows: the controls are up and the timer runs. */
  start(): void {
    if (this.#focused) this.#timer.hold();
    else this.#timer.showAndArm();
  }

  stop(): void {
    this.#timer.cancel();
  }

  focus(): void {
    this.#focused = true;
    this.#timer.hold();
  }

  blur(): void {
    this.#focused = false;
    if (this.#timer.visible) this.#timer.arm();
  }

  /** A press or a touch anywhere on the screen. */
  press(): void {
    this.start();
  }

  /** A pointer move over the screen; moves closer than the watch screen's limit are let go. */
  move(): void {
    if (this.#focused) this.#timer.hold();
    else this.#timer.pointerMove();
  }
}

/**
 * Whether focus arrived from the keyboard. A button a pointer pressed may keep focus
 * in some views; that must not pin the controls. Views that cannot tell count it.
 */
export function isKeyboardFocus(element: Element): boolean {
  try {
    return element.matches(':focus-visible');
  } catch {
    return true;
  }
}

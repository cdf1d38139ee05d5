// The host window's fullscreen state and its resize event. Only inside the desktop
// host; every failure is ignored (the button then simply shows the last known state).
import { invoke, isInsideHost, transformCallback, unregisterCallback } from '../core';

export const RESIZE_EVENT = 'noralux://resize';

export async function isWindowFullscreen(): Promise<boolean> {
  return (await invoke<boolean>('plugin:window|is_fullscreen')) === true;
}

export async function setWindowFullscreen(value: boolean): Promise<void> {
  await invoke<null>('plugin:window|set_fullscreen', { value });
}

/** Asks the window for its state and sets the opposite; answers the new state. */
export async function toggleWindowFullscreen(): Promise<boolean> {
  const next = !(await isWindowFullscreen());
  await setWindowFullscreen(next);
  return next;
}

/**
 * The web view shows its own fullscreen button on a video whatever `controlsList`
 * says, and its fullscreen takes the element alone: the cue and the buttons drawn
 * over it stay behind. Inside the host such a fullscreen is handed to the window: the
 * element leaves it and the window goes fullscreen through the host commands.
 * Answers whether `element` was the one in fullscreen.
 */
export async function windowInsteadOfElementFullscreen(
  element: Element,
  page: Pick<Document, 'fullscreenElement' | 'exitFullscreen'> = document,
): Promise<boolean> {
  if (page.fullscreenElement !== element) return false;
  await page.exitFullscreen();
  await setWindowFullscreen(true);
  return true;
}

/**
 * Calls `onResize` on every resize of the main window until the returned function
 * is called. Does nothing outside the host.
 */
export function listenWindowResize(onResize: () => void): () => void {
  if (!isInsideHost()) return () => undefined;
  let ended = false;
  let eventId: number | null = null;
  const handler = transformCallback<unknown>(() => {
    if (!ended) onResize();
  });
  const unlisten = (id: number) =>
    invoke<null>('plugin:event|unlisten', { event: RESIZE_EVENT, eventId: id }).catch(
      () => undefined,
    );
  invoke<number>('plugin:event|listen', { event: RESIZE_EVENT, handler }).then(
    (id) => {
      if (ended) void unlisten(id);
      else eventId = id;
    },
    () => undefined,
  );
  return () => {
    ended = true;
    if (eventId !== null) void unlisten(eventId);
    unregisterCallback(handler);
  };
}

/** The playback orientation; windows have none to lock, so these do nothing on the desktop. */
export function lockPlaybackOrientation(): void {}
export function restoreAppOrientation(): void {}

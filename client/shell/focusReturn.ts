// Focus across the stack: a pushed screen takes the focus, and when it goes the focus
// returns to the widget that opened it.

const openers = new Map<string, Element>();

/** Keeps the widget that opened the stack entry `entryId`. */
export function rememberOpener(entryId: string, opener: Element | null): void {
  if (opener instanceof HTMLElement && opener !== document.body) openers.set(entryId, opener);
}

/** The opener of a departed entry, once, if it is still in the page. */
export function takeOpener(entryId: string): HTMLElement | null {
  const opener = openers.get(entryId);
  openers.delete(entryId);
  return opener instanceof HTMLElement && opener.isConnected ? opener : null;
}

/** Moves the focus without scrolling; the layer itself takes it when it has no target. */
export function focusQuietly(element: HTMLElement | null): void {
  element?.focus({ preventScroll: true });
}

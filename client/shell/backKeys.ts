// The keys that go back, and when they belong to someone else.

export interface BackKeyInput {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  defaultPrevented: boolean;
  isComposing?: boolean;
}

/**
 * `back-now` for Alt+Left; `back-unless-claimed` for a plain Escape, which a screen may
 * still take for itself; null otherwise. Keys typed into a text field stay there.
 */
export function backKeyAction(
  input: BackKeyInput,
  focused: Element | null,
): 'back-now' | 'back-unless-claimed' | null {
  if (input.defaultPrevented || input.isComposing || isTextField(focused)) return null;
  const plain = !input.ctrlKey && !input.metaKey && !input.shiftKey;
  if (input.key === 'ArrowLeft' && input.altKey && plain) return 'back-now';
  if (input.key === 'Escape' && !input.altKey && plain) return 'back-unless-claimed';
  return null;
}

const NON_TEXT_INPUTS = new Set(['button', 'submit', 'reset', 'checkbox', 'radio', 'range']);

function isTextField(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(element.type);
  return (
    element instanceof HTMLTextAreaElement ||
    element instanceof HTMLSelectElement ||
    (element instanceof HTMLElement && element.isContentEditable)
  );
}

// The in-page alert: a title, a message and one or more buttons over a dimmed
// page. The web view shows no alerts of its own inside the host, so every alert
// and confirmation of the client goes through here. Focus stays inside while it
// is open; Escape is the cancel button (or closes an alert with one button).
import { useEffect, useId, useRef } from 'react';
import type { KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import styles from './AlertDialog.module.css';

export interface AlertButton {
  text: string;
  style?: 'default' | 'cancel' | 'destructive';
  onPress?: () => void;
}

export interface AlertDialogProps {
  title: string;
  message?: string;
  buttons: AlertButton[];
  /** Called with the pressed button, or with the cancel button on Escape. */
  onClose(button: AlertButton | null): void;
}

export const DEFAULT_ALERT_BUTTON: AlertButton = { text: 'باشه' };

/** The button Escape stands for: the cancel one, else the only one. */
export function escapeButton(buttons: AlertButton[]): AlertButton | null {
  return (
    buttons.find((button) => button.style === 'cancel') ??
    (buttons.length === 1 ? (buttons[0] ?? null) : null)
  );
}

export function AlertDialog({ title, message, buttons, onClose }: AlertDialogProps) {
  const titleId = useId();
  const messageId = useId();
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.querySelector<HTMLButtonElement>('button')?.focus();
    return () => before?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose(escapeButton(buttons));
      return;
    }
    if (event.key !== 'Tab') return;
    const focusable = Array.from(panel.current?.querySelectorAll<HTMLElement>('button') ?? []);
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !panel.current?.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !panel.current?.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div className={styles.backdrop} onKeyDown={onKeyDown}>
      <div
        ref={panel}
        className={styles.panel}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={message ? messageId : undefined}
      >
        <h2 id={titleId} className={styles.title} dir="auto">
          {title}
        </h2>
        {message ? (
          <p id={messageId} className={styles.message} dir="auto">
            {message}
          </p>
        ) : null}
        <div className={styles.actions}>
          {buttons.map((button) => (
            <button
              key={button.text}
              type="button"
              className={`${styles.button} ${styles[button.style ?? 'default']}`}
              onClick={() => onClose(button)}
            >
              {button.text}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

let root: Root | null = null;
const queue: Omit<AlertDialogProps, 'onClose'>[] = [];

function showNext() {
  const next = queue[0];
  if (!root) {
    const host = document.createElement('div');
    host.dataset.alertHost = '';
    document.body.appendChild(host);
    root = createRoot(host);
  }
  if (!next) {
    root.render(null);
    return;
  }
  root.render(
    <AlertDialog
      key={queue.length + next.title}
      {...next}
      onClose={(button) => {
        queue.shift();
        showNext();
        button?.onPress?.();
      }}
    />,
  );
}

/**
 * Shows an alert; alerts asked for while one is open wait their turn. Without
 * buttons there is one that just closes it.
 */
export function showAlert(title: string, message?: string, buttons?: AlertButton[]): void {
  queue.push({
    title,
    ...(message ? { message } : {}),
    buttons: buttons?.length ? buttons : [DEFAULT_ALERT_BUTTON],
  });
  if (queue.length === 1) showNext();
}

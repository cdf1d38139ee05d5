// Opens a gateway page in a window of its own and reports how the visit ended.
// The page belongs to another origin, so all the client can see is whether the
// window is still open, or, when the page came back to one of ours, its address.

export type PaymentVisit = { type: 'success'; url: string } | { type: 'dismissed' };

export const PAYMENT_WINDOW = { width: 500, height: 650, pollMs: 1000 } as const;

export interface PaymentWindowHost {
  open: (url: string, target: string, features: string) => WindowProxy | null;
  setInterval: (run: () => void, ms: number) => number;
  clearInterval: (id: number) => void;
  screen: { width: number; height: number };
}

/** Window features: 500 × 650 centred, no bars but the address, resizable and scrollable. */
export function paymentWindowFeatures(screenSize: { width: number; height: number }): string {
  const left = Math.max(0, Math.round((screenSize.width - PAYMENT_WINDOW.width) / 2));
  const top = Math.max(0, Math.round((screenSize.height - PAYMENT_WINDOW.height) / 2));
  return [
    `width=${PAYMENT_WINDOW.width}`,
    `height=${PAYMENT_WINDOW.height}`,
    `left=${left}`,
    `top=${top}`,
    'toolbar=no',
    'menubar=no',
    'status=no',
    'location=yes',
    'resizable=yes',
    'scrollbars=yes',
  ].join(',');
}

function reachedAddress(popup: WindowProxy, returnUrl: string): string | null {
  try {
    // Throws while the page is on another origin.
    const href = popup.location.href;
    return href.startsWith(returnUrl) ? href : null;
  } catch {
    return null;
  }
}

const browserHost = (): PaymentWindowHost => ({
  open: (url, target, features) => window.open(url, target, features),
  setInterval: (run, ms) => window.setInterval(run, ms),
  clearInterval: (id) => window.clearInterval(id),
  screen: { width: window.screen.width, height: window.screen.height },
});

/**
 * Opens `url` and waits: success with the address when the window reached
 * `returnUrl`, dismissed once it has been closed (looked at every second).
 * Fails with `openFailure` when no window could be opened.
 */
export function openPaymentWindow(
  url: string,
  returnUrl: string,
  openFailure: string,
  host: PaymentWindowHost = browserHost(),
): Promise<PaymentVisit> {
  const popup = host.open(url, 'noralux-payment', paymentWindowFeatures(host.screen));
  if (!popup) return Promise.reject(new Error(openFailure));
  return new Promise((resolve) => {
    const timer = host.setInterval(() => {
      const reached = reachedAddress(popup, returnUrl);
      if (reached !== null) {
        host.clearInterval(timer);
        popup.close();
        resolve({ type: 'success', url: reached });
      } else if (popup.closed) {
        host.clearInterval(timer);
        resolve({ type: 'dismissed' });
      }
    }, PAYMENT_WINDOW.pollMs);
  });
}

/** The payment id the return address carries, if any. */
export function returnedPaymentId(address: string): string | null {
  try {
    return new URL(address).searchParams.get('payment');
  } catch {
    return null;
  }
}

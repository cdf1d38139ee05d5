// What the user walk needs beside the small WebDriver client: real element clicks
// and screenshots.
import { SERVICE_PORT } from './harness';
import type { Driver, Session } from './webdriver';

export const SERVICE_API = `http://127.0.0.1:${SERVICE_PORT}/api/v1`;

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

async function wire(url: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as { value: unknown };
  if (!response.ok) {
    const value = answer.value as { error?: string; message?: string } | null;
    throw new Error(`${value?.error ?? response.status}: ${value?.message ?? ''}`);
  }
  return answer.value;
}

/**
 * Puts the update strip off for this page ("بعداً"). The local service lists a
 * release newer than the app, so the strip arrives a moment after every full load
 * and pushes the screen down under a pointer that was about to press something.
 * Waits up to `tries` tenths of a second for it; a page without it is left as it is.
 */
export async function putOffUpdateStrip(session: Session, tries = 100): Promise<boolean> {
  for (let attempt = 0; attempt < tries; attempt += 1) {
    const found = await session.execute<boolean>(
      `const later = Array.from(document.querySelectorAll('button'))
         .find((button) => button.textContent.trim() === 'بعداً');
       later?.click();
       return Boolean(later);`,
    );
    if (found) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

/**
 * Waits (5 s at most) until the first element matching `css` stands still: no
 * animation or transition runs on it or around it, and its box is where it was a
 * tenth of a second before. The driver checks what is under the pointer before it
 * presses, but a sheet still sliding in moves on between the check and the press,
 * which then lands on the backdrop behind it.
 */
async function untilStill(session: Session, css: string): Promise<void> {
  let last = '';
  for (let look = 0; look < 50; look += 1) {
    const now = await session.execute<string | null>(
      `const element = document.querySelector(arguments[0]);
       if (!element) return null;
       const moving = document.getAnimations().some((animation) =>
         animation.playState === 'running' && animation.effect?.target instanceof Node &&
         animation.effect.target.contains(element));
       const box = element.getBoundingClientRect();
       return moving ? 'moving' : [box.x, box.y, box.width, box.height].join(',');`,
      css,
    );
    if (now !== null && now !== 'moving' && now === last) return;
    last = now ?? '';
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Element commands and screenshots for one session of `driver`. */
export function pageActions(driver: Driver, session: Session) {
  const base = `${driver.base}/session/${session.id}`;
  return {
    /**
     * Clicks the first element matching `css` the way a pointer would, once it can be
     * clicked: a screen sliding in is not under the pointer until it has arrived.
     */
    async click(css: string): Promise<void> {
      await untilStill(session, css);
      for (let attempt = 0; ; attempt += 1) {
        try {
          const found = (await wire(`${base}/element`, 'POST', {
            using: 'css selector',
            value: css,
          })) as Record<string, string>;
          const id = found[ELEMENT_KEY];
          if (!id) throw new Error(`no element for ${css}`);
          await wire(`${base}/element/${id}/click`, 'POST', {});
          return;
        } catch (error) {
          const message = error instanceof Error ? error.message : String(error);
          const settling =
            /^(element not interactable|element click intercepted|no such element|stale element reference)/;
          if (attempt >= 50 || !settling.test(message)) throw error;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
    },
    /** Iconifies the window; setting its rect brings it back. */
    async minimize(): Promise<void> {
      await wire(`${base}/window/minimize`, 'POST', {});
    },
    /** The visible window as PNG bytes. */
    async screenshot(): Promise<Buffer> {
      return Buffer.from((await wire(`${base}/screenshot`, 'GET')) as string, 'base64');
    },
  };
}

// What the watch walk in the real host needs beside the shared harness: signing in
// through the client core, pointer moves and clicks found by text, the state of the
// page's video element, and the picture size of a service file as the file itself
// declares it.
import { execFileSync } from 'node:child_process';
import { coreScript } from './auth-support';
import { type Outcome } from './harness';
import type { Driver, Session } from './webdriver';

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

/** What the page's `<video>` shows right now; null when there is none. */
export interface VideoState {
  src: string;
  currentTime: number;
  paused: boolean;
  readyState: number;
  size: [number, number];
  error: number | null;
}

export const videoState = (session: Session) =>
  session.execute<VideoState | null>(
    `const video = document.querySelector('video');
     if (!video) return null;
     return { src: video.getAttribute('src') ?? '', currentTime: video.currentTime,
              paused: video.paused, readyState: video.readyState,
              size: [video.videoWidth, video.videoHeight],
              error: video.error ? video.error.code : null };`,
  );

/** Element commands of one session that the shared click helper lacks. */
export function watchActions(driver: Driver, session: Session) {
  const base = `${driver.base}/session/${session.id}`;
  const settling =
    /^(element not interactable|element click intercepted|no such element|stale element reference)/;

  // A screen sliding in moves its buttons: a click aimed at one lands on whatever is
  // under that point once it is dispatched. So wait until the element keeps its place.
  async function settled(id: string): Promise<void> {
    let last = '';
    for (let attempt = 0; attempt < 40; attempt += 1) {
      const rect = JSON.stringify(await wire(`${base}/element/${id}/rect`, 'GET'));
      if (rect === last) return;
      last = rect;
      await new Promise((resolve) => setTimeout(resolve, 120));
    }
  }

  async function clickFound(using: string, value: string, tries = 50): Promise<void> {
    for (let attempt = 0; ; attempt += 1) {
      try {
        const found = (await wire(`${base}/element`, 'POST', { using, value })) as Record<
          string,
          string
        >;
        const id = found[ELEMENT_KEY];
        if (!id) throw new Error(`no element for ${value}`);
        await settled(id);
        await wire(`${base}/element/${id}/click`, 'POST', {});
        return;
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        if (attempt + 1 >= tries || !settling.test(message)) throw error;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
  }

  return {
    /** Clicks the first element matching `css` once it can be clicked. */
    click: (css: string) => clickFound('css selector', css),
    /** One click at the first element matching `css`; false when there was none to click. */
    tryClick: (css: string) =>
      clickFound('css selector', css, 1).then(
        () => true,
        () => false,
      ),
    /** Clicks the first `tag` (under `within`, a CSS-free XPath prefix) whose text is `text`. */
    clickText: (text: string, tag = 'button', within = '') =>
      clickFound('xpath', `${within}//${tag}[normalize-space(.)=${JSON.stringify(text)}]`),
    /** A click at a point of the viewport, for what no element lookup reaches. */
    async clickAt(x: number, y: number): Promise<void> {
      await wire(`${base}/actions`, 'POST', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [
              { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
              { type: 'pointerDown', button: 0 },
              { type: 'pointerUp', button: 0 },
            ],
          },
        ],
      });
    },
    /** Moves the pointer to a point of the viewport, as a hand on the mouse would. */
    async pointerTo(x: number, y: number): Promise<void> {
      await wire(`${base}/actions`, 'POST', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x, y }],
          },
        ],
      });
    },
  };
}

/**
 * Calls the client core, built into one page script, in the page: `login` and
 * `logout` go through the host's HTTP transport and the host keeps the token. The
 * app reads the token at its next start (a navigation).
 */
export async function coreCaller() {
  const core = await coreScript();
  return async (session: Session, operation: string, ...args: unknown[]): Promise<Outcome> => {
    await session.execute(`if (!window.__authCore) { ${core} }`);
    return session.executeAsync<Outcome>(
      `const [operation, args, done] = arguments;
       window.__authCore[operation](...args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: error instanceof Error ? error.message : String(error) }));`,
      operation,
      args,
    );
  };
}

/** Width and height of the first video stream of `url`, read by ffprobe from the file. */
export function pictureSize(url: string, token: string): [number, number] {
  const out = execFileSync(
    'ffprobe',
    [
      '-v',
      'error',
      '-headers',
      `Authorization: Bearer ${token}\r\n`,
      '-select_streams',
      'v:0',
      '-show_entries',
      'stream=width,height',
      '-of',
      'csv=p=0',
      url,
    ],
    { encoding: 'utf8' },
  );
  const [width, height] = out.trim().split(',').map(Number);
  return [width ?? 0, height ?? 0];
}

/** The status a plain request to a relay address gets (a registered one answers 206). */
export async function relayAnswer(address: string): Promise<number> {
  const response = await fetch(address, { headers: { Range: 'bytes=0-15' } });
  await response.arrayBuffer();
  return response.status;
}

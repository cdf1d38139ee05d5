// What the user walk needs beside the small WebDriver client: real element clicks,
// screenshots, and the local service on the one loopback port the host admits.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Driver, Session } from './webdriver';

export const SERVICE_PORT = 8080;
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

/** Element commands and screenshots for one session of `driver`. */
export function pageActions(driver: Driver, session: Session) {
  const base = `${driver.base}/session/${session.id}`;
  return {
    /**
     * Clicks the first element matching `css` the way a pointer would, once it can be
     * clicked: a screen sliding in is not under the pointer until it has arrived.
     */
    async click(css: string): Promise<void> {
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

function portAnswers(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function policyAnswers(): Promise<boolean> {
  try {
    return (await fetch(`${SERVICE_API}/access-policy`)).ok;
  } catch {
    return false;
  }
}

/** The service this walk started itself, if the port was free; stop() ends it. */
export interface OwnService {
  stop(): void;
}

/**
 * Makes sure the local service answers on its port: the one `make test` runs, or one
 * started here in test mode with a throwaway data folder.
 */
export async function ensureService(binary: string): Promise<OwnService | null> {
  // Another run may be taking the port down or up meanwhile: look again a few times.
  for (let round = 0; round < 3; round += 1) {
    if (await portAnswers(SERVICE_PORT)) {
      for (let attempt = 0; attempt < 100; attempt += 1) {
        if (await policyAnswers()) return null;
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      continue;
    }
    const own = await startService(binary);
    if (own) return own;
  }
  throw new Error(`the local service did not answer on port ${SERVICE_PORT}`);
}

/** Starts the service in test mode; null if it ended before answering. */
async function startService(binary: string): Promise<OwnService | null> {
  const data = mkdtempSync(join(tmpdir(), 'noralux-walk-'));
  const child: ChildProcess = spawn(
    binary,
    ['--port', String(SERVICE_PORT), '--data', data, '--test-mode'],
    { stdio: 'ignore' },
  );
  const stop = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    rmSync(data, { recursive: true, force: true });
  };
  // A first start generates the demo media, which takes a while.
  for (let attempt = 0; attempt < 450; attempt += 1) {
    if (child.exitCode !== null || child.signalCode !== null) break;
    if (await policyAnswers()) return { stop };
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  stop();
  return null;
}

// A small W3C WebDriver client over fetch, enough to drive the real host through
// WebKitWebDriver: sessions, navigation, scripts, windows.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

interface WireAnswer {
  value: unknown;
}

/** A port nobody listens on right now. */
export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => {
        if (address && typeof address === 'object') resolve(address.port);
        else reject(new Error('no port'));
      });
    });
  });
}

async function call(base: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as WireAnswer;
  // Errors come with a failure status; a script's own result may carry an "error" key.
  if (!response.ok) {
    const value = answer.value as { error?: string; message?: string } | null;
    throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? '');
  }
  return answer.value;
}

/** A running WebKitWebDriver process. */
export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    readonly base: string,
    readonly output: string[],
  ) {}

  static async start(): Promise<Driver> {
    const port = await freePort();
    const output: string[] = [];
    const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    child.stdout?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
    child.stderr?.on('data', (chunk: Buffer) => output.push(chunk.toString()));
    const driver = new Driver(child, `http://127.0.0.1:${port}`, output);
    for (let attempt = 0; attempt < 100; attempt += 1) {
      try {
        await call(driver.base, 'GET', '/status');
        return driver;
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    }
    driver.stop();
    throw new Error('WebKitWebDriver did not start');
  }

  /** Starts `binary` with `args` and opens a session on it. */
  async session(binary: string, args: string[]): Promise<Session> {
    const value = (await call(this.base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
      },
    })) as { sessionId: string };
    const session = new Session(this.base, value.sessionId);
    await session.settled();
    return session;
  }

  /** The driver's process id (the host runs as its child). */
  get pid(): number | undefined {
    return this.process.pid;
  }

  stop(): void {
    if (this.process.exitCode === null) this.process.kill('SIGTERM');
  }
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private call(method: string, path: string, body?: unknown): Promise<unknown> {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  /**
   * Waits (up to 90 s: the first start of the web view on a fresh, busy machine is
   * slow) for the page the host loads by itself at start. A navigation sent while
   * that load is still running races it, and the page's first command can be lost
   * with it.
   */
  async settled(): Promise<void> {
    let state = '';
    for (let attempt = 0; attempt < 900; attempt += 1) {
      state = await this.execute<string>(
        `return location.protocol + ' ' + document.readyState + ' ' + typeof window.__NORALUX_IPC__`,
      ).catch(() => '');
      if (state === 'noralux: complete object') return;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`the host's entry page did not settle (last state: "${state}")`);
  }

  async navigate(url: string): Promise<void> {
    await this.call('POST', '/url', { url });
  }

  async url(): Promise<string> {
    return (await this.call('GET', '/url')) as string;
  }

  async title(): Promise<string> {
    return (await this.call('GET', '/title')) as string;
  }

  /** Runs `script` (a function body) synchronously in the page. */
  execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args }) as Promise<T>;
  }

  /** Runs `script` (a function body); its last argument is the done callback. */
  executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/async', { script, args }) as Promise<T>;
  }

  async windowHandle(): Promise<string> {
    return (await this.call('GET', '/window')) as string;
  }

  async windowHandles(): Promise<string[]> {
    return (await this.call('GET', '/window/handles')) as string[];
  }

  async switchTo(handle: string): Promise<void> {
    await this.call('POST', '/window', { handle });
  }

  /** Closes the current window; returns the handles left. */
  async closeWindow(): Promise<string[]> {
    return (await this.call('DELETE', '/window')) as string[];
  }

  async windowRect(): Promise<Rect> {
    return (await this.call('GET', '/window/rect')) as Rect;
  }

  async setWindowRect(rect: Partial<Rect>): Promise<Rect> {
    return (await this.call('POST', '/window/rect', rect)) as Rect;
  }

  async setTimeouts(timeouts: { script?: number; pageLoad?: number }): Promise<void> {
    await this.call('POST', '/timeouts', timeouts);
  }

  async close(): Promise<void> {
    try {
      await this.call('DELETE', '');
    } catch {
      // The host may already have ended with its last window.
    }
  }
}

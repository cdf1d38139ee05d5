// The real host under WebKitWebDriver (run inside tools/desktop-session, which
// provides the display, a window manager and the session bus).
import { execFileSync, spawn } from 'node:child_process';
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeIn, waitFor, type Outcome } from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const ENTRY = 'noralux://localhost/';

let driver: Driver;
let session: Session;
let remote: Server;
let remoteOrigin: string;

// A page on another origin: what a payment gateway would be.
function startRemote(): Promise<void> {
  remote = createServer((_request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>remote</title><p>remote page</p>');
  });
  return new Promise((resolve) => {
    remote.listen(0, '127.0.0.1', () => {
      const address = remote.address();
      if (address && typeof address === 'object') remoteOrigin = `http://127.0.0.1:${address.port}`;
      resolve();
    });
  });
}

/** Calls the page's command object and reports what the promise settled with. */
function invoke(command: string, args: unknown = {}): Promise<Outcome> {
  return invokeIn(session, command, args);
}

async function loadOwnPage(path = ''): Promise<void> {
  await session.navigate(ENTRY + path);
  await waitFor(
    () => session.execute<string>('return document.readyState'),
    (state) => state === 'complete',
  );
}

beforeAll(async () => {
  await startRemote();
  driver = await Driver.start();
  session = await driver.session(HOST_BIN, ['--automation']);
  await session.setTimeouts({ script: 15_000, pageLoad: 30_000 });
});

afterAll(async () => {
  // The host's own output reaches the driver's; show it when asked.
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  remote?.close();
});

describe('entry document', () => {
  it('loads in the main window at 1280 by 800', async () => {
    await loadOwnPage();
    expect(await session.url()).toBe(ENTRY);
    expect(await session.title()).toBe('نورالوکس');
    const page = await session.execute<{
      size: [number, number];
      deferred: number;
      root: boolean;
      secure: boolean;
      background: string;
    }>(
      `return {
         size: [window.innerWidth, window.innerHeight],
         deferred: document.querySelectorAll('script[defer][src]').length,
         root: document.getElementById('root') !== null,
         secure: window.isSecureContext,
         background: getComputedStyle(document.body).backgroundColor,
       };`,
    );
    expect(page.size).toEqual([1280, 800]);
    expect(page.deferred).toBe(1);
    expect(page.root).toBe(true);
    expect(page.secure).toBe(true);
  });

  it.each(['title/42', 'downloads/7', 'index', 'bad/%FF%FE'])(
    'answers the client route /%s with it',
    async (route) => {
      await loadOwnPage(route);
      expect(await session.url()).toBe(ENTRY + route);
      expect(await session.title()).toBe('نورالوکس');
      expect(
        await session.execute<boolean>("return document.getElementById('root') !== null"),
      ).toBe(true);
    },
  );
});

describe('window', () => {
  it('never gets smaller than 640 by 400', async () => {
    await loadOwnPage();
    await session.setWindowRect({ width: 300, height: 200 });
    const size = await waitFor(
      () => session.execute<[number, number]>('return [window.innerWidth, window.innerHeight]'),
      ([width]) => width !== 1280,
    );
    expect(size).toEqual([640, 400]);
    await session.setWindowRect({ width: 1280, height: 800 });
    await waitFor(
      () => session.execute<number>('return window.innerWidth'),
      (width) => width === 1280,
    );
  });
});

describe('command channel', () => {
  beforeAll(() => loadOwnPage());

  it.each([
    ['desktop_platform', {}, { ok: true, value: 'windows' }],
    ['plugin:app|version', {}, { ok: true, value: '1.0.2' }],
    [
      'plugin:window|set_size',
      { value: 1 },
      { ok: false, error: 'Command plugin:window|set_size not allowed by ACL' },
    ],
    ['Desktop_platform', {}, { ok: false, error: 'Command Desktop_platform not found' }],
    ['desktop_platform ', {}, { ok: false, error: 'Command desktop_platform  not found' }],
    ['plugin:menu|new', {}, { ok: false, error: 'plugin menu not found' }],
    [
      'plugin:window|inner_size',
      {},
      { ok: false, error: 'Command plugin:window|inner_size is not supported by this host' },
    ],
    ['plugin:nowhere|x', {}, { ok: false, error: 'Command plugin:nowhere|x not allowed by ACL' }],
    [
      'plugin:window|set_fullscreen',
      { value: 'yes' },
      {
        ok: false,
        error:
          'invalid args `value` for command `plugin:window|set_fullscreen`: invalid type: string "yes", expected a boolean',
      },
    ],
    [
      'plugin:window|set_fullscreen',
      {},
      { ok: false, error: 'command plugin:window|set_fullscreen missing required key value' },
    ],
  ])('%s answers as the host promises', async (command, args, expected) => {
    expect(await invoke(command, args)).toEqual(expected);
  });

  it('carries raw-byte arguments and replies over the byte channel', async () => {
    const raw = await session.executeAsync<Outcome>(
      `const done = arguments[0];
       window.__NORALUX_IPC__.invoke('desktop_platform', new Uint8Array([1, 2, 3])).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error: error.message }));`,
    );
    expect(raw).toEqual({ ok: true, value: 'windows' });
  });

  it('streams raw-byte replies as array buffers', async () => {
    const chunks = await session.executeAsync<Outcome>(
      `const done = arguments[0];
       const ipc = window.__NORALUX_IPC__;
       (async () => {
         const rid = await ipc.invoke('plugin:http|fetch', { clientConfig: {
           method: 'GET', url: 'data:text/plain;base64,2YbZiNix', headers: [], data: null } });
         const head = await ipc.invoke('plugin:http|fetch_send', { rid });
         const chunks = [];
         for (let i = 0; i < 5; i += 1) {
           const chunk = await ipc.invoke('plugin:http|fetch_read_body', { rid: head.rid });
           if (!(chunk instanceof ArrayBuffer)) throw new Error('not an ArrayBuffer: ' + typeof chunk);
           const bytes = Array.from(new Uint8Array(chunk));
           chunks.push(bytes);
           if (bytes.length === 1 && bytes[0] === 1) break;
         }
         return chunks;
       })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error.message }));`,
    );
    // "نور" in UTF-8, then the data marker 0; the end is the single byte 1.
    expect(chunks).toEqual({ ok: true, value: [[0xd9, 0x86, 0xd9, 0x88, 0xd8, 0xb1, 0], [1]] });
  });

  it('switches fullscreen on and off and tells resize listeners', async () => {
    const listener = await session.executeAsync<Outcome>(
      `const done = arguments[0];
       window.__resizes = [];
       const handler = window.__NORALUX_IPC__.transformCallback((event) => window.__resizes.push(event));
       window.__NORALUX_IPC__.invoke('plugin:event|listen', { event: 'noralux://resize', handler })
         .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: error.message }));`,
    );
    expect(listener.ok).toBe(true);
    expect(await invoke('plugin:window|is_fullscreen')).toEqual({ ok: true, value: false });
    expect(await invoke('plugin:window|set_fullscreen', { value: true })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke('plugin:window|is_fullscreen')).toEqual({ ok: true, value: true });
    const resizes = await waitFor(
      () =>
        session.execute<Array<{ event: string; id: number; payload: { width: number } }>>(
          'return window.__resizes',
        ),
      (events) => events.some((event) => event.payload.width > 1280),
    );
    for (const event of resizes) {
      expect(event).toMatchObject({ event: 'noralux://resize', id: listener.value });
    }
    // The window grew to the screen's width (a late event of an earlier resize may come first).
    expect(resizes.some((event) => event.payload.width > 1280)).toBe(true);

    expect(await invoke('plugin:window|set_fullscreen', { value: false })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke('plugin:window|is_fullscreen')).toEqual({ ok: true, value: false });
    expect(
      await invoke('plugin:event|unlisten', { event: 'noralux://resize', eventId: listener.value }),
    ).toEqual({ ok: true, value: null });
  });

  it('runs nothing for a request carrying another invoke key', async () => {
    const channel = await session.executeAsync<Outcome>(
      `const done = arguments[0];
       fetch('noralux-ipc://localhost/' + encodeURIComponent('plugin:window|set_fullscreen'), {
         method: 'POST',
         headers: { 'Content-Type': 'application/json', 'Noralux-Invoke-Key': 'AAAAAAAAAAAAAAAAAAAA' },
         body: JSON.stringify({ value: true }),
       }).then((response) => done({ ok: true, value: response.status }), (error) => done({ ok: false, error: String(error) }));`,
    );
    expect(channel.ok).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await invoke('plugin:window|is_fullscreen')).toEqual({ ok: true, value: false });
  });
});

describe('documents that are not the host own content', () => {
  it('never load in the main window, which keeps its own page', async () => {
    await loadOwnPage();
    // The refused load never finishes: the driver gives up waiting for it.
    await session.setTimeouts({ pageLoad: 2_000 });
    await session.navigate(`${remoteOrigin}/remote.html`).catch(() => undefined);
    await session.setTimeouts({ pageLoad: 30_000 });
    expect(await session.url()).toBe(ENTRY);
    expect(await session.execute<string>('return typeof window.__NORALUX_IPC__')).toBe('object');
  });

  it('open in a pop-up window without the channel, and the opener sees it closed', async () => {
    await loadOwnPage();
    const main = await session.windowHandle();
    await session.execute(
      `window.__popup = window.open(arguments[0]); return null;`,
      `${remoteOrigin}/remote.html`,
    );
    const handles = await waitFor(
      () => session.windowHandles(),
      (list) => list.length === 2,
    );
    const popup = handles.find((handle) => handle !== main);
    expect(popup).toBeDefined();
    await session.switchTo(popup as string);
    await waitFor(
      () => session.title(),
      (title) => title === 'remote',
    );
    const inside = await session.executeAsync<{ ipc: string; handler: string; channel: string }>(
      `const done = arguments[0];
       const handlers = window.webkit && window.webkit.messageHandlers;
       const result = { ipc: typeof window.__NORALUX_IPC__, handler: typeof (handlers && handlers.noralux) };
       fetch('noralux-ipc://localhost/desktop_platform', { method: 'POST', body: '{}',
         headers: { 'Content-Type': 'application/json' } })
         .then((response) => done({ ...result, channel: 'status ' + response.status }),
               (error) => done({ ...result, channel: 'failed' }));`,
    );
    expect(inside).toEqual({ ipc: 'undefined', handler: 'undefined', channel: 'failed' });
    const size = await session.execute<[number, number]>(
      'return [window.innerWidth, window.innerHeight]',
    );
    expect(size).toEqual([500, 650]);

    await session.closeWindow();
    await session.switchTo(main);
    expect(
      await waitFor(() => session.execute<boolean>('return window.__popup.closed'), Boolean),
    ).toBe(true);
  });

  it('never show the host own content in a pop-up', async () => {
    await loadOwnPage();
    const main = await session.windowHandle();
    await session.execute(`window.__popup = window.open('${ENTRY}'); return null;`);
    const handles = await waitFor(
      () => session.windowHandles(),
      (list) => list.length === 2,
    );
    await session.switchTo(handles.find((handle) => handle !== main) as string);
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(await session.url()).not.toContain('noralux');
    expect(await session.execute<string>('return typeof window.__NORALUX_IPC__')).toBe('undefined');
    await session.closeWindow();
    await session.switchTo(main);
  });
});

describe('web data', () => {
  it('is kept between launches', async () => {
    await loadOwnPage();
    const origin = await session.execute<string>('return window.location.origin');
    const stamp = `kept-${Date.now()}`;
    await session.execute(`localStorage.setItem('noralux.e2e', arguments[0]); return null;`, stamp);
    await session.close();
    session = await driver.session(HOST_BIN, ['--automation']);
    await session.setTimeouts({ script: 15_000, pageLoad: 30_000 });
    await loadOwnPage();
    expect(await session.execute<string>('return window.location.origin')).toBe(origin);
    expect(await session.execute<string | null>("return localStorage.getItem('noralux.e2e')")).toBe(
      stamp,
    );
  });
});

// Process ids below `root` whose command name starts with `name`.
function descendants(root: number, name: string): number[] {
  const table = execFileSync('ps', ['-A', '-o', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .map(([pid, ppid, comm]) => ({ pid: Number(pid), ppid: Number(ppid), comm: comm ?? '' }));
  const found: number[] = [];
  const walk = (parent: number) => {
    for (const entry of table.filter((row) => row.ppid === parent)) {
      if (entry.comm.startsWith(name)) found.push(entry.pid);
      walk(entry.pid);
    }
  };
  walk(root);
  return found;
}

describe('a crashed page', () => {
  it('is loaded again', async () => {
    // The host alone, without automation: a WebDriver session does not survive the
    // loss of its page's process.
    const host = spawn(HOST_BIN, [], {
      env: { ...process.env, NORALUX_LOAD_MARK: '1' },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let loads = 0;
    host.stdout.on('data', (chunk: Buffer) => {
      loads += chunk.toString().split('entry document loaded').length - 1;
    });
    try {
      expect(
        await waitFor(
          async () => loads,
          (count) => count === 1,
        ),
      ).toBe(1);
      const webProcesses = descendants(host.pid as number, 'WebKitWebProces');
      expect(webProcesses.length).toBeGreaterThan(0);
      for (const pid of webProcesses) process.kill(pid, 'SIGKILL');
      expect(
        await waitFor(
          async () => loads,
          (count) => count === 2,
        ),
      ).toBe(2);
      expect(host.exitCode).toBeNull();
    } finally {
      host.kill('SIGTERM');
    }
  });
});

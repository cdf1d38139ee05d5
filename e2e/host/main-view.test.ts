// What a hostile page script or a pop-up can and cannot do to the host's own main
// view, in the real host under WebKitWebDriver (run inside tools/desktop-session):
// the invoke key stays out of the page's reach, the main view shows the host's own
// origin only, and the page can read the content type of the host's own files.
import { createServer, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ENTRY_URL as ENTRY,
  invokeIn,
  openHost,
  portInUse,
  SERVICE_PORT,
  waitFor,
} from './harness';
import { Driver, type Session } from './webdriver';

const HOST_BIN = process.env.NORALUX_HOST_BIN ?? 'build/cmake/host/noralux-desktop';
const LOOPBACK = `http://127.0.0.1:${SERVICE_PORT}`;
// Long enough for a navigation the main view did not refuse to have started.
const SETTLE_MS = 1_000;

let driver: Driver;
let session: Session;
let main: string;
let remote: Server;
let remoteOrigin: string;
let loopbackPeer: Server | null = null;
// Paths the page-side navigations asked the remote server for.
const remoteHits: string[] = [];

function page(title: string): string {
  return `<!doctype html><title>${title}</title><p>${title}</p>`;
}

function listen(server: Server, port: number): Promise<number> {
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () => {
      const address = server.address();
      resolve(address && typeof address === 'object' ? address.port : port);
    });
  });
}

/** The main view on its entry page, with a marker that a new document would lose. */
async function ownPageWithMarker(): Promise<void> {
  await session.switchTo(main);
  await session.navigate(ENTRY);
  await waitFor(
    () => session.execute<string>('return document.readyState'),
    (state) => state === 'complete',
  );
  await session.execute('window.__marker = "still here"; return null;');
}

/** Where the main view is and whether it is still the same document. */
async function mainViewState(): Promise<{ url: string; marker: unknown; ipc: string }> {
  await session.switchTo(main);
  return {
    url: await session.url(),
    marker: await session.execute('return window.__marker ?? null'),
    ipc: await session.execute<string>('return typeof window.__NORALUX_IPC__'),
  };
}

const unchanged = { url: ENTRY, marker: 'still here', ipc: 'object' };

const settle = () => new Promise((resolve) => setTimeout(resolve, SETTLE_MS));

beforeAll(async () => {
  remote = createServer((request, response) => {
    remoteHits.push(request.url ?? '');
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page('remote'));
  });
  remoteOrigin = `http://127.0.0.1:${String(await listen(remote, 0))}`;
  // The loopback origin the transport admits: the local service when it runs, or a
  // page of this file's own.
  if (!(await portInUse(SERVICE_PORT))) {
    loopbackPeer = createServer((_request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end(page('loopback'));
    });
    await listen(loopbackPeer, SERVICE_PORT);
  }
  driver = await Driver.start();
  session = await openHost(driver, HOST_BIN, { script: 15_000, pageLoad: 30_000 });
  main = await session.windowHandle();
});

afterAll(async () => {
  if (process.env.NORALUX_E2E_DEBUG) console.log(driver?.output.join(''));
  await session?.close();
  driver?.stop();
  remote?.close();
  loopbackPeer?.close();
});

describe('the invoke key', () => {
  // Installs traps a hostile page could set on everything the bridge might touch,
  // calls a command, removes the traps and reports what they saw. Any object they
  // were handed, and any value set through them, is searched for the key's header.
  const trappedCall = `
    const done = arguments[0];
    const seen = [];
    const toJson = JSON.stringify;
    const note = (label, value) => {
      let text;
      try {
        text = typeof value === 'object' && value !== null ? toJson(value) : String(value);
      } catch (error) {
        text = '(unreadable)';
      }
      seen.push(label + ' ' + text);
    };
    const restore = [];
    const patch = (owner, name, make) => {
      const before = Object.getOwnPropertyDescriptor(owner, name);
      restore.push(() => before ? Object.defineProperty(owner, name, before) : delete owner[name]);
      Object.defineProperty(owner, name, make(before));
    };
    const names = ['Noralux-Invoke-Key', 'noralux-invoke-key', 'Content-Type', 'headers', 'method',
      'body', 'signal', 'mode', 'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy',
      'integrity', 'keepalive', 'window', 'priority', 'duplex', 'then', Symbol.iterator];
    for (const name of names) {
      patch(Object.prototype, name, () => ({
        configurable: true,
        get() { note('get ' + String(name), this); return undefined; },
        set(value) { note('set ' + String(name), value); },
      }));
    }
    const wrap = (owner, name) => patch(owner, name, (before) => ({
      ...before,
      value: function (...args) {
        note('call ' + name + ' this', this);
        args.forEach((arg) => note('call ' + name, arg));
        return before.value.apply(this, args);
      },
    }));
    wrap(window, 'fetch');
    wrap(Headers.prototype, 'set');
    wrap(Headers.prototype, 'append');
    wrap(Headers.prototype, 'get');
    wrap(JSON, 'stringify');
    wrap(Promise.prototype, 'then');
    const finish = (outcome) => {
      for (const undo of restore.reverse()) undo();
      done({ outcome, seen });
    };
    // The traps work: a key assigned into an ordinary object would be seen.
    const probe = {};
    probe['Noralux-Invoke-Key'] = 'probe-value';
    window.__NORALUX_IPC__.invoke('desktop_platform', { a: 1 }).then(
      (value) => finish({ ok: true, value }),
      (error) => finish({ ok: false, error: String(error) }));`;

  it('never reaches a setter, getter or replaced function of the page', async () => {
    await ownPageWithMarker();
    const { outcome, seen } = await session.executeAsync<{
      outcome: unknown;
      seen: string[];
    }>(trappedCall);
    expect(seen).toContain('set Noralux-Invoke-Key probe-value');
    const leaks = seen.filter(
      (entry) => /invoke-key/i.test(entry) && entry !== 'set Noralux-Invoke-Key probe-value',
    );
    expect(leaks).toEqual([]);
    expect(outcome).toEqual({ ok: true, value: 'windows' });
    // The traps are gone and the channel still answers.
    expect(await invokeIn(session, 'desktop_platform')).toEqual({ ok: true, value: 'windows' });
  });
});

describe('the main view', () => {
  it.each([
    ['location.href', (url: string) => `location.href = ${JSON.stringify(url)};`],
    ['location.assign', (url: string) => `location.assign(${JSON.stringify(url)});`],
    ['location.replace', (url: string) => `location.replace(${JSON.stringify(url)});`],
    [
      'a link',
      (url: string) =>
        `const a = document.createElement('a'); a.href = ${JSON.stringify(url)};
         document.body.append(a); a.click();`,
    ],
    [
      'a form',
      (url: string) =>
        `const f = document.createElement('form'); f.method = 'GET'; f.action = ${JSON.stringify(url)};
         document.body.append(f); f.submit();`,
    ],
  ])('refuses %s to another origin', async (_way, script) => {
    for (const target of [`${LOOPBACK}/`, `${remoteOrigin}/from-main`]) {
      await ownPageWithMarker();
      remoteHits.length = 0;
      await session.execute(`setTimeout(() => { ${script(target)} }, 0); return null;`);
      await settle();
      expect(await mainViewState(), target).toEqual(unchanged);
      expect(remoteHits).toEqual([]);
    }
  });

  it('refuses opener.location set from a pop-up, whose own navigation still works', async () => {
    await ownPageWithMarker();
    await session.execute(
      `window.__popup = window.open(arguments[0]); return null;`,
      `${LOOPBACK}/`,
    );
    const handles = await waitFor(
      () => session.windowHandles(),
      (list) => list.length === 2,
    );
    const popup = handles.find((handle) => handle !== main) as string;
    await session.switchTo(popup);
    await waitFor(
      () => session.execute<string>('return document.readyState'),
      (state) => state === 'complete',
    );
    remoteHits.length = 0;
    for (const target of [`${LOOPBACK}/`, `${remoteOrigin}/from-popup`]) {
      await session.switchTo(popup);
      await session.execute(`opener.location = arguments[0]; return null;`, target);
      await settle();
      expect(await mainViewState(), target).toEqual(unchanged);
    }
    expect(remoteHits).toEqual([]);

    // The pop-up itself goes where its page sends it.
    await session.switchTo(popup);
    await session.execute(
      `location.href = arguments[0]; return null;`,
      `${remoteOrigin}/popup-own`,
    );
    expect(
      await waitFor(
        () => session.url(),
        (url) => url === `${remoteOrigin}/popup-own`,
      ),
    ).toBe(`${remoteOrigin}/popup-own`);
    await session.closeWindow();
    await session.switchTo(main);
  });
});

describe('the host own files', () => {
  it('answer with a content type the page can read', async () => {
    await ownPageWithMarker();
    const types = await session.executeAsync<Record<string, string | null>>(
      `const done = arguments[0];
       const script = document.querySelector('script[src]').getAttribute('src');
       const paths = ['/', '/index.html', '/title/42', '/favicon.ico', script];
       Promise.all(paths.map((path) => fetch(path).then((response) => [path, response.headers.get('content-type')])))
         .then((pairs) => done(Object.fromEntries(pairs.map(([path, type]) => [path === script ? 'script' : path, type]))),
               (error) => done({ error: String(error) }));`,
    );
    expect(types).toEqual({
      '/': 'text/html',
      '/index.html': 'text/html',
      '/title/42': 'text/html',
      '/favicon.ico': 'image/vnd.microsoft.icon',
      script: 'text/javascript',
    });
  });
});

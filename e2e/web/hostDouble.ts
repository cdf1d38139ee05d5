// A stand-in for the desktop host's command channel, installed in the page before any
// script runs. It keeps the access token in session storage (the host keeps it in the
// system's secret store, so it outlives a reload there as well) and carries the HTTP
// commands with the page's own fetch. Used where a test needs a sign-in that survives
// a reload, which the plain browser path deliberately does not offer. It also keeps a
// window fullscreen flag (telling resize listeners when it changes) and hands media
// sources to a relay double when the test attached one (see relayDouble.ts).
import type { Page } from '@playwright/test';

interface HostDoubleOptions {
  token?: string;
}

export async function installHostDouble(page: Page, options: HostDoubleOptions = {}) {
  await page.addInitScript((initialToken: string | null) => {
    const TOKEN_KEY = 'host-double.token';
    if (initialToken !== null && sessionStorage.getItem(TOKEN_KEY) === null) {
      sessionStorage.setItem(TOKEN_KEY, initialToken);
    }
    interface Pending {
      config: { method: string; url: string; headers: [string, string][]; data: number[] | null };
      controller: AbortController;
      body?: ReadableStreamDefaultReader<Uint8Array>;
    }
    const requests = new Map<number, Pending>();
    let nextId = 1;
    const callbacks = new Map<number, (value: unknown) => void>();
    const listeners = new Map<number, { event: string; handler: number }>();
    let fullscreen = false;
    const relay = window as unknown as {
      __relayRegister?: (url: unknown, headers: unknown) => Promise<unknown>;
      __relayRelease?: (id: unknown) => Promise<unknown>;
    };
    const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
      get_access_token: () => sessionStorage.getItem(TOKEN_KEY),
      set_access_token: (args) => {
        sessionStorage.setItem(TOKEN_KEY, String(args.token));
        return null;
      },
      clear_access_token: () => {
        sessionStorage.removeItem(TOKEN_KEY);
        return null;
      },
      'plugin:http|fetch': (args) => {
        const id = nextId++;
        requests.set(id, {
          config: args.clientConfig as Pending['config'],
          controller: new AbortController(),
        });
        return id;
      },
      'plugin:http|fetch_send': async (args) => {
        const rid = Number(args.rid);
        const pending = requests.get(rid);
        if (!pending) throw new Error('unknown request');
        const { method, url, headers, data } = pending.config;
        const response = await fetch(url, {
          method,
          headers,
          body: data ? new Uint8Array(data) : undefined,
          signal: pending.controller.signal,
        });
        pending.body = response.body?.getReader();
        return {
          status: response.status,
          statusText: response.statusText,
          url: response.url,
          headers: [...response.headers.entries()],
          rid,
        };
      },
      // Body chunks as the host sends them: the bytes with a trailing 0, then the end
      // chunk (a single 1). Read from the response as it arrives, so ranged reads of
      // a large file stream like they do in the host.
      'plugin:http|fetch_read_body': async (args) => {
        const rid = Number(args.rid);
        const reader = requests.get(rid)?.body;
        const next = reader ? await reader.read() : { done: true as const };
        if (next.done) {
          requests.delete(rid);
          return new Uint8Array([1]);
        }
        const chunk = new Uint8Array(next.value.length + 1);
        chunk.set(next.value);
        return chunk;
      },
      'plugin:http|fetch_cancel': (args) => {
        requests.get(Number(args.rid))?.controller.abort();
        requests.delete(Number(args.rid));
        return null;
      },
      'plugin:http|fetch_cancel_body': (args) => {
        requests.get(Number(args.rid))?.controller.abort();
        requests.delete(Number(args.rid));
        return null;
      },
      'plugin:window|is_fullscreen': () => fullscreen,
      'plugin:window|set_fullscreen': (args) => {
        fullscreen = args.value === true;
        for (const [id, listener] of listeners) {
          const payload = { width: window.innerWidth, height: window.innerHeight };
          callbacks.get(listener.handler)?.({ event: listener.event, id, payload });
        }
        return null;
      },
      'plugin:event|listen': (args) => {
        const id = nextId++;
        listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
        return id;
      },
      'plugin:event|unlisten': (args) => {
        listeners.delete(Number(args.eventId));
        return null;
      },
      'plugin:media|register_source': (args) => {
        if (!relay.__relayRegister) throw new Error('no media relay');
        return relay.__relayRegister(args.url, args.headers);
      },
      'plugin:media|release_source': (args) => {
        if (!relay.__relayRelease) throw new Error('no media relay');
        return relay.__relayRelease(args.id);
      },
    };
    Object.defineProperty(window, '__NORALUX_IPC__', {
      value: {
        async invoke(command: string, args: Record<string, unknown> = {}) {
          const body = commands[command];
          if (!body) throw new Error(`command ${command} not allowed`);
          return body(args);
        },
        transformCallback: (callback: (value: unknown) => void) => {
          const id = nextId++;
          callbacks.set(id, callback);
          return id;
        },
        unregisterCallback: (id: number) => callbacks.delete(id),
      },
    });
  }, options.token ?? null);
}

import { describe, expect, it, vi } from 'vitest';
import type { PlaybackSource } from './address';
import {
  defaultHostPlayback,
  defaultMediaRelay,
  hostMediaRelay,
  selectSource,
} from './sourceSelector';
import type {
  CreateDesktopMedia,
  HostPlayback,
  MediaRelay,
  RelayRegistration,
  SelectorState,
} from './sourceSelector';

const bearer: PlaybackSource = {
  uri: 'http://localhost:8080/media/files/f1/a.mp4',
  headers: { Authorization: 'Bearer secret-token' },
  contentType: 'auto',
};
const external: PlaybackSource = {
  uri: 'http://localhost:8080/media/external/f2/a.mkv?signature=s',
  contentType: 'auto',
};

interface FakeRelay extends MediaRelay {
  answer(registration: RelayRegistration): void;
  refuse(): void;
  registered: [string, [string, string][]][];
  released: string[];
}

function fakeRelay(): FakeRelay {
  const pending: { resolve(r: RelayRegistration): void; reject(e: Error): void }[] = [];
  const relay: FakeRelay = {
    registered: [],
    released: [],
    register: vi.fn((url: string, headers: [string, string][]) => {
      relay.registered.push([url, headers]);
      return new Promise<RelayRegistration>((resolve, reject) => pending.push({ resolve, reject }));
    }),
    release: vi.fn(async (id: string) => {
      relay.released.push(id);
    }),
    answer: (registration) => pending.shift()?.resolve(registration),
    refuse: () => pending.shift()?.reject(new Error('refused')),
  };
  return relay;
}

/** One call of the adapter, with what it was given. */
interface AdapterRun {
  address: string;
  position: () => number;
  onSource(address: string): void;
  onError(): void;
  headers: Readonly<Record<string, string>> | undefined;
  disposed: number;
}

/** The host's facilities with a stand-in adapter whose runs the test drives. */
function fakeHost(options: { loadFails?: boolean } = {}) {
  const relay = fakeRelay();
  const runs: AdapterRun[] = [];
  const create: CreateDesktopMedia = (address, position, onSource, onError, headers) => {
    const run: AdapterRun = { address, position, onSource, onError, headers, disposed: 0 };
    runs.push(run);
    return () => {
      run.disposed += 1;
    };
  };
  const loadAdapter = vi.fn(() =>
    options.loadFails ? Promise.reject(new Error('chunk missing')) : Promise.resolve(create),
  );
  const host: HostPlayback = { relay, loadAdapter };
  return { host, relay, runs, loadAdapter };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const noPosition = () => 0;

function record() {
  const states: SelectorState[] = [];
  return {
    states,
    onChange: (state: SelectorState) => states.push(state),
    last: () => states.at(-1),
  };
}

describe('source selector', () => {
  it('outside the host hands the address over as it is, without headers', () => {
    const seen = record();
    selectSource(bearer, null, noPosition, seen.onChange);
    expect(seen.last()).toEqual({
      source: { key: expect.any(Number), uri: bearer.uri, contentType: 'auto' },
      error: false,
    });
  });

  it('inside the host gives the adapter the address, the position and the headers', async () => {
    const { host, runs } = fakeHost();
    const record = { position: 42 };
    selectSource(
      bearer,
      host,
      () => record.position,
      () => undefined,
    );
    await flush();
    expect(runs).toHaveLength(1);
    expect(runs[0]?.address).toBe(bearer.uri);
    expect(runs[0]?.headers).toEqual({ Authorization: 'Bearer secret-token' });
    record.position = 61.5;
    expect(runs[0]?.position()).toBe(61.5);
  });

  it('plays a file the adapter hands back through the relay, with its headers', async () => {
    const { host, relay, runs } = fakeHost();
    const seen = record();
    const dispose = selectSource(bearer, host, noPosition, seen.onChange);
    expect(seen.last()).toEqual({ source: null, error: false });
    await flush();
    runs[0]?.onSource(bearer.uri);
    expect(relay.registered).toEqual([[bearer.uri, [['Authorization', 'Bearer secret-token']]]]);
    relay.answer({ id: 'r1', url: 'http://127.0.0.1:40000/r1' });
    await flush();
    expect(seen.last()?.source?.uri).toBe('http://127.0.0.1:40000/r1');
    expect(JSON.stringify(seen.states)).not.toContain('secret-token');
    dispose();
    expect(relay.released).toEqual(['r1']);
    expect(runs[0]?.disposed).toBe(1);
  });

  it('plays the media source address of a converted file without the relay', async () => {
    const { host, relay, runs } = fakeHost();
    const seen = record();
    selectSource(external, host, noPosition, seen.onChange);
    await flush();
    runs[0]?.onSource('blob:noralux://localhost/3f2a');
    expect(seen.last()).toEqual({
      source: {
        key: expect.any(Number),
        uri: 'blob:noralux://localhost/3f2a',
        contentType: 'auto',
      },
      error: false,
    });
    expect(relay.registered).toEqual([]);
  });

  it('registers a handed-back archive address without headers', async () => {
    const { host, relay, runs } = fakeHost();
    selectSource(external, host, noPosition, () => undefined);
    await flush();
    runs[0]?.onSource(external.uri);
    expect(relay.registered).toEqual([[external.uri, []]]);
  });

  it('releases an answer that arrives after the source was replaced, and reports nothing', async () => {
    const { host, relay, runs } = fakeHost();
    const seen = record();
    const dispose = selectSource(bearer, host, noPosition, seen.onChange);
    await flush();
    runs[0]?.onSource(bearer.uri);
    dispose();
    relay.answer({ id: 'late', url: 'http://127.0.0.1:40000/late' });
    await flush();
    expect(relay.released).toEqual(['late']);
    expect(seen.states).toEqual([{ source: null, error: false }]);
  });

  it('ignores the adapter of a replaced source and disposes it once', async () => {
    const { host, relay, runs } = fakeHost();
    const seen = record();
    const dispose = selectSource(bearer, host, noPosition, seen.onChange);
    await flush();
    dispose();
    dispose();
    runs[0]?.onSource('blob:late');
    runs[0]?.onSource(bearer.uri);
    runs[0]?.onError();
    expect(seen.states).toEqual([{ source: null, error: false }]);
    expect(relay.registered).toEqual([]);
    expect(runs[0]?.disposed).toBe(1);
  });

  it('never starts the adapter when the source goes before the chunk has loaded', async () => {
    const { host, runs } = fakeHost();
    selectSource(bearer, host, noPosition, () => undefined)();
    await flush();
    expect(runs).toEqual([]);
  });

  it.each([
    ['the relay refuses the registration', 'refuse'],
    ['the adapter fails, even twice', 'adapter'],
    ['the adapter chunk cannot be loaded', 'load'],
  ])('reports an error when %s', async (_, way) => {
    const { host, relay, runs } = fakeHost({ loadFails: way === 'load' });
    const seen = record();
    selectSource(bearer, host, noPosition, seen.onChange);
    await flush();
    if (way === 'refuse') {
      runs[0]?.onSource(bearer.uri);
      relay.refuse();
    } else if (way === 'adapter') {
      runs[0]?.onError();
      runs[0]?.onError();
    }
    await flush();
    expect(seen.last()).toEqual({ source: null, error: true });
  });

  it('gives every selection its own key and nothing for no source or an empty address', () => {
    const seen = record();
    selectSource(bearer, null, noPosition, seen.onChange);
    selectSource(bearer, null, noPosition, seen.onChange);
    selectSource(null, null, noPosition, seen.onChange);
    selectSource({ uri: '', contentType: 'auto' }, fakeHost().host, noPosition, seen.onChange);
    const [first, second, none, empty] = seen.states;
    expect(first?.source?.key).not.toBe(second?.source?.key);
    expect(none).toEqual({ source: null, error: false });
    expect(empty).toEqual({ source: null, error: false });
  });
});

describe('host media relay commands', () => {
  it('sends the address and header pairs, and the id to release', async () => {
    const calls: [string, unknown][] = [];
    window.__NORALUX_IPC__ = {
      invoke: vi.fn(async (command: string, args?: unknown) => {
        calls.push([command, args]);
        return command.endsWith('register_source')
          ? { id: 'r9', url: 'http://127.0.0.1:1/r9' }
          : null;
      }),
      transformCallback: vi.fn(() => 1),
      unregisterCallback: vi.fn(),
    };
    try {
      const relay = defaultMediaRelay();
      expect(relay).toBe(hostMediaRelay);
      expect(defaultHostPlayback()?.relay).toBe(hostMediaRelay);
      expect(await relay?.register('http://s/a', [['Authorization', 'Bearer t']])).toEqual({
        id: 'r9',
        url: 'http://127.0.0.1:1/r9',
      });
      await relay?.release('r9');
      expect(calls).toEqual([
        [
          'plugin:media|register_source',
          { url: 'http://s/a', headers: [['Authorization', 'Bearer t']] },
        ],
        ['plugin:media|release_source', { id: 'r9' }],
      ]);
    } finally {
      delete window.__NORALUX_IPC__;
    }
    expect(defaultMediaRelay()).toBeNull();
    expect(defaultHostPlayback()).toBeNull();
  });

  it('refuses an answer without an address', async () => {
    window.__NORALUX_IPC__ = {
      invoke: vi.fn(async () => ({ id: 'r1' })),
      transformCallback: vi.fn(() => 1),
      unregisterCallback: vi.fn(),
    };
    try {
      await expect(hostMediaRelay.register('http://s/a', [])).rejects.toThrow();
    } finally {
      delete window.__NORALUX_IPC__;
    }
  });
});

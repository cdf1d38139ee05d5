import { describe, expect, it, vi } from 'vitest';
import type { PlaybackSource } from './address';
import { defaultMediaRelay, hostMediaRelay, selectSource } from './sourceSelector';
import type { MediaRelay, RelayRegistration, SelectorState } from './sourceSelector';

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

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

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
    selectSource(bearer, null, seen.onChange);
    expect(seen.last()).toEqual({
      source: { key: expect.any(Number), uri: bearer.uri, contentType: 'auto' },
      error: false,
    });
  });

  it('inside the host registers the address with its headers and plays the relay address', async () => {
    const relay = fakeRelay();
    const seen = record();
    const dispose = selectSource(bearer, relay, seen.onChange);
    expect(seen.last()).toEqual({ source: null, error: false });
    expect(relay.registered).toEqual([[bearer.uri, [['Authorization', 'Bearer secret-token']]]]);
    relay.answer({ id: 'r1', url: 'http://127.0.0.1:40000/r1' });
    await flush();
    expect(seen.last()?.source?.uri).toBe('http://127.0.0.1:40000/r1');
    expect(JSON.stringify(seen.states)).not.toContain('secret-token');
    dispose();
    expect(relay.released).toEqual(['r1']);
  });

  it('registers an archive address without headers', () => {
    const relay = fakeRelay();
    selectSource(external, relay, () => undefined);
    expect(relay.registered).toEqual([[external.uri, []]]);
  });

  it('releases an answer that arrives after the source was replaced, and reports nothing', async () => {
    const relay = fakeRelay();
    const seen = record();
    const dispose = selectSource(bearer, relay, seen.onChange);
    dispose();
    relay.answer({ id: 'late', url: 'http://127.0.0.1:40000/late' });
    await flush();
    expect(relay.released).toEqual(['late']);
    expect(seen.states).toEqual([{ source: null, error: false }]);
  });

  it('reports a refused registration as an error', async () => {
    const relay = fakeRelay();
    const seen = record();
    selectSource(bearer, relay, seen.onChange);
    relay.refuse();
    await flush();
    expect(seen.last()).toEqual({ source: null, error: true });
  });

  it('gives every selection its own key and nothing for no source', () => {
    const seen = record();
    selectSource(bearer, null, seen.onChange);
    selectSource(bearer, null, seen.onChange);
    selectSource(null, null, seen.onChange);
    const [first, second, none] = seen.states;
    expect(first?.source?.key).not.toBe(second?.source?.key);
    expect(none).toEqual({ source: null, error: false });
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

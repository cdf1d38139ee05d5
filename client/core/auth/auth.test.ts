import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { ApiError } from '../api/errors';
import type { NoraluxIpc } from '../host/ipc';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { login, logout, me, normalizeLoginEmail, register } from './authService';
import { createAuthStore } from './authState';
import type { TokenStore } from './tokenStore';
import { tokenStore } from './tokenStore';
import { mapUser } from './user';
import type { User } from './user';

// Inside the host, requests go through the native transport; here it is the same fake.
vi.mock('../transport/fetch', () => ({
  fetch: (input: RequestInfo | URL, init?: RequestInit) => web.fetch(input, init),
}));

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

const userJson = {
  id: 'u1',
  name: 'سارا',
  email: 'sara@example.com',
  role: 'vip',
  email_verified_at: '2026-01-01T00:00:00Z',
  created_at: '2025-05-05T10:00:00Z',
};

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.clear();
});

afterEach(() => {
  delete window.__NORALUX_IPC__;
  vi.unstubAllGlobals();
});

function sentBody(index: number): unknown {
  return JSON.parse(web.request(index).body ?? 'null');
}

describe('normalizeLoginEmail', () => {
  it.each([
    ['  Sara@Example.COM ', 'sara@example.com'],
    ['\u200Fsara@example.com\u200E', 'sara@example.com'],
    ['\u202Bsa\u200Bra@ex\u2060ample.com\u202C', 'sara@example.com'],
    ['\u2066 Sara@x.io \u2069', 'sara@x.io'],
    ['\u200C\u200Dsara@x.io', 'sara@x.io'],
    ['sara@x.io', 'sara@x.io'],
  ])('%j becomes %j', (input, expected) => {
    expect(normalizeLoginEmail(input)).toBe(expected);
  });
});

describe('mapUser', () => {
  it.each([
    ['snake case members', userJson, '2026-01-01T00:00:00Z', '2025-05-05T10:00:00Z'],
    ['camel case fallbacks', { emailVerifiedAt: 'a', createdAt: 'b' }, 'a', 'b'],
    ['null snake member falls back', { created_at: null, createdAt: 'c' }, null, 'c'],
    ['null and absent give none', { created_at: null }, null, null],
  ])('%s', (_, json, verified, created) => {
    const user = mapUser(json);
    expect(user.emailVerifiedAt).toBe(verified);
    expect(user.createdAt).toBe(created);
  });

  it('takes members as they come', () => {
    expect(mapUser({ id: 7, name: 'x', email: 'e', role: 'admin' })).toMatchObject({
      id: 7,
      role: 'admin',
    });
  });
});

describe('login and register', () => {
  it('sends the normalised e-mail and the password exactly as typed, then stores the token', async () => {
    web.answer({ json: envelope({ access_token: 'tok', user: userJson }) });
    const user = await login(' \u200FSara@Example.com ', '  p a s s  ');
    expect(web.request(0).url).toBe(`${BASE}/auth/token`);
    expect(web.request(0).method).toBe('POST');
    expect(web.request(0).headers.find(([n]) => n === 'Authorization')).toBeUndefined();
    expect(sentBody(0)).toEqual({
      email: 'sara@example.com',
      password: '  p a s s  ',
      device_name: 'Noralux Mobile - device',
    });
    expect(await tokenStore.get()).toBe('tok');
    expect(user).toEqual({
      id: 'u1',
      name: 'سارا',
      email: 'sara@example.com',
      role: 'vip',
      emailVerifiedAt: '2026-01-01T00:00:00Z',
      createdAt: '2025-05-05T10:00:00Z',
    });
  });

  it('trims the name but not the passwords on registration', async () => {
    web.answer({ json: envelope({ access_token: 'tok2', user: userJson }) });
    await register('  سارا  ', 'A@B.C', ' pw ', ' pw ');
    expect(web.request(0).url).toBe(`${BASE}/auth/register-token`);
    expect(sentBody(0)).toEqual({
      name: 'سارا',
      email: 'a@b.c',
      password: ' pw ',
      password_confirmation: ' pw ',
      device_name: 'Noralux Mobile - device',
    });
    expect(await tokenStore.get()).toBe('tok2');
  });

  it('passes the service failure on unchanged and stores nothing', async () => {
    web.answer({
      status: 422,
      json: {
        success: false,
        data: null,
        meta: {},
        errors: { email: ['x'] },
        message: 'ایمیل یا رمز عبور اشتباه است.',
      },
    });
    const failure = await login('a@b.c', 'x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ kind: 'validation', message: 'ایمیل یا رمز عبور اشتباه است.' });
    expect(await tokenStore.get()).toBeNull();
  });

  it.each([
    ['no data', null],
    ['no token', { user: userJson }],
    ['an empty token', { access_token: '', user: userJson }],
    ['a numeric token', { access_token: 5, user: userJson }],
  ])('refuses an answer with %s', async (_, data) => {
    web.answer({ json: envelope(data) });
    await expect(login('a@b.c', 'x')).rejects.toThrow('پاسخ ورود به حساب معتبر نیست.');
    expect(await tokenStore.get()).toBeNull();
  });

  it('inside the host, waits for the host to store the token before yielding the user', async () => {
    let stored: (() => void) | null = null;
    const calls: [string, unknown][] = [];
    const ipc: NoraluxIpc = {
      invoke: vi.fn(async (command: string, args?: unknown) => {
        calls.push([command, args]);
        if (command === 'set_access_token')
          await new Promise<void>((resolve) => (stored = resolve));
        return null;
      }),
      transformCallback: vi.fn(() => 1),
      unregisterCallback: vi.fn(),
    };
    window.__NORALUX_IPC__ = ipc;
    web.answer({ json: envelope({ access_token: 'tok', user: userJson }) });
    let settled = false;
    const pending = login('a@b.c', 'x').then((user) => {
      settled = true;
      return user;
    });
    await vi.waitFor(() => expect(stored).not.toBeNull());
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(settled).toBe(false);
    expect(calls).toContainEqual(['set_access_token', { token: 'tok' }]);
    (stored as unknown as () => void)();
    expect((await pending).id).toBe('u1');
    expect(web.requests).toHaveLength(1);
  });

  it('inside the host, fails with the host text when the token cannot be stored', async () => {
    const ipc: NoraluxIpc = {
      invoke: vi.fn(async (command: string) => {
        if (command === 'set_access_token') throw 'ذخیرهٔ اطلاعات ورود انجام نشد.';
        return null;
      }),
      transformCallback: vi.fn(() => 1),
      unregisterCallback: vi.fn(),
    };
    window.__NORALUX_IPC__ = ipc;
    web.answer({ json: envelope({ access_token: 'tok', user: userJson }) });
    await expect(login('a@b.c', 'x')).rejects.toThrow('ذخیرهٔ اطلاعات ورود انجام نشد.');
  });
});

describe('me and logout', () => {
  it('me sends the bearer token and maps data', async () => {
    await tokenStore.set('abc');
    web.answer({ json: envelope(userJson) });
    expect((await me()).name).toBe('سارا');
    expect(web.request(0).url).toBe(`${BASE}/auth/me`);
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer abc']);
  });

  it.each([
    ['succeeds', { json: envelope(null) }, true],
    [
      'is refused',
      { status: 401, json: { success: false, data: null, meta: {}, errors: null } },
      false,
    ],
    ['cannot connect', { error: new TypeError('Failed to fetch') }, false],
  ] as const)('logout clears the token when the call %s', async (_, answer, succeeds) => {
    await tokenStore.set('abc');
    web.answer(answer);
    const outcome = await logout().then(
      () => 'ok',
      (e: unknown) => e,
    );
    expect(web.request(0)).toMatchObject({ url: `${BASE}/auth/logout`, method: 'POST' });
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer abc']);
    expect(await tokenStore.get()).toBeNull();
    if (succeeds) expect(outcome).toBe('ok');
    else expect(outcome).toBeInstanceOf(ApiError);
  });
});

describe('AuthState bootstrap', () => {
  const signedIn: User = mapUser(userJson);

  function fakeTokens(initial: string | null, failRead = false) {
    let token = initial;
    const store: TokenStore & { cleared: number } = {
      cleared: 0,
      get: vi.fn(async () => {
        if (failRead) throw new Error('secret store locked');
        return token;
      }),
      set: vi.fn(async (t: string) => {
        token = t;
      }),
      clear: vi.fn(async () => {
        store.cleared += 1;
        token = null;
      }),
    };
    return store;
  }

  it('without a stored token makes no call and is ready at once', async () => {
    const tokens = fakeTokens(null);
    const meCall = vi.fn(async () => signedIn);
    const store = createAuthStore({ tokenStore: tokens, me: meCall });
    expect(store.getState()).toMatchObject({ ready: false, user: null });
    await store.getState().bootstrap();
    expect(meCall).not.toHaveBeenCalled();
    expect(store.getState()).toMatchObject({ ready: true, user: null });
    expect(tokens.cleared).toBe(0);
  });

  it('restores the user with a valid token', async () => {
    const store = createAuthStore({ tokenStore: fakeTokens('t'), me: async () => signedIn });
    const seen: boolean[] = [];
    store.subscribe((state) => seen.push(state.ready));
    await store.getState().bootstrap();
    expect(store.getState()).toMatchObject({ ready: true, user: signedIn });
    expect(seen.at(-1)).toBe(true);
  });

  it.each([
    ['the token is refused', new ApiError('x', 'unauthorized', 401), false],
    ['there is no connection', new ApiError('ارتباط با سرور برقرار نشد.', 'network'), false],
    [
      'the time limit is reached',
      new ApiError('زمان پاسخگویی سرور به پایان رسید.', 'timeout'),
      false,
    ],
    ['the secret store fails', null, true],
  ])('ends as a guest with the token cleared when %s', async (_, meFailure, failRead) => {
    const tokens = fakeTokens('stale', failRead);
    const store = createAuthStore({
      tokenStore: tokens,
      me: async () => {
        throw meFailure;
      },
    });
    await expect(store.getState().bootstrap()).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ ready: true, user: null });
    expect(tokens.cleared).toBe(1);
  });

  it('becomes ready even when clearing the token fails too', async () => {
    const tokens = fakeTokens('stale');
    tokens.clear = vi.fn(async () => {
      throw new Error('پاکسازی اطلاعات ورود انجام نشد.');
    });
    const store = createAuthStore({
      tokenStore: tokens,
      me: async () => {
        throw new Error('down');
      },
    });
    await store.getState().bootstrap();
    expect(store.getState().ready).toBe(true);
  });

  it('runs the restore once however often it is started', async () => {
    const meCall = vi.fn(async () => signedIn);
    const store = createAuthStore({ tokenStore: fakeTokens('t'), me: meCall });
    await Promise.all([store.getState().bootstrap(), store.getState().bootstrap()]);
    expect(meCall).toHaveBeenCalledTimes(1);
  });

  it('setUser replaces the user and notifies', () => {
    const store = createAuthStore({ tokenStore: fakeTokens(null), me: async () => signedIn });
    const listener = vi.fn();
    store.subscribe(listener);
    store.getState().setUser(signedIn);
    expect(store.getState().user).toBe(signedIn);
    store.getState().setUser(null);
    expect(store.getState().user).toBeNull();
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

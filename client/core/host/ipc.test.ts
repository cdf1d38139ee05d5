import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isInsideHost, transformCallback, unregisterCallback } from './ipc';
import type { NoraluxIpc } from './ipc';

function installIpc(impl: Partial<NoraluxIpc>): NoraluxIpc {
  const ipc: NoraluxIpc = {
    invoke: vi.fn(async () => null),
    transformCallback: vi.fn(() => 7),
    unregisterCallback: vi.fn(),
    ...impl,
  };
  window.__NORALUX_IPC__ = ipc;
  return ipc;
}

afterEach(() => {
  delete window.__NORALUX_IPC__;
});

describe('host command channel', () => {
  it('detects the host by the presence of the command object, at every call', () => {
    expect(isInsideHost()).toBe(false);
    installIpc({});
    expect(isInsideHost()).toBe(true);
    delete window.__NORALUX_IPC__;
    expect(isInsideHost()).toBe(false);
  });

  it('passes command, arguments (default empty) and options and yields the value', async () => {
    const ipc = installIpc({ invoke: vi.fn(async () => 'tok') });
    await expect(invoke<string>('get_access_token')).resolves.toBe('tok');
    expect(ipc.invoke).toHaveBeenCalledWith('get_access_token', {}, undefined);
    await invoke('set_access_token', { token: 'x' }, { headers: { A: 'b' } });
    expect(ipc.invoke).toHaveBeenLastCalledWith(
      'set_access_token',
      { token: 'x' },
      { headers: { A: 'b' } },
    );
  });

  it.each([
    ['a plain text', 'Command foo not found', 'Command foo not found'],
    ['an Error', new Error('ذخیرهٔ اطلاعات ورود انجام نشد.'), 'ذخیرهٔ اطلاعات ورود انجام نشد.'],
    ['an object with a message', { message: 'plugin x not found' }, 'plugin x not found'],
  ])('rejects with the host text when the host rejects with %s', async (_, reason, text) => {
    installIpc({ invoke: vi.fn(async () => Promise.reject(reason)) });
    const failure = await invoke('x').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(text);
  });

  it('refuses to invoke outside the host', async () => {
    await expect(invoke('get_access_token')).rejects.toThrow();
  });

  it('wraps callback registration', () => {
    const ipc = installIpc({});
    const fn = vi.fn();
    expect(transformCallback(fn, true)).toBe(7);
    expect(ipc.transformCallback).toHaveBeenCalledWith(fn, true);
    unregisterCallback(7);
    expect(ipc.unregisterCallback).toHaveBeenCalledWith(7);
  });
});

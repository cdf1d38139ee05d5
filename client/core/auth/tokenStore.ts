import { invoke, isInsideHost } from '../host/ipc';

// Inside the host the token lives in the operating system's secret store, behind
// the host's commands; in an ordinary browser it lasts only until the page reloads.
let memoryToken: string | null = null;

export interface TokenStore {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export const tokenStore: TokenStore = {
  async get() {
    if (isInsideHost()) {
      const token = await invoke<string | null>('get_access_token');
      return typeof token === 'string' ? token : null;
    }
    return memoryToken;
  },
  async set(token) {
    if (isInsideHost()) {
      await invoke<null>('set_access_token', { token });
      return;
    }
    memoryToken = token;
  },
  async clear() {
    if (isInsideHost()) {
      await invoke<null>('clear_access_token');
      return;
    }
    memoryToken = null;
  },
};

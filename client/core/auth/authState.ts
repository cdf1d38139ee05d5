import { createStore } from 'zustand/vanilla';
import type { StoreApi } from 'zustand/vanilla';
import { me as fetchMe } from './authService';
import { tokenStore as defaultTokenStore } from './tokenStore';
import type { TokenStore } from './tokenStore';
import type { User } from './user';

export interface AuthState {
  user: User | null;
  /** True once the start-up restore has finished; never turns false again. */
  ready: boolean;
  setUser(user: User | null): void;
  /** Restores the sign-in at start; never fails. Repeated calls share the first run. */
  bootstrap(): Promise<void>;
}

export interface AuthDependencies {
  tokenStore: TokenStore;
  me: () => Promise<User>;
}

export function createAuthStore(
  dependencies: AuthDependencies = { tokenStore: defaultTokenStore, me: fetchMe },
): StoreApi<AuthState> {
  let restoring: Promise<void> | null = null;

  async function restore(set: StoreApi<AuthState>['setState']): Promise<void> {
    try {
      const token = await dependencies.tokenStore.get();
      if (token) set({ user: await dependencies.me() });
    } catch {
      // A token the service refuses, no connection, a time limit or a secret
      // store failure: start as a guest and drop the token.
      set({ user: null });
      await dependencies.tokenStore.clear().catch(() => undefined);
    } finally {
      set({ ready: true });
    }
  }

  return createStore<AuthState>()((set) => ({
    user: null,
    ready: false,
    setUser: (user) => set({ user }),
    bootstrap: () => (restoring ??= restore(set)),
  }));
}

/** The one sign-in state of the client. */
export const authStore = createAuthStore();

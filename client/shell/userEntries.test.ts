import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { createAuthStore } from '../core';
import type { User } from '../core';
import { dropUserEntriesOnUserChange } from './userEntries';

const user = (id: string): User => ({
  id,
  name: id,
  email: `${id}@example.com`,
  role: 'user',
  emailVerifiedAt: null,
  createdAt: null,
});

describe('per-user entries', () => {
  it.each([
    ['sign-out', user('a'), null],
    ['another account', user('a'), user('b')],
    ['a first sign-in', null, user('a')],
  ])('are dropped on %s; other entries stay', (_name, before, after) => {
    const auth = createAuthStore({
      tokenStore: {
        get: async () => null,
        set: async () => undefined,
        clear: async () => undefined,
      },
      me: async () => user('x'),
    });
    auth.getState().setUser(before);
    const client = new QueryClient();
    client.setQueryData(['favorite', 'dune'], true);
    client.setQueryData(['title', 'dune'], { slug: 'dune' });
    const stop = dropUserEntriesOnUserChange(auth, client);

    auth.getState().setUser(before ? { ...before } : null);
    expect(client.getQueryData(['favorite', 'dune'])).toBe(true);

    auth.getState().setUser(after);
    expect(client.getQueryData(['favorite', 'dune'])).toBeUndefined();
    expect(client.getQueryData(['title', 'dune'])).toEqual({ slug: 'dune' });
    stop();
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import { ApiError } from '../../client/core/api/errors';
import { login, logout, me, register } from '../../client/core/auth/authService';
import { createAuthStore } from '../../client/core/auth/authState';
import { tokenStore } from '../../client/core/auth/tokenStore';
import { DEMO_USER, control, uniqueEmail, useService } from './service';

beforeAll(async () => {
  useService();
  await control('reset');
});

describe('sign-up, sign-in, me and sign-out against the service', () => {
  it('registers, reads the user back, signs out and signs in again', async () => {
    const email = uniqueEmail('Contract');
    const password = ' secret pass 123 ';
    const registered = await register(
      '  کاربر آزمون  ',
      `\u200F ${email.toUpperCase()} `,
      password,
      password,
    );
    expect(registered).toMatchObject({ name: 'کاربر آزمون', email: email.toLowerCase() });
    expect(typeof registered.id === 'string' || typeof registered.id === 'number').toBe(true);
    expect(typeof registered.role).toBe('string');
    expect(await tokenStore.get()).toBeTruthy();

    const current = await me();
    expect(current).toEqual(registered);

    await logout();
    expect(await tokenStore.get()).toBeNull();
    // Signed out: the service refuses me without a token.
    await expect(me()).rejects.toMatchObject({ kind: 'unauthorized', status: 401 });

    const again = await login(email, password);
    expect(again.email).toBe(email.toLowerCase());
    await logout();
  });

  it('refuses a wrong password with the service message', async () => {
    const failure = await login(DEMO_USER.email, 'wrong-password').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    const error = failure as ApiError;
    expect(['unauthorized', 'validation']).toContain(error.kind);
    expect(error.message).not.toBe('');
    expect(await tokenStore.get()).toBeNull();
  });

  it('refuses an old token after sign-out, and the start-up restore then ends as a guest', async () => {
    await login(DEMO_USER.email, DEMO_USER.password);
    const stale = await tokenStore.get();
    await logout();
    await tokenStore.set(stale ?? '');
    const store = createAuthStore();
    await store.getState().bootstrap();
    expect(store.getState()).toMatchObject({ ready: true, user: null });
    expect(await tokenStore.get()).toBeNull();
  });

  it('restores a valid sign-in at start', async () => {
    const user = await login(DEMO_USER.email, DEMO_USER.password);
    const store = createAuthStore();
    await store.getState().bootstrap();
    expect(store.getState().user).toEqual(user);
    await logout();
  });
});

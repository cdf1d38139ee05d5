import { apiRequest } from '../api/client';
import { isObject } from '../json';
import { tokenStore } from './tokenStore';
import { mapUser } from './user';
import type { User } from './user';

/** A desktop web view reports no device model, so the generic form is always sent. */
export const DEVICE_NAME = 'Noralux Mobile - device';

export const AUTH_MESSAGES = {
  invalidSignInAnswer: 'پاسخ ورود به حساب معتبر نیست.',
} as const;

// Marks pasted along with an address from right-to-left text: zero-width
// characters, direction marks, embeddings, overrides and isolates.
const INVISIBLE_MARKS = /[\u200B-\u200F\u202A-\u202E\u2060\u2066-\u2069]/g;

export function normalizeLoginEmail(email: string): string {
  return email.replace(INVISIBLE_MARKS, '').trim().toLowerCase();
}

/** Stores the issued token first, then maps the user. */
async function signIn(path: string, body: Record<string, unknown>): Promise<User> {
  const envelope = await apiRequest(path, { method: 'POST', body: JSON.stringify(body) });
  const data = envelope.data;
  // Without a token the sign-in cannot hold; never store a non-text value.
  if (!isObject(data) || typeof data.access_token !== 'string' || data.access_token === '') {
    throw new Error(AUTH_MESSAGES.invalidSignInAnswer);
  }
  await tokenStore.set(data.access_token);
  return mapUser(data.user);
}

export function login(email: string, password: string): Promise<User> {
  return signIn('auth/token', {
    email: normalizeLoginEmail(email),
    password,
    device_name: DEVICE_NAME,
  });
}

export function register(
  name: string,
  email: string,
  password: string,
  passwordConfirmation: string,
): Promise<User> {
  return signIn('auth/register-token', {
    name: name.trim(),
    email: normalizeLoginEmail(email),
    password,
    password_confirmation: passwordConfirmation,
    device_name: DEVICE_NAME,
  });
}

export async function me(): Promise<User> {
  const envelope = await apiRequest('auth/me', { authenticated: true });
  return mapUser(envelope.data);
}

/** Signs out on the service; the stored token is cleared whatever the service answers. */
export async function logout(): Promise<void> {
  try {
    await apiRequest('auth/logout', { method: 'POST', authenticated: true });
  } finally {
    await tokenStore.clear();
  }
}

// The local service the web tests run against (it serves the built client and the API).
import type { APIRequestContext } from '@playwright/test';

export const WEB_BASE_URL = process.env.NORALUX_WEB_BASE_URL ?? 'http://127.0.0.1:8080';
export const API = `${WEB_BASE_URL}/api/v1`;

export const DEMO_USER = { email: 'demo@noralux.local', password: 'noralux-demo' };

export async function signInToken(request: APIRequestContext): Promise<string> {
  const response = await request.post(`${API}/auth/token`, {
    data: { ...DEMO_USER, device_name: 'Noralux Mobile - device' },
  });
  const body = (await response.json()) as { data: { access_token: string } };
  return body.data.access_token;
}

export async function setFavoriteDirectly(
  request: APIRequestContext,
  token: string,
  slug: string,
  on: boolean,
): Promise<void> {
  const headers = { Authorization: `Bearer ${token}`, Accept: 'application/json' };
  const url = `${API}/favorites/${slug}`;
  await (on ? request.post(url, { headers }) : request.delete(url, { headers }));
}

export async function isFavoriteDirectly(
  request: APIRequestContext,
  token: string,
  slug: string,
): Promise<boolean> {
  const response = await request.get(`${API}/favorites/${slug}`, {
    headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
  });
  const body = (await response.json()) as { data: { is_favorite: boolean } };
  return body.data.is_favorite;
}

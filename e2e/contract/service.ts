// Shared set-up of the contract tests: points the client core at the local
// service in test mode and offers the service's control API.
import { setApiBaseUrl } from '../../client/core/api/config';

export const SERVICE_URL = (process.env.NORALUX_SERVICE_URL ?? 'http://127.0.0.1:8080').replace(
  /\/+$/,
  '',
);

export function useService(): void {
  setApiBaseUrl(`${SERVICE_URL}/api/v1`);
}

/** Calls the test-mode control API directly; it is no part of the client. */
export async function control(path: string, body: unknown = {}): Promise<unknown> {
  const response = await fetch(`${SERVICE_URL}/api/v1/test/${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = (await response.json()) as { success?: boolean; data?: unknown };
  if (!response.ok || answer.success !== true) {
    throw new Error(`control ${path} failed: ${response.status} ${JSON.stringify(answer)}`);
  }
  return answer.data;
}

/** An address no earlier run has used. */
export function uniqueEmail(prefix: string): string {
  return `${prefix}.${Date.now().toString(36)}.${Math.random().toString(36).slice(2, 8)}@example.com`;
}

export const DEMO_USER = { email: 'demo@noralux.local', password: 'noralux-demo' };

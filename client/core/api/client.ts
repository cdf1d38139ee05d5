import { tokenStore } from '../auth/tokenStore';
import { getApiBasePath, getApiBaseUrl, getServiceOrigin } from './config';
import { isEnvelope } from './envelope';
import type { ApiEnvelope } from './envelope';
import { API_MESSAGES, ApiError, kindForStatus, subtitleKindForStatus } from './errors';
import { transportFetch } from './transport';
import type { TransportRequestInit } from './transport';

export const DEFAULT_TIMEOUT_MS = 12_000;

export interface ApiRequestOptions {
  method?: string;
  /** Already serialised JSON text. */
  body?: string;
  authenticated?: boolean;
  timeoutMs?: number;
  headers?: HeadersInit;
  /** HTTP cache hint for the transport, such as "no-store". */
  cache?: RequestCache;
}

type HeaderList = [string, string][];

function headerPairs(headers: HeadersInit | undefined): HeaderList {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(headers);
}

/** Sets a header; a later value replaces an earlier one of the same name in place. */
function setHeader(list: HeaderList, name: string, value: string): void {
  const index = list.findIndex(([existing]) => existing.toLowerCase() === name.toLowerCase());
  if (index === -1) list.push([name, value]);
  else list[index] = [name, value];
}

async function buildHeaders(accept: string, options: ApiRequestOptions): Promise<HeaderList> {
  const list: HeaderList = [];
  setHeader(list, 'Accept', accept);
  setHeader(list, 'Accept-Language', 'fa');
  if (options.body) setHeader(list, 'Content-Type', 'application/json');
  if (options.authenticated) {
    // Read afresh on every call, so a sign-in or sign-out applies to the next request.
    const token = await tokenStore.get();
    if (token) setHeader(list, 'Authorization', `Bearer ${token}`);
  }
  for (const [name, value] of headerPairs(options.headers)) setHeader(list, name, value);
  return list;
}

function requestInit(
  options: ApiRequestOptions,
  headers: HeaderList,
  signal: AbortSignal,
): RequestInit {
  const init: RequestInit = { method: options.method ?? 'GET', headers, signal };
  if (options.body) init.body = options.body;
  if (options.cache) init.cache = options.cache;
  return init;
}

/**
 * Runs `attempt` under a timer that covers the whole call. When the timer fires
 * the request is cancelled and the call fails at once, whether or not the
 * transport ever notices the cancellation.
 */
async function withDeadline<T>(
  timeoutMs: number,
  attempt: (signal: AbortSignal) => Promise<T>,
  onTimeout: () => ApiError,
  onOther: () => ApiError,
): Promise<T> {
  const controller = new AbortController();
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
      reject(onTimeout());
    }, timeoutMs);
  });
  try {
    return await Promise.race([attempt(controller.signal), deadline]);
  } catch (failure) {
    if (failure instanceof ApiError) throw failure;
    throw timedOut ? onTimeout() : onOther();
  } finally {
    clearTimeout(timer);
  }
}

const networkError = () => new ApiError(API_MESSAGES.network, 'network');

/** Joins a path (with or without a leading "/", query included) to the API base. */
export function apiUrl(path: string): string {
  return `${getApiBaseUrl()}/${path.startsWith('/') ? path.slice(1) : path}`;
}

/** Calls the service API and yields its validated envelope, or fails with ApiError. */
export async function apiRequest(
  path: string,
  options: ApiRequestOptions = {},
): Promise<ApiEnvelope> {
  return withDeadline(
    options.timeoutMs ?? DEFAULT_TIMEOUT_MS,
    async (signal) => {
      const headers = await buildHeaders('application/json', options);
      const response = await transportFetch(apiUrl(path), requestInit(options, headers, signal));
      const parsed: unknown = JSON.parse(await response.text());
      if (!isEnvelope(parsed)) {
        throw new ApiError(API_MESSAGES.invalidEnvelope, 'unknown', response.status);
      }
      if (!response.ok || parsed.success !== true) {
        const message =
          typeof parsed.message === 'string' && parsed.message !== ''
            ? parsed.message
            : API_MESSAGES.requestFailed;
        const code = typeof parsed.error_code === 'string' ? parsed.error_code : null;
        throw new ApiError(message, kindForStatus(response.status), response.status, code);
      }
      return parsed;
    },
    () => new ApiError(API_MESSAGES.timeout, 'timeout'),
    networkError,
  );
}

/**
 * Resolves a subtitle address against the API. Addresses under the API base
 * path are brought back to the API origin whatever host they named.
 */
function resolveSubtitleUrl(addressOrPath: string): URL {
  let url: URL;
  try {
    url = new URL(addressOrPath, `${getApiBaseUrl()}/`);
  } catch {
    throw networkError();
  }
  if (url.pathname.startsWith(`${getApiBasePath()}/`)) {
    // Rebuilt on the API origin: the host setter alone would keep a foreign port.
    url = new URL(`${url.pathname}${url.search}${url.hash}`, getServiceOrigin());
  }
  if (url.origin !== getServiceOrigin()) {
    throw new ApiError(API_MESSAGES.subtitleAddressInvalid, 'validation');
  }
  return url;
}

/** Fetches a text resource (a subtitle file) from the API origin. */
export async function apiTextRequest(
  addressOrPath: string,
  options: ApiRequestOptions = {},
): Promise<string> {
  return withDeadline(
    options.timeoutMs ?? DEFAULT_TIMEOUT_MS,
    async (signal) => {
      const url = resolveSubtitleUrl(addressOrPath);
      const headers = await buildHeaders('text/vtt, text/plain;q=0.9', options);
      const response = await transportFetch(url.href, requestInit(options, headers, signal));
      if (!response.ok) {
        const status = response.status;
        const message =
          status === 401 || status === 403
            ? API_MESSAGES.subtitleForbidden
            : API_MESSAGES.subtitleFailed;
        throw new ApiError(message, subtitleKindForStatus(status), status);
      }
      return await response.text();
    },
    () => new ApiError(API_MESSAGES.subtitleTimeout, 'timeout'),
    networkError,
  );
}

function addressOf(input: RequestInfo | URL): URL | null {
  const raw = input instanceof Request ? input.url : String(input);
  try {
    return new URL(raw, globalThis.location?.href);
  } catch {
    return null;
  }
}

/**
 * Raw byte source for media: held to the service origin and never following a
 * redirect, so bytes come only from the service. No timer, token or mapping.
 */
export async function playbackFetch(
  input: RequestInfo | URL,
  init: RequestInit = {},
): Promise<Response> {
  const url = addressOf(input);
  if (!url || url.origin !== getServiceOrigin()) {
    throw new ApiError(API_MESSAGES.playbackAddressInvalid, 'validation');
  }
  const options: TransportRequestInit = { ...init, redirect: 'error', maxRedirections: 0 };
  const signal = init.signal ?? (input instanceof Request ? input.signal : undefined);
  if (signal) options.signal = signal;
  const response = await transportFetch(input, options);
  if (response.type === 'opaqueredirect' || (response.status >= 300 && response.status < 400)) {
    // The native transport hands a 3xx back unchanged; refuse it rather than follow it.
    void response.body?.cancel().catch(() => undefined);
    throw new TypeError(`redirect refused for ${url.href}`);
  }
  return response;
}

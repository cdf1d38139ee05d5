import { isInsideHost } from '../host/ipc';

/** Standard request options plus the native transport's redirect limit. */
export interface TransportRequestInit extends RequestInit {
  /** 0: follow no redirect; the 3xx answer comes back unchanged. */
  maxRedirections?: number;
}

type FetchFunction = (input: RequestInfo | URL, init?: TransportRequestInit) => Promise<Response>;

// The native transport is a separate chunk, loaded on the first request made
// inside the host and kept afterwards. A failed load is forgotten so the next
// call tries again.
let nativeFetch: Promise<FetchFunction> | null = null;

function loadNativeFetch(): Promise<FetchFunction> {
  nativeFetch ??= import('../transport/fetch').then(
    (module) => module.fetch as FetchFunction,
    (reason: unknown) => {
      nativeFetch = null;
      throw reason;
    },
  );
  return nativeFetch;
}

/**
 * Sends a request through the host's native HTTP transport inside the desktop
 * host, else through the web view's own fetch. The choice is made per call.
 */
export async function transportFetch(
  input: RequestInfo | URL,
  init: TransportRequestInit = {},
): Promise<Response> {
  if (isInsideHost()) {
    const fetchNative = await loadNativeFetch();
    return fetchNative(input, init);
  }
  const standard: TransportRequestInit = { ...init };
  delete standard.maxRedirections;
  return globalThis.fetch(input, standard);
}

// The host's native HTTP transport behind the shape of the web's fetch. Loaded
// as its own chunk on the first request made inside the desktop host. The host
// performs the request (no cross-origin rules, limited to its allow-list) and
// streams the body back chunk by chunk as raw bytes.
import { invoke } from '../host/ipc';

/** A proxy: a URL, or a URL with credentials and exceptions. */
export type ProxyTarget =
  string | { url: string; basicAuth?: { username: string; password: string }; noProxy?: string };

export interface ProxyConfig {
  all?: ProxyTarget;
  http?: ProxyTarget;
  https?: ProxyTarget;
}

/** Refused by the host; certificate checks are never relaxed. */
export interface DangerousSettings {
  acceptInvalidCerts?: boolean;
  acceptInvalidHostnames?: boolean;
}

/** Options of the native transport on top of the standard request options. */
export interface TransportOptions {
  /** 0: follow no redirect; the 3xx answer comes back unchanged. */
  maxRedirections?: number;
  /** Limit for establishing the connection, in milliseconds. */
  connectTimeout?: number;
  proxy?: ProxyConfig;
  danger?: DangerousSettings;
}

export type TransportRequestInit = RequestInit & TransportOptions;

/** The response head the host answers `fetch_send` with. */
interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export const CANCELLED_MESSAGE = 'Request cancelled';

// Chunks the body stream asks the host for ahead of its reader, so the next
// chunk is already on its way while the reader handles the last one. Reads of
// one body never overlap: the stream waits for each before asking again.
const BODY_READ_AHEAD = new CountQueuingStrategy({ highWaterMark: 2 });

// Statuses whose responses carry no body; their body is never asked for.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function cancelledError(): Error {
  return new Error(CANCELLED_MESSAGE);
}

function headerPairs(init: HeadersInit | undefined): [string, string][] {
  if (!init) return [];
  if (init instanceof Headers) return [...init.entries()];
  if (Array.isArray(init)) return init.map(([name, value]) => [String(name), String(value)]);
  return Object.entries(init).map(([name, value]) => [name, String(value)]);
}

function asBytes(chunk: unknown): Uint8Array {
  if (chunk instanceof Uint8Array) return chunk;
  if (chunk instanceof ArrayBuffer) return new Uint8Array(chunk);
  if (ArrayBuffer.isView(chunk)) {
    return new Uint8Array(chunk.buffer, chunk.byteOffset, chunk.byteLength);
  }
  if (Array.isArray(chunk)) return Uint8Array.from(chunk as number[]);
  throw new Error('unexpected body chunk from the host');
}

/** Releases a host resource; its failure changes nothing for the caller. */
function release(
  command: 'plugin:http|fetch_cancel' | 'plugin:http|fetch_cancel_body',
  rid: number,
) {
  invoke(command, { rid }).catch(() => undefined);
}

function bodyStream(
  bodyId: number,
  signal: AbortSignal | null | undefined,
): ReadableStream<Uint8Array> {
  let finished = false;
  let onAbort: (() => void) | null = null;
  const finish = () => {
    finished = true;
    if (onAbort) signal?.removeEventListener('abort', onAbort);
  };
  return new ReadableStream<Uint8Array>(
    {
      start(controller) {
        if (!signal) return;
        onAbort = () => {
          if (finished) return;
          finish();
          controller.error(cancelledError());
          release('plugin:http|fetch_cancel_body', bodyId);
        };
        signal.addEventListener('abort', onAbort);
      },
      async pull(controller) {
        if (finished) return;
        let chunk: Uint8Array;
        try {
          chunk = asBytes(await invoke<unknown>('plugin:http|fetch_read_body', { rid: bodyId }));
        } catch (reason) {
          if (finished) return;
          finish();
          controller.error(reason);
          release('plugin:http|fetch_cancel_body', bodyId);
          return;
        }
        // An abort or a cancel that came while the host was answering wins.
        if (finished) return;
        if (chunk.length === 0 || chunk[chunk.length - 1] === 1) {
          finish();
          controller.close();
          return;
        }
        controller.enqueue(chunk.subarray(0, chunk.length - 1));
      },
      cancel() {
        if (finished) return;
        finish();
        release('plugin:http|fetch_cancel_body', bodyId);
      },
    },
    BODY_READ_AHEAD,
  );
}

function responseHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A name or value the page's Headers cannot hold is left out.
    }
  }
  return headers;
}

// A Response with the head's URL, kept by its copies as well.
function withUrl(response: Response, url: string): Response {
  const clone = response.clone.bind(response);
  Object.defineProperty(response, 'url', { value: url });
  Object.defineProperty(response, 'clone', { value: () => withUrl(clone(), url) });
  return response;
}

function buildResponse(head: ResponseHead, body: ReadableStream<Uint8Array> | null): Response {
  const init = {
    statusText: head.statusText,
    headers: responseHeaders(head.headers),
  };
  // The page's Response only takes 200-599; an informational status keeps its
  // number through the property.
  const constructible = head.status >= 200 && head.status <= 599;
  const response = new Response(body, { ...init, status: constructible ? head.status : 200 });
  if (!constructible) Object.defineProperty(response, 'status', { value: head.status });
  return withUrl(response, head.url);
}

/**
 * fetch(input, init) through the host. Aborting fails with "Request cancelled"
 * (before the request reaches the host, and while the body streams), or with
 * the host's "Request canceled" when the abort reaches the host while it waits
 * for the response head.
 */
export async function fetch(
  input: RequestInfo | URL,
  init: TransportRequestInit = {},
): Promise<Response> {
  const signal = init.signal ?? (input instanceof Request ? input.signal : null);
  if (signal?.aborted) throw cancelledError();

  const { maxRedirections, connectTimeout, proxy, danger, ...standard } = init;
  // The signal is followed here, not by the built request.
  const requestInit: RequestInit = { ...standard, signal: null };

  const headers = headerPairs(standard.headers);
  const request = new Request(input, requestInit);
  const bytes = new Uint8Array(await request.arrayBuffer());
  const named = new Set(headers.map(([name]) => name.toLowerCase()));
  for (const [name, value] of request.headers) {
    if (!named.has(name.toLowerCase())) headers.push([name, value]);
  }
  if (signal?.aborted) throw cancelledError();

  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers,
      data: bytes.length > 0 ? Array.from(bytes) : null,
      maxRedirections,
      connectTimeout,
      proxy,
      danger,
    },
  });
  if (signal?.aborted) {
    release('plugin:http|fetch_cancel', rid);
    throw cancelledError();
  }
  signal?.addEventListener('abort', () => release('plugin:http|fetch_cancel', rid), {
    once: true,
  });

  const head = await invoke<ResponseHead>('plugin:http|fetch_send', { rid });
  const body = NULL_BODY_STATUSES.has(head.status) ? null : bodyStream(head.rid, signal);
  return buildResponse(head, body);
}

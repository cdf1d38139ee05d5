// A stand-in for the network in unit tests: records every request and replays
// the answers queued for it.
import { vi } from 'vitest';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: [string, string][];
  body: string | null;
  init: RequestInit & { maxRedirections?: number };
}

export type Answer =
  | { status?: number; json: unknown; headers?: Record<string, string> }
  | { status?: number; text: string; headers?: Record<string, string> }
  | { error: Error }
  | { hang: true };

export interface FakeTransport {
  requests: RecordedRequest[];
  /** The request at an index; fails the test when there is none. */
  request(index: number): RecordedRequest;
  /** Queues answers, used in order; the last one repeats. */
  answer(...answers: Answer[]): void;
  /** Answers by address instead of by order. */
  route(answerFor: (url: string) => Answer): void;
  fetch: (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;
}

function pairs(headers: HeadersInit | undefined): [string, string][] {
  if (!headers) return [];
  if (headers instanceof Headers) return [...headers.entries()];
  if (Array.isArray(headers)) return headers.map(([n, v]) => [String(n), String(v)]);
  return Object.entries(headers);
}

export function envelope(data: unknown, extra: Record<string, unknown> = {}): unknown {
  return { success: true, data, meta: {}, errors: null, ...extra };
}

export function createFakeTransport(): FakeTransport {
  const queue: Answer[] = [];
  const requests: RecordedRequest[] = [];
  let router: ((url: string) => Answer) | null = null;
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = input instanceof Request ? input.url : String(input);
    requests.push({
      url,
      method: init.method ?? (input instanceof Request ? input.method : 'GET'),
      headers: pairs(init.headers ?? (input instanceof Request ? input.headers : undefined)),
      body: typeof init.body === 'string' ? init.body : null,
      init,
    });
    const answer = router ? router(url) : queue.length > 1 ? queue.shift() : queue[0];
    if (!answer) throw new Error('no answer queued for ' + url);
    if ('error' in answer) throw answer.error;
    if ('hang' in answer) {
      // Like a real transport: hangs until cancelled.
      return new Promise<Response>((_, reject) => {
        init.signal?.addEventListener('abort', () => reject(new Error('Request cancelled')));
      });
    }
    const body = 'json' in answer ? JSON.stringify(answer.json) : answer.text;
    const status = answer.status ?? 200;
    const nullBody = [101, 103, 204, 205, 304].includes(status);
    return new Response(nullBody ? null : body, { status, headers: answer.headers ?? {} });
  });
  return {
    requests,
    request(index) {
      const found = requests[index];
      if (!found) throw new Error(`no request #${index}; ${requests.length} recorded`);
      return found;
    },
    answer: (...answers) => queue.push(...answers),
    route: (answerFor) => {
      router = answerFor;
    },
    fetch,
  };
}

/** Installs a fake as the web view's own fetch (the outside-host transport). */
export function installFakeFetch(): FakeTransport {
  const fake = createFakeTransport();
  vi.stubGlobal('fetch', fake.fetch);
  return fake;
}

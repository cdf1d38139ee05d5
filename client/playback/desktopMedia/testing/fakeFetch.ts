// An HTTP door over bytes in memory, standing in for the playback fetch: answers
// `Range: bytes=N-` with 206 (or the whole file with 200 when ranges are off), streams
// the body in pieces, and records every request, how many bodies were open at once
// and whether each was stopped. Failures can be planned: refused requests, a body
// that breaks off.

export interface RecordedRequest {
  url: string;
  range: string | null;
  headers: Record<string, string>;
  /** The caller's signal fired or the body was cancelled. */
  stopped: boolean;
  /** Bytes handed out from this body. */
  delivered: number;
}

export interface ServedFileOptions {
  /** Answer 200 with the whole file whatever the range. */
  noRanges?: boolean;
  /** Piece size of the body. */
  chunk?: number;
  /** Sees every piece of a body as it is handed out. */
  onPiece?(piece: Uint8Array): void;
}

export function servedFile(bytes: Uint8Array, options: ServedFileOptions = {}) {
  const chunk = options.chunk ?? 64 * 1024;
  const requests: RecordedRequest[] = [];
  let open = 0;
  let mostOpen = 0;
  let refusals = 0;
  let breakAfter: number | null = null;

  const fetch = async (input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> => {
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    const request: RecordedRequest = {
      url: String(input),
      range: headers.range ?? null,
      headers,
      stopped: false,
      delivered: 0,
    };
    requests.push(request);
    if (refusals > 0) {
      refusals -= 1;
      throw new TypeError('network unreachable');
    }
    const signal = init.signal;
    if (signal?.aborted) throw new Error('Request cancelled');
    const wanted = /^bytes=(\d+)-$/.exec(request.range ?? '');
    const start = options.noRanges || !wanted ? 0 : Number(wanted[1]);
    const partial = !options.noRanges && wanted !== null;
    if (start >= bytes.length && partial) {
      return new Response(null, {
        status: 416,
        headers: { 'content-range': `bytes */${bytes.length}` },
      });
    }
    const breakAt = breakAfter;
    breakAfter = null;
    let at = start;
    let closed = false;
    const close = () => {
      if (closed) return;
      closed = true;
      open -= 1;
    };
    open += 1;
    mostOpen = Math.max(mostOpen, open);
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (signal?.aborted) {
          request.stopped = true;
          close();
          controller.error(new Error('Request cancelled'));
          return;
        }
        if (breakAt !== null && request.delivered >= breakAt) {
          close();
          controller.error(new TypeError('connection reset'));
          return;
        }
        if (at >= bytes.length) {
          close();
          controller.close();
          return;
        }
        const limit = breakAt !== null ? start + breakAt : bytes.length;
        const piece = bytes.slice(at, Math.min(at + chunk, bytes.length, Math.max(limit, at + 1)));
        at += piece.length;
        request.delivered += piece.length;
        options.onPiece?.(piece);
        controller.enqueue(piece);
      },
      cancel() {
        request.stopped = true;
        close();
      },
    });
    signal?.addEventListener('abort', () => {
      request.stopped = true;
      close();
    });
    const length = bytes.length - start;
    return new Response(body, {
      status: partial ? 206 : 200,
      headers: partial
        ? {
            'content-range': `bytes ${start}-${bytes.length - 1}/${bytes.length}`,
            'content-length': String(length),
          }
        : { 'content-length': String(bytes.length) },
    });
  };

  return {
    fetch,
    requests,
    /** Bodies open right now. */
    get open() {
      return open;
    },
    /** The most bodies that were ever open at once. */
    get mostOpen() {
      return mostOpen;
    },
    /** The next `count` requests fail before any answer. */
    refuse(count: number) {
      refusals = count;
    },
    /** The next body breaks off after `count` bytes. */
    breakNextBodyAfter(count: number) {
      breakAfter = count;
    },
  };
}

// Reads the media file over HTTP for the demuxer. The toolkit's URL source does the
// reading: open-ended ranges (`bytes={offset}-`) stopped once the wanted bytes are in,
// a bounded read cache, one request at a time, a body that breaks off resumed from
// where it stopped, and one sequential stream when the server answers 200 instead
// of 206. Every request goes through the playback door, held to the service origin.
import { ALL_FORMATS, Input, UrlSource } from 'mediabunny';
import { playbackFetch } from '../../core';
import { PARALLEL_READS, READ_CACHE_BYTES, RETRY_DELAY_S } from './constants';

export type MediaFetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/** One retry after a failed attempt, then give up (also for a body that breaks off twice). */
export function retryDelay(previousAttempts: number): number | null {
  return previousAttempts < 2 ? RETRY_DELAY_S : null;
}

/**
 * The host's transport builds its responses itself, so they report the type
 * "default" although they carry every header the service sent. Reported as a
 * same-origin answer, a 200 answer's Content-Length gives the file size.
 */
function asSameOrigin(response: Response): Response {
  if (response.type !== 'basic') Object.defineProperty(response, 'type', { value: 'basic' });
  return response;
}

export interface ByteSourceOptions {
  /** Added to every request: the source's bearer entry, or nothing. */
  headers?: Readonly<Record<string, string>>;
  /** A read that failed while no demuxer question waited for it. */
  onBackgroundError(error: unknown): void;
  /** The HTTP door; the playback fetch unless a test stands in. */
  fetch?: MediaFetch;
}

/** An input over the file at `address`; lazy: nothing is read before the first question. */
export function openMediaInput(address: string, options: ByteSourceOptions): Input {
  const send = options.fetch ?? playbackFetch;
  const source = new UrlSource(address, {
    requestInit: { headers: { ...options.headers } },
    fetchFn: (async (input: RequestInfo | URL, init?: RequestInit) =>
      asSameOrigin(await send(input, init))) as typeof fetch,
    maxCacheSize: READ_CACHE_BYTES,
    parallelism: PARALLEL_READS,
    getRetryDelay: retryDelay,
    handleUnhandledError: options.onBackgroundError,
  });
  return new Input({ source, formats: ALL_FORMATS });
}

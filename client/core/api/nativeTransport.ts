// The one place that names the native transport chunk, so it is split out of
// the main bundle and loaded only inside the host.
import type { TransportRequestInit } from './transport';

export type FetchFunction = (
  input: RequestInfo | URL,
  init?: TransportRequestInit,
) => Promise<Response>;

// A lazy glob compiles to the same dynamic import and chunk as import('../transport/fetch').
const chunks = import.meta.glob<{ fetch: FetchFunction }>('../transport/fetch.ts');

export async function loadNativeTransport(): Promise<FetchFunction> {
  const load = chunks['../transport/fetch.ts'];
  if (!load) throw new Error('native HTTP transport is not part of this build');
  const module = await load();
  return module.fetch;
}

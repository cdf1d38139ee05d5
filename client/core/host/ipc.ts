// The host's command channel as the page sees it. The host's bridge script
// defines `window.__NORALUX_IPC__` before any page script runs; its presence is
// the only sign that the client runs inside the desktop host.

/** Extra headers the host may receive with a command. */
export interface InvokeOptions {
  headers?: Record<string, string> | Headers;
}

/** Arguments: a JSON object, or raw bytes sent as the whole body. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView | number[];

/** The page-side command object installed by the host's bridge script. */
export interface NoraluxIpc {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  transformCallback(callback: (value: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __NORALUX_IPC__?: NoraluxIpc;
  }
}

function ipcObject(): NoraluxIpc | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.__NORALUX_IPC__;
}

/** True when the host's command object is present; checked afresh on every call. */
export function isInsideHost(): boolean {
  return ipcObject() !== undefined;
}

function requireIpc(): NoraluxIpc {
  const ipc = ipcObject();
  if (!ipc) throw new Error('command channel unavailable outside the desktop host');
  return ipc;
}

/** Turns whatever the host rejected with into an Error carrying the host's text. */
function hostError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (reason && typeof reason === 'object' && 'message' in reason) {
    const message = (reason as { message: unknown }).message;
    if (typeof message === 'string') return new Error(message);
  }
  try {
    return new Error(JSON.stringify(reason));
  } catch {
    return new Error(String(reason));
  }
}

/**
 * Calls a host command. Resolves with the command's decoded value; rejects with
 * an Error whose message is the host's error text, unchanged.
 */
export async function invoke<T>(
  command: string,
  args?: InvokeArgs,
  options?: InvokeOptions,
): Promise<T> {
  const ipc = requireIpc();
  try {
    return (await ipc.invoke(command, args ?? {}, options)) as T;
  } catch (reason) {
    throw hostError(reason);
  }
}

/** Registers a function under which the host may later deliver values. */
export function transformCallback<T>(callback: (value: T) => void, once = false): number {
  return requireIpc().transformCallback(callback as (value: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  ipcObject()?.unregisterCallback(id);
}

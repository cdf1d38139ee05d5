// The file storage downloads are saved into. Inside the desktop host it is the
// host's download facility (the storage folder, transfers on the host's side,
// progress as events); in a plain browser there is none and preparing fails.
import { invoke, isInsideHost, transformCallback } from '../core';

export const PROGRESS_EVENT = 'noralux://download-progress';
export const END_EVENT = 'noralux://download-end';

export interface TransferStart {
  id: string;
  url: string;
  headers: [string, string][];
  fileName: string;
  /** The validator of a paused transfer's bytes. */
  validator?: string;
}

export interface TransferProgress {
  id: string;
  bytesWritten: number;
  totalBytes: number | null;
}

export interface TransferEnd extends TransferProgress {
  status: 'completed' | 'paused' | 'error';
  path: string;
  validator: string;
  error: string | null;
}

export interface TransferListener {
  progress(report: TransferProgress): void;
  end(report: TransferEnd): void;
}

export interface DownloadStorage {
  /** The storage folder, ready for files; fails where there is no storage. */
  prepare(): Promise<string>;
  /** Starts (or continues) a transfer; answers the file's path. */
  start(request: TransferStart): Promise<string>;
  /**
   * Stops a running transfer; answers how it ended, which is not a pause when the
   * transfer had already completed or failed before the pause reached it.
   */
  pause(id: string): Promise<TransferEnd>;
  /** Stops a running transfer of `id` and deletes the file and its partial. */
  remove(id: string, fileName: string): Promise<void>;
  /** The folder the user picked, or null. */
  chooseFolder(): Promise<string | null>;
  /** A loopback address that plays the completed file. */
  play(fileName: string): Promise<{ id: string; url: string }>;
  listen(listener: TransferListener): void;
}

export const STORAGE_UNAVAILABLE = 'file storage is not available here';

const noStorage: DownloadStorage = {
  prepare: () => Promise.reject(new Error(STORAGE_UNAVAILABLE)),
  start: () => Promise.reject(new Error(STORAGE_UNAVAILABLE)),
  pause: () => Promise.reject(new Error(STORAGE_UNAVAILABLE)),
  remove: () => Promise.resolve(),
  chooseFolder: () => Promise.resolve(null),
  play: () => Promise.reject(new Error(STORAGE_UNAVAILABLE)),
  listen: () => undefined,
};

const numberOr = <T>(value: unknown, fallback: T): number | T =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const textOr = <T>(value: unknown, fallback: T): string | T =>
  typeof value === 'string' ? value : fallback;

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
}

function progressOf(payload: Record<string, unknown>): TransferProgress {
  return {
    id: textOr(payload.id, ''),
    bytesWritten: numberOr(payload.bytesWritten, 0),
    totalBytes: numberOr(payload.totalBytes, null),
  };
}

function endOf(payload: Record<string, unknown>): TransferEnd {
  const status = payload.status;
  return {
    ...progressOf(payload),
    status: status === 'completed' || status === 'paused' ? status : 'error',
    path: textOr(payload.path, ''),
    validator: textOr(payload.validator, ''),
    error: textOr(payload.error, null),
  };
}

/** The event value the host delivers: {event, id, payload}. */
function payloadOf(value: unknown): Record<string, unknown> {
  return record(record(value).payload);
}

export const hostStorage: DownloadStorage = {
  async prepare() {
    const answer = record(await invoke<unknown>('plugin:downloads|folder'));
    return textOr(answer.path, '');
  },
  async start(request) {
    const answer = record(await invoke<unknown>('plugin:downloads|start', { ...request }));
    return textOr(answer.path, '');
  },
  async pause(id) {
    return endOf(record(await invoke<unknown>('plugin:downloads|pause', { id })));
  },
  async remove(id, fileName) {
    await invoke<null>('plugin:downloads|remove', { id, fileName });
  },
  async chooseFolder() {
    const answer = await invoke<unknown>('plugin:downloads|choose_folder');
    return textOr(record(answer).path, null);
  },
  async play(fileName) {
    const answer = record(await invoke<unknown>('plugin:downloads|play', { fileName }));
    const id = textOr(answer.id, null);
    const url = textOr(answer.url, null);
    if (id === null || url === null) throw new Error('the host answered without an address');
    return { id, url };
  },
  listen(listener) {
    const onProgress = transformCallback<unknown>((value) =>
      listener.progress(progressOf(payloadOf(value))),
    );
    const onEnd = transformCallback<unknown>((value) => listener.end(endOf(payloadOf(value))));
    void invoke('plugin:event|listen', { event: PROGRESS_EVENT, handler: onProgress }).catch(
      () => undefined,
    );
    void invoke('plugin:event|listen', { event: END_EVENT, handler: onEnd }).catch(() => undefined);
  },
};

/** The storage of this environment. */
export function defaultDownloadStorage(): DownloadStorage {
  return isInsideHost() ? hostStorage : noStorage;
}

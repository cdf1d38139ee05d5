// The part of the web view's Media Source Extensions the adapter uses, as small
// interfaces so the pump can also run against a stand-in where there is no media
// element (unit tests in Node).
import { FAILURES } from './constants';

export interface BufferedRanges {
  readonly length: number;
  start(index: number): number;
  end(index: number): number;
}

type BufferEvent = 'updateend' | 'error' | 'abort';

export interface MediaBuffer {
  readonly updating: boolean;
  readonly buffered: BufferedRanges;
  appendBuffer(data: ArrayBuffer): void;
  remove(start: number, end: number): void;
  abort(): void;
  addEventListener(type: BufferEvent, listener: () => void): void;
  removeEventListener(type: BufferEvent, listener: () => void): void;
}

export interface MediaSourceHandle {
  readonly readyState: 'closed' | 'open' | 'ended';
  duration: number;
  readonly sourceBuffers: ArrayLike<MediaBuffer>;
  addSourceBuffer(type: string): MediaBuffer;
  endOfStream(): void;
  addEventListener(type: 'sourceopen', listener: () => void): void;
  removeEventListener(type: 'sourceopen', listener: () => void): void;
}

export interface MediaPlatform {
  isTypeSupported(type: string): boolean;
  createMediaSource(): MediaSourceHandle;
  createObjectUrl(source: MediaSourceHandle): string;
  revokeObjectUrl(url: string): void;
}

/** The web view's own media source facility. */
export const webMediaPlatform: MediaPlatform = {
  isTypeSupported: (type) => MediaSource.isTypeSupported(type),
  createMediaSource: () => new MediaSource(),
  createObjectUrl: (source) => URL.createObjectURL(source as MediaSource),
  revokeObjectUrl: (url) => URL.revokeObjectURL(url),
};

/**
 * Runs one remove or append on the buffer and waits for it to finish. Skipped when
 * `disposed()` holds; an error or abort of the buffer fails with the buffer text.
 */
export function bufferOperation(
  buffer: MediaBuffer,
  start: (buffer: MediaBuffer) => void,
  disposed: () => boolean,
): Promise<void> {
  if (disposed()) return Promise.resolve();
  return new Promise<void>((resolve, reject) => {
    const done = () => {
      unsubscribe();
      resolve();
    };
    const failed = () => {
      unsubscribe();
      reject(new Error(FAILURES.bufferFailed));
    };
    const unsubscribe = () => {
      buffer.removeEventListener('updateend', done);
      buffer.removeEventListener('error', failed);
      buffer.removeEventListener('abort', failed);
    };
    buffer.addEventListener('updateend', done);
    buffer.addEventListener('error', failed);
    buffer.addEventListener('abort', failed);
    try {
      start(buffer);
    } catch (error) {
      unsubscribe();
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });
}

/** The buffered ranges as plain pairs. */
export function rangesOf(buffered: BufferedRanges): [number, number][] {
  const ranges: [number, number][] = [];
  for (let index = 0; index < buffered.length; index += 1) {
    ranges.push([buffered.start(index), buffered.end(index)]);
  }
  return ranges;
}

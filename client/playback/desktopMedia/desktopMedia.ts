// The desktop media adapter: hands the video view a file it can play. A Matroska
// file is read over ranged requests, cut into segments, wrapped as fragmented MP4
// and appended to a media source the view plays from; any other container goes back
// to the view unchanged.
import type { Input } from 'mediabunny';
import { openMediaInput } from './byteSource';
import type { MediaFetch } from './byteSource';
import { PUMP_INTERVAL_MS } from './constants';
import { webMediaPlatform } from './mediaSource';
import type { MediaPlatform, MediaSourceHandle } from './mediaSource';
import { describeMatroska, isMatroska } from './probe';
import { Pump } from './pump';
import { SegmentMaker } from './segments';

/** What the adapter runs on; the web view's own facilities unless a test stands in. */
export interface AdapterEnvironment {
  platform: MediaPlatform;
  fetch?: MediaFetch;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

const webEnvironment: AdapterEnvironment = {
  platform: webMediaPlatform,
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

/**
 * Starts the adapter for the file at `address` and returns its dispose operation at
 * once; the work goes on in the background. `onSource` receives the address the
 * view is to load, `onError` any failure. Neither is called after dispose.
 */
export function createDesktopMedia(
  address: string,
  position: () => number,
  onSource: (address: string) => void,
  onError: () => void,
  headers?: Readonly<Record<string, string>>,
  environment: AdapterEnvironment = webEnvironment,
): () => void {
  const { platform } = environment;
  let disposed = false;
  let timer: unknown = null;
  let mediaSource: MediaSourceHandle | null = null;
  let objectAddress: string | null = null;
  const isDisposed = () => disposed;

  const fail = () => {
    if (!disposed) onError();
  };

  const input: Input = openMediaInput(address, {
    ...(headers ? { headers } : {}),
    ...(environment.fetch ? { fetch: environment.fetch } : {}),
    onBackgroundError: fail,
  });

  const waitForOpen = (source: MediaSourceHandle) =>
    new Promise<void>((resolve) => {
      const opened = () => {
        source.removeEventListener('sourceopen', opened);
        resolve();
      };
      source.addEventListener('sourceopen', opened);
    });

  const schedule = (pump: Pump) => {
    if (disposed) return;
    timer = environment.setTimer(() => {
      timer = null;
      pump.pass().then(() => schedule(pump), fail);
    }, PUMP_INTERVAL_MS);
  };

  const start = async () => {
    if (!(await isMatroska(input))) {
      if (!disposed) onSource(address);
      input.dispose();
      return;
    }
    const media = await describeMatroska(input, (type) => platform.isTypeSupported(type));
    if (disposed) return;
    const source = platform.createMediaSource();
    mediaSource = source;
    objectAddress = platform.createObjectUrl(source);
    const opened = waitForOpen(source);
    onSource(objectAddress);
    await opened;
    if (disposed) return;
    source.duration = media.duration;
    const buffer = source.addSourceBuffer(media.mimeType);
    const segments = new SegmentMaker(media);
    const pump = new Pump({
      mediaSource: source,
      buffer,
      duration: media.duration,
      position,
      makeSegment: (from, stopped) => segments.make(from, stopped),
      disposed: isDisposed,
    });
    await pump.pass();
    schedule(pump);
  };

  start().catch(fail);

  return () => {
    if (disposed) return;
    disposed = true;
    if (timer !== null) environment.clearTimer(timer);
    timer = null;
    input.dispose();
    if (mediaSource?.readyState === 'open') {
      for (const buffer of Array.from(mediaSource.sourceBuffers)) {
        if (buffer.updating) buffer.abort();
      }
    }
    if (objectAddress !== null) platform.revokeObjectUrl(objectAddress);
  };
}

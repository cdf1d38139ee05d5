// Puts a live HLS address into the video element: the element itself where it plays
// HLS, else the HLS library on Media Source Extensions. The library is its own chunk,
// loaded here only, the first time a view without HLS of its own plays a stream.
// Its requests are the page's own (no token, no native transport). The light build
// suffices: live streams here carry no subtitles, alternate audio or DRM.
import type Hls from 'hls.js';
import type { SourceAttachment } from '../videoPlayer';
import { LIVE_HLS_CONFIG, StreamRecovery } from './hlsPolicy';
import type { RecoveryStep } from './hlsPolicy';

const HLS_TYPE = 'application/vnd.apple.mpegurl';

export function playsHlsItself(element: HTMLVideoElement): boolean {
  return element.canPlayType(HLS_TYPE) !== '';
}

export const attachLiveStream: SourceAttachment = (element, uri, fail) => {
  if (playsHlsItself(element)) {
    element.src = uri;
    return () => undefined;
  }
  let detached = false;
  let hls: Hls | null = null;
  let pending: ReturnType<typeof setTimeout> | null = null;
  const giveUp = () => {
    if (detached) return;
    hls?.destroy();
    hls = null;
    fail();
  };
  const later = (delayMs: number, action: () => void) => {
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      if (!detached) action();
    }, delayMs);
  };

  import('hls.js/light').then(
    ({ default: HlsLibrary }) => {
      if (detached) return;
      if (!HlsLibrary.isSupported()) {
        giveUp();
        return;
      }
      const instance = new HlsLibrary(LIVE_HLS_CONFIG);
      hls = instance;
      const recovery = new StreamRecovery();
      const run = (step: RecoveryStep) => {
        switch (step.kind) {
          case 'none':
            return;
          case 'reload-playlist':
            later(step.delayMs, () => instance.loadSource(uri));
            return;
          case 'restart-loading':
            later(step.delayMs, () => instance.startLoad());
            return;
          case 'recover-media':
            instance.recoverMediaError();
            return;
          case 'give-up':
            giveUp();
            return;
        }
      };
      instance.on(HlsLibrary.Events.ERROR, (_event, data) => run(recovery.next(data)));
      instance.on(HlsLibrary.Events.FRAG_BUFFERED, () => recovery.played());
      instance.on(HlsLibrary.Events.MANIFEST_PARSED, () => {
        // The play request made before the library attached was cut short by its load.
        element.play().catch(() => undefined);
      });
      instance.attachMedia(element);
      instance.loadSource(uri);
    },
    () => giveUp(),
  );

  return () => {
    detached = true;
    if (pending !== null) clearTimeout(pending);
    pending = null;
    hls?.destroy();
    hls = null;
  };
};

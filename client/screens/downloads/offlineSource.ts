// The address the video view plays a completed download from: the host's media
// relay serves the file on loopback. A Matroska file goes through the desktop
// media adapter, which reads the same relay address with the page's own fetch
// (the relay answers the host's origin).
import { invoke } from '../../core';
import { hostStorage } from '../../downloads/storage';

export interface OfflineSource {
  /** What the video view loads. */
  address: string;
  dispose(): void;
}

export function isMatroskaName(fileName: string): boolean {
  return /\.mkv$/i.test(fileName);
}

export async function openOfflineSource(
  fileName: string,
  position: () => number,
  onError: () => void,
): Promise<OfflineSource> {
  const relay = await hostStorage.play(fileName);
  const release = () => {
    void invoke('plugin:media|release_source', { id: relay.id }).catch(() => undefined);
  };
  if (!isMatroskaName(fileName)) return { address: relay.url, dispose: release };

  const [{ createDesktopMedia }, { webMediaPlatform }] = await Promise.all([
    import('../../playback/desktopMedia'),
    import('../../playback/desktopMedia/mediaSource'),
  ]);
  return new Promise((resolve) => {
    let stop: () => void = () => undefined;
    stop = createDesktopMedia(
      relay.url,
      position,
      (address) =>
        resolve({
          address,
          dispose: () => {
            stop();
            release();
          },
        }),
      onError,
      undefined,
      {
        platform: webMediaPlatform,
        fetch: (input, init) => fetch(input, init),
        setTimer: (run, ms) => setTimeout(run, ms),
        clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
      },
    );
  });
}

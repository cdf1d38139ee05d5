// Plays a completed download with the video view's own controls, under a back
// button that hides 3.5 s after the screen opens or after the last touch.
import { useEffect, useRef, useState } from 'react';
import { hydrateDownloads, useDownloads } from '../../downloads/manager';
import { useNavigation } from '../../shell/navigation';
import { useRouteParam } from '../../shell/routeContext';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { ArrowRightIcon } from './icons';
import { openOfflineSource } from './offlineSource';
import styles from './OfflinePlayerScreen.module.css';

export const OFFLINE_TEXTS = {
  preparing: 'در حال آمادهسازی پخش آفلاین…',
  missing: 'فایل دانلودشده پیدا نشد یا هنوز آماده نیست.',
  back: 'بازگشت به دانلودها',
} as const;

export const HEADER_HIDE_MS = 3500;

export function OfflinePlayerScreen() {
  const id = useRouteParam('id');
  const { back } = useNavigation();
  const entries = useDownloads();
  const [hydrated, setHydrated] = useState(false);
  const [address, setAddress] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const [headerShown, setHeaderShown] = useState(true);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const video = useRef<HTMLVideoElement>(null);

  const entry = entries.find((candidate) => candidate.id === id);
  const playable = entry?.status === 'completed' ? entry : null;

  useEffect(() => {
    let live = true;
    void hydrateDownloads().finally(() => {
      if (live) setHydrated(true);
    });
    return () => {
      live = false;
    };
  }, []);

  const showHeader = () => {
    setHeaderShown(true);
    if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    hideTimer.current = setTimeout(() => setHeaderShown(false), HEADER_HIDE_MS);
  };

  useEffect(() => {
    hideTimer.current = setTimeout(() => setHeaderShown(false), HEADER_HIDE_MS);
    return () => {
      if (hideTimer.current !== null) clearTimeout(hideTimer.current);
    };
  }, []);

  const fileName = playable?.fileName ?? null;
  useEffect(() => {
    if (fileName === null) return undefined;
    let live = true;
    let dispose: (() => void) | null = null;
    openOfflineSource(
      fileName,
      () => video.current?.currentTime ?? 0,
      () => live && setFailed(true),
    ).then(
      (source) => {
        if (!live) return source.dispose();
        dispose = source.dispose;
        setAddress(source.address);
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
      dispose?.();
    };
  }, [fileName]);

  if (!hydrated) return <LoadingState label={OFFLINE_TEXTS.preparing} />;
  if (!playable || failed) return <ErrorState message={OFFLINE_TEXTS.missing} />;
  return (
    <div className={styles.player} onPointerDown={showHeader}>
      {address ? (
        <video
          ref={video}
          className={styles.video}
          src={address}
          controls
          autoPlay
          playsInline
          data-offline-id={playable.id}
        />
      ) : (
        <LoadingState label={OFFLINE_TEXTS.preparing} />
      )}
      <div className={headerShown ? styles.header : styles.headerHidden}>
        <button
          type="button"
          className={styles.back}
          aria-label={OFFLINE_TEXTS.back}
          onClick={back}
        >
          <ArrowRightIcon size={24} color={colors.text} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}

import { useState } from 'react';
import { useLocation } from 'react-router';
import { useAppUpdate } from './AppUpdateProvider';
import { openAppDownload } from './runtime';
import { MANUAL_STATUS_TEXT } from './updateState';
import { isPlaybackPath } from './version';
import styles from './AppUpdateNotice.module.css';

export const NOTICE_TEXT = {
  check: 'بررسی بهروزرسانی',
  checking: 'در حال بررسی…',
  download: 'دانلود نسخهٔ جدید',
  opening: 'در حال بازکردن…',
  later: 'بعداً',
  openFailed: 'صفحهٔ دانلود باز نشد؛ دوباره تلاش کنید.',
  afterDownload: 'پس از دانلود، برنامه را ببندید و نسخهٔ جدید را نصب کنید.',
} as const;

/** The strip above the whole stack inside the desktop host; never over playback. */
export function AppUpdateNotice() {
  const { pathname } = useLocation();
  const { runtime, prompt, manualStatus, checkNow, dismiss } = useAppUpdate();
  const [opening, setOpening] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);

  if (!runtime || (runtime.platform !== 'macos' && runtime.platform !== 'windows')) return null;
  if (isPlaybackPath(pathname)) return null;

  const checking = manualStatus === 'checking';
  const download = async (url: string) => {
    setOpening(true);
    setOpenFailed(false);
    try {
      await openAppDownload(url);
    } catch {
      setOpenFailed(true);
    } finally {
      setOpening(false);
    }
  };

  return (
    <div className={styles.strip}>
      <div className={styles.row}>
        <span className={styles.caption}>نورالوکس {runtime.version}</span>
        <button
          type="button"
          className={styles.link}
          disabled={checking}
          onClick={() => {
            setOpenFailed(false);
            checkNow();
          }}
        >
          {checking ? NOTICE_TEXT.checking : NOTICE_TEXT.check}
        </button>
      </div>
      {prompt ? (
        <div className={styles.prompt} aria-live="polite">
          <p className={styles.title}>نسخهٔ جدید {prompt.version} آماده است</p>
          {prompt.notes ? (
            <p className={styles.notes} dir="auto">
              {prompt.notes}
            </p>
          ) : null}
          <div className={styles.buttons}>
            <button
              type="button"
              className={styles.download}
              disabled={opening}
              onClick={() => void download(prompt.downloadUrl)}
            >
              {opening ? NOTICE_TEXT.opening : NOTICE_TEXT.download}
            </button>
            <button type="button" className={styles.link} onClick={dismiss}>
              {NOTICE_TEXT.later}
            </button>
          </div>
          {openFailed ? <p className={styles.error}>{NOTICE_TEXT.openFailed}</p> : null}
          <p className={styles.caption}>{NOTICE_TEXT.afterDownload}</p>
        </div>
      ) : manualStatus !== 'idle' && manualStatus !== 'checking' ? (
        <p className={manualStatus === 'failed' ? styles.error : styles.caption} aria-live="polite">
          {MANUAL_STATUS_TEXT[manualStatus]}
        </p>
      ) : null}
    </div>
  );
}

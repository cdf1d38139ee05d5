// The downloads tab: the manager's entries, newest first, each as a card with
// its status, progress and actions; an empty state when there are none.
import { useEffect, useState } from 'react';
import {
  chooseDownloadDirectory,
  hydrateDownloads,
  pauseDownload,
  removeDownload,
  resumeDownload,
  useDownloads,
} from '../../downloads/manager';
import { downloadMetaLine, downloadStatusLine, progressShare } from '../../downloads/records';
import type { DownloadEntry } from '../../downloads/records';
import { routePath } from '../../shell/routes';
import { useNavigation } from '../../shell/navigation';
import { showAlert } from '../../ui/dialog/AlertDialog';
import { Screen } from '../../ui/Screen';
import { colors } from '../../ui/theme';
import { DownloadIcon, FolderOpenIcon, PauseIcon, PlayIcon, TrashIcon } from './icons';
import styles from './DownloadsScreen.module.css';

export const DOWNLOADS_TEXTS = {
  folder: 'تغییر پوشه ذخیره دانلودها',
  kicker: 'تماشا بدون اینترنت',
  heading: 'دانلودهای من',
  emptyTitle: 'هنوز چیزی دانلود نکردهاید',
  emptyHint:
    'فیلم یا قسمت سریال را از صفحهٔ جزئیات دانلود کنید و بعداً بدون اینترنت همینجا تماشا کنید.',
  deleteTitle: 'حذف دانلود',
  deleteMessage: 'فایل ذخیرهشده هم حذف شود؟',
  cancel: 'انصراف',
  delete: 'حذف',
  manageTitle: 'مدیریت دانلود',
  manageFallback: 'دوباره تلاش کنید.',
  wait: 'لطفاً صبر کنید…',
} as const;

function statusClass(entry: DownloadEntry): string {
  if (entry.status === 'error') return styles.statusError ?? '';
  if (entry.status === 'completed') return styles.statusDone ?? '';
  return styles.status ?? '';
}

function confirmRemoval(entry: DownloadEntry) {
  showAlert(DOWNLOADS_TEXTS.deleteTitle, DOWNLOADS_TEXTS.deleteMessage, [
    { text: DOWNLOADS_TEXTS.cancel, style: 'cancel' },
    {
      text: DOWNLOADS_TEXTS.delete,
      style: 'destructive',
      onPress: () => {
        removeDownload(entry.id).catch((reason: unknown) =>
          showAlert(
            DOWNLOADS_TEXTS.manageTitle,
            (reason instanceof Error && reason.message) || DOWNLOADS_TEXTS.manageFallback,
          ),
        );
      },
    },
  ]);
}

export function DownloadCard({ entry }: { entry: DownloadEntry }) {
  const { push } = useNavigation();
  const [busy, setBusy] = useState(false);
  const running = entry.status === 'downloading';
  const showsTrack = running || entry.status === 'paused';

  const toggle = async () => {
    setBusy(true);
    try {
      await (running ? pauseDownload(entry.id) : resumeDownload(entry.id));
    } catch (reason) {
      showAlert(
        DOWNLOADS_TEXTS.manageTitle,
        (reason instanceof Error && reason.message) || DOWNLOADS_TEXTS.manageFallback,
      );
    } finally {
      setBusy(false);
    }
  };

  return (
    <article className={styles.card} data-download-id={entry.id} data-status={entry.status}>
      <div className={styles.body}>
        {entry.posterUrl ? (
          <img className={styles.poster} src={entry.posterUrl} alt="" />
        ) : (
          <div className={styles.posterBox}>
            <DownloadIcon size={26} color={colors.brandLight} aria-hidden="true" />
          </div>
        )}
        <div className={styles.texts}>
          <h3 className={styles.title} dir="auto">
            {entry.title}
          </h3>
          <p className={styles.meta} dir="rtl">
            {downloadMetaLine(entry)}
          </p>
          <p className={statusClass(entry)} dir="rtl" data-role="status">
            {downloadStatusLine(entry)}
          </p>
        </div>
      </div>
      {showsTrack ? (
        <div className={styles.track}>
          <div className={styles.fill} style={{ width: `${progressShare(entry) * 100}%` }} />
        </div>
      ) : null}
      <div className={styles.actions}>
        <button
          type="button"
          className={styles.delete}
          aria-label={`حذف دانلود ${entry.title}`}
          onClick={() => confirmRemoval(entry)}
        >
          <TrashIcon size={19} color={colors.danger} aria-hidden="true" />
        </button>
        {entry.status === 'completed' ? (
          <button
            type="button"
            className={styles.main}
            aria-label={`پخش آفلاین ${entry.title}`}
            onClick={() => push(routePath('/downloads/[id]', { id: entry.id }))}
          >
            <PlayIcon size={18} weight="fill" aria-hidden="true" />
            <span>پخش آفلاین</span>
          </button>
        ) : (
          <button
            type="button"
            className={styles.main}
            aria-label={running ? 'توقف دانلود' : 'ادامه دانلود'}
            disabled={busy}
            onClick={() => void toggle()}
          >
            {busy ? null : running ? (
              <PauseIcon size={18} weight="fill" aria-hidden="true" />
            ) : (
              <PlayIcon size={18} weight="fill" aria-hidden="true" />
            )}
            <span>{busy ? DOWNLOADS_TEXTS.wait : running ? 'توقف' : 'ادامه دانلود'}</span>
          </button>
        )}
      </div>
    </article>
  );
}

export function DownloadsScreen() {
  const entries = useDownloads();
  useEffect(() => {
    void hydrateDownloads();
  }, []);
  return (
    <Screen>
      <div className={styles.scroller}>
        <header className={styles.header}>
          <button
            type="button"
            className={styles.folder}
            aria-label={DOWNLOADS_TEXTS.folder}
            onClick={() => void chooseDownloadDirectory().catch(() => undefined)}
          >
            <FolderOpenIcon size={23} color={colors.brandLight} aria-hidden="true" />
          </button>
          <div className={styles.headerText}>
            <p className={styles.kicker}>{DOWNLOADS_TEXTS.kicker}</p>
            <h1 className={styles.heading}>{DOWNLOADS_TEXTS.heading}</h1>
          </div>
        </header>
        {entries.length === 0 ? (
          <div className={styles.empty}>
            <DownloadIcon size={64} color={colors.brandLight} aria-hidden="true" />
            <h2 className={styles.emptyTitle} dir="rtl">
              {DOWNLOADS_TEXTS.emptyTitle}
            </h2>
            <p className={styles.emptyHint} dir="rtl">
              {DOWNLOADS_TEXTS.emptyHint}
            </p>
          </div>
        ) : (
          <div className={styles.list}>
            {entries.map((entry) => (
              <DownloadCard key={entry.id} entry={entry} />
            ))}
          </div>
        )}
      </div>
    </Screen>
  );
}

// The download button beside "تماشا" (film) or beside an episode (compact), and
// the sheet of download choices it opens.
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { enqueueDownload } from '../../../downloads/manager';
import { formatFileSize, getDownloadChoices } from '../../../downloads/records';
import type { Title } from '../../../core';
import type { PlaybackChoice } from '../../../playback/choices';
import { useNavigation } from '../../../shell/navigation';
import { showAlert } from '../../../ui/dialog/AlertDialog';
import { colors } from '../../../ui/theme';
import { DownloadIcon, XIcon } from '../../downloads/icons';
import styles from './DownloadSheet.module.css';

export const SHEET_TEXTS = {
  heading: 'انتخاب کیفیت دانلود',
  close: 'بستن انتخاب کیفیت دانلود',
  hint: 'در اندروید، پوشهٔ Download یا زیرپوشهٔ دلخواه خود را انتخاب کنید.',
  failedTitle: 'دانلود شروع نشد',
  failedFallback: 'لطفاً دوباره تلاش کنید.',
} as const;

export function downloadButtonLabel(episode: number | null): string {
  return episode === null ? 'دانلود فیلم' : `دانلود قسمت ${episode}`;
}

export function sheetSubtitle(title: Title, season: number | null, episode: number | null): string {
  const name = title.persianTitle || title.title;
  return season !== null && episode !== null ? `${name} · فصل ${season}، قسمت ${episode}` : name;
}

export function choiceAccessibleName(choice: PlaybackChoice): string {
  return `دانلود ${choice.label}، ${formatFileSize(choice.file.sizeBytes)}`;
}

interface ButtonProps {
  title: Title;
  season?: number | null;
  episode?: number | null;
  compact?: boolean;
}

export function DownloadButton({
  title,
  season = null,
  episode = null,
  compact = false,
}: ButtonProps) {
  const [open, setOpen] = useState(false);
  const choices = getDownloadChoices(title, season, episode);
  if (choices.length === 0) return null;
  return (
    <>
      <button
        type="button"
        className={compact ? styles.compact : styles.full}
        aria-label={downloadButtonLabel(episode)}
        onClick={() => setOpen(true)}
      >
        <DownloadIcon size={compact ? 19 : 23} color={colors.brandLight} aria-hidden="true" />
        {compact ? null : <span>دانلود</span>}
      </button>
      {open ? (
        <DownloadSheet
          title={title}
          season={season}
          episode={episode}
          choices={choices}
          onClose={() => setOpen(false)}
        />
      ) : null}
    </>
  );
}

interface SheetProps {
  title: Title;
  season: number | null;
  episode: number | null;
  choices: PlaybackChoice[];
  onClose(): void;
}

export function DownloadSheet({ title, season, episode, choices, onClose }: SheetProps) {
  const { push } = useNavigation();
  const [starting, setStarting] = useState<string | null>(null);
  const busy = useRef(false);
  const sheet = useRef<HTMLDivElement>(null);

  useEffect(() => {
    sheet.current?.querySelector<HTMLButtonElement>('button')?.focus();
  }, []);

  const start = async (choice: PlaybackChoice) => {
    if (busy.current) return;
    busy.current = true;
    setStarting(choice.file.id);
    try {
      await enqueueDownload({ title, choice, season, episode });
      onClose();
      push('/downloads');
    } catch (reason) {
      const message = reason instanceof Error ? reason.message : '';
      showAlert(SHEET_TEXTS.failedTitle, message || SHEET_TEXTS.failedFallback);
    } finally {
      busy.current = false;
      setStarting(null);
    }
  };

  // Over the whole window, outside the screen's own (moving) layer.
  return createPortal(
    <div
      className={styles.backdrop}
      onClick={onClose}
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !document.querySelector('[role="alertdialog"]')) {
          event.stopPropagation();
          onClose();
        }
      }}
    >
      <div
        ref={sheet}
        className={styles.sheet}
        role="dialog"
        aria-modal="true"
        aria-label={SHEET_TEXTS.heading}
        onClick={(event) => event.stopPropagation()}
      >
        <div className={styles.header}>
          <button
            type="button"
            className={styles.close}
            aria-label={SHEET_TEXTS.close}
            onClick={onClose}
          >
            <XIcon size={21} color={colors.text} aria-hidden="true" />
          </button>
          <div className={styles.headerText}>
            <h2 className={styles.heading}>{SHEET_TEXTS.heading}</h2>
            <p className={styles.subtitle} dir="rtl">
              {sheetSubtitle(title, season, episode)}
            </p>
          </div>
        </div>
        <div className={styles.choices}>
          {choices.map((choice) => (
            <button
              key={choice.file.id}
              type="button"
              className={styles.choice}
              aria-label={choiceAccessibleName(choice)}
              disabled={starting !== null}
              onClick={() => void start(choice)}
            >
              {starting === choice.file.id ? (
                <span className={styles.spinner} aria-hidden="true" />
              ) : (
                <DownloadIcon size={24} color={colors.brandLight} aria-hidden="true" />
              )}
              <span className={styles.choiceText}>
                <span className={styles.choiceLabel} dir="rtl">
                  {choice.label}
                </span>
                <span className={styles.choiceSize}>{formatFileSize(choice.file.sizeBytes)}</span>
              </span>
            </button>
          ))}
        </div>
        <p className={styles.hint} dir="rtl">
          {SHEET_TEXTS.hint}
        </p>
      </div>
    </div>,
    document.body,
  );
}

import { WifiSlashIcon } from './icons';
import { colors } from './theme';
import styles from './states.module.css';

export const DEFAULT_LOADING_LABEL = 'در حال بارگذاری…';
export const ERROR_TITLE = 'ارتباط برقرار نشد';
export const DEFAULT_ERROR_MESSAGE = 'دریافت اطلاعات ممکن نشد.';
export const RETRY_LABEL = 'تلاش دوباره';
export const DEFAULT_EMPTY_MESSAGE = 'موردی پیدا نشد.';
export const EMPTY_HINT = 'فیلترها یا عبارت جستوجو را تغییر دهید.';

/** A spinner above its label, announced as a progress bar. */
export function LoadingState({ label = DEFAULT_LOADING_LABEL }: { label?: string }) {
  return (
    <div className={styles.block} role="progressbar" aria-label={label}>
      <div className={styles.spinner} aria-hidden="true" />
      <p className={styles.message} dir="auto">
        {label}
      </p>
    </div>
  );
}

export interface ErrorStateProps {
  message?: string | null;
  onRetry?: () => void;
}

/** A failed load: the message as given, and a retry button only when there is a retry. */
export function ErrorState({ message, onRetry }: ErrorStateProps) {
  return (
    <div className={styles.block} role="alert">
      <WifiSlashIcon size={38} color={colors.muted} weight="regular" aria-hidden="true" />
      <h2 className={styles.title} dir="auto">
        {ERROR_TITLE}
      </h2>
      <p className={styles.message} dir="auto">
        {message || DEFAULT_ERROR_MESSAGE}
      </p>
      {onRetry ? (
        <button type="button" className={styles.retry} onClick={onRetry}>
          {RETRY_LABEL}
        </button>
      ) : null}
    </div>
  );
}

/** Nothing to show: the message as the title and always the fixed hint below it. */
export function EmptyState({ message = DEFAULT_EMPTY_MESSAGE }: { message?: string }) {
  return (
    <div className={styles.block}>
      <h2 className={styles.title} dir="auto">
        {message}
      </h2>
      <p className={styles.message} dir="auto">
        {EMPTY_HINT}
      </p>
    </div>
  );
}

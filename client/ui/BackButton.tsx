import type { CSSProperties } from 'react';
import { ArrowRightIcon } from './icons';
import styles from './BackButton.module.css';

export const BACK_LABEL = 'بازگشت';

/** The round back control screens draw themselves; its arrow points right (reading order). */
export function BackButton({ onPress, style }: { onPress: () => void; style?: CSSProperties }) {
  return (
    <button
      type="button"
      className={styles.button}
      style={style}
      aria-label={BACK_LABEL}
      onClick={onPress}
    >
      <ArrowRightIcon size={24} weight="regular" aria-hidden="true" />
    </button>
  );
}

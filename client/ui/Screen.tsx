import type { ReactNode } from 'react';
import { useSafeAreaInsets } from './safeArea';
import styles from './Screen.module.css';

/** The frame of a full screen: fills its area and keeps clear of the top inset only. */
export function Screen({ children }: { children: ReactNode }) {
  const insets = useSafeAreaInsets();
  return (
    <div className={styles.screen} style={{ paddingTop: insets.top }}>
      <div className={styles.content}>{children}</div>
    </div>
  );
}

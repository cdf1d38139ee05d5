// The watch screen's views other than the player: loading, error, sign-in, subscription.
import { LoadingState, ErrorState } from '../ui/states';
import { colors } from '../ui/theme';
import { ArrowRightIcon, SignInIcon } from './icons';
import styles from './WatchScreen.module.css';

export const PREPARING_TEXT = 'در حال آمادهسازی پخش…';
export const BACK_LABEL = 'بازگشت';
export const SIGN_IN_HEADING = 'برای تماشا وارد شوید';
export const SIGN_IN_TEXT = 'برای ادامهٔ تماشا وارد حساب نورالوکس شوید.';
export const SIGN_IN_BUTTON = 'ورود به حساب';
export const SIGN_IN_BACK = 'بازگشت به صفحه قبل';
export const SUBSCRIPTION_NEEDED = 'برای تماشای فیلم به اشتراک فعال نیاز دارید.';
export const BUY_SUBSCRIPTION = 'خرید اشتراک';

function FramedBackButton({ onBack }: { onBack: () => void }) {
  return (
    <button type="button" className={styles.framedBack} aria-label={BACK_LABEL} onClick={onBack}>
      <ArrowRightIcon size={24} color={colors.text} aria-hidden="true" />
    </button>
  );
}

export function WatchLoadingView() {
  return (
    <div className={styles.plain}>
      <LoadingState label={PREPARING_TEXT} />
    </div>
  );
}

export function WatchErrorView(props: {
  message: string | null;
  onRetry: (() => void) | undefined;
  onBack: () => void;
}) {
  return (
    <div className={styles.plain}>
      <FramedBackButton onBack={props.onBack} />
      <ErrorState message={props.message} onRetry={props.onRetry} />
    </div>
  );
}

export function SignInView({ onSignIn, onBack }: { onSignIn: () => void; onBack: () => void }) {
  return (
    <div className={styles.plain}>
      <FramedBackButton onBack={onBack} />
      <div className={styles.card}>
        <SignInIcon size={44} color={colors.brandLight} aria-hidden="true" />
        <h2 className={styles.cardHeading} dir="rtl">
          {SIGN_IN_HEADING}
        </h2>
        <p className={styles.cardText} dir="rtl">
          {SIGN_IN_TEXT}
        </p>
        <button type="button" className={styles.brandButton} onClick={onSignIn}>
          <SignInIcon size={20} color={colors.text} aria-hidden="true" />
          {SIGN_IN_BUTTON}
        </button>
        <button type="button" className={styles.textButton} onClick={onBack}>
          {SIGN_IN_BACK}
        </button>
      </div>
    </div>
  );
}

/** No back button here: the way on is buying a subscription. */
export function SubscriptionView({ onBuy }: { onBuy: () => void }) {
  return (
    <div className={styles.plain}>
      <div className={styles.column}>
        <ErrorState message={SUBSCRIPTION_NEEDED} />
        <button
          type="button"
          className={styles.brandButton}
          aria-label={BUY_SUBSCRIPTION}
          onClick={onBuy}
        >
          {BUY_SUBSCRIPTION}
        </button>
      </div>
    </div>
  );
}

import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { accountKeys, authStore, getSubscriptionPayment } from '../../core';
import { useNavigation } from '../../shell/navigation';
import { useRouteParam } from '../../shell/routeContext';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { CheckCircleIcon, ClockCounterClockwiseIcon, WarningCircleIcon } from './icons';
import { RESULT_TEXT, resultCard, resultPollInterval, resultView } from './purchaseRules';
import type { ResultCard } from './purchaseRules';
import styles from './SubscriptionScreens.module.css';

function CardIcon({ icon }: { icon: ResultCard['icon'] }) {
  if (icon === 'check') {
    return <CheckCircleIcon size={64} weight="fill" color={colors.success} aria-hidden="true" />;
  }
  if (icon === 'clock') {
    return <ClockCounterClockwiseIcon size={64} color={colors.yellow} aria-hidden="true" />;
  }
  return <WarningCircleIcon size={64} color={colors.danger} aria-hidden="true" />;
}

/** The outcome of one payment, asked again every two seconds while it is pending. */
export function ResultScreen() {
  const { push, replace } = useNavigation();
  const queryClient = useQueryClient();
  const paymentId = useRouteParam('payment');
  const user = useStore(authStore, (state) => state.user);
  const ready = useStore(authStore, (state) => state.ready);

  const payment = useQuery({
    queryKey: accountKeys.payment(paymentId),
    queryFn: () => getSubscriptionPayment(paymentId),
    enabled: paymentId !== '' && user !== null,
    // A poll never overlaps the previous one: the next is due after each answer.
    refetchInterval: (query) => resultPollInterval(query.state.data?.status),
    refetchIntervalInBackground: true,
  });

  const status = payment.data?.status;
  useEffect(() => {
    if (status === 'paid') {
      void queryClient.invalidateQueries({ queryKey: accountKeys.currentSubscription });
      // The profile's purchase history would otherwise miss this purchase until it goes stale.
      void queryClient.invalidateQueries({ queryKey: accountKeys.purchases });
    }
  }, [status, queryClient]);

  const view = resultView({
    ready,
    signedIn: user !== null,
    paymentId,
    paymentPending: payment.isPending,
    paymentError: payment.isError ? payment.error : null,
  });

  let body;
  if (view.kind === 'loading') {
    body = <LoadingState label={RESULT_TEXT.loading} />;
  } else if (view.kind === 'sign-in') {
    body = (
      <div className={styles.centred}>
        <ErrorState message={RESULT_TEXT.signIn} />
        <button type="button" className={styles.primary} onClick={() => push('/login')}>
          {RESULT_TEXT.signInButton}
        </button>
      </div>
    );
  } else if (view.kind === 'error') {
    body = (
      <ErrorState
        message={view.message}
        onRetry={view.retry ? () => void payment.refetch() : undefined}
      />
    );
  } else if (payment.data) {
    const record = payment.data;
    const card = resultCard(record.status, record.planName);
    body = (
      <div className={styles.resultFrame}>
        <div
          className={styles.resultCard}
          data-status={record.status}
          role="status"
          aria-live="polite"
        >
          <CardIcon icon={card.icon} />
          <h1 className={styles.resultTitle}>{card.title}</h1>
          <p className={styles.resultMessage}>{card.message}</p>
          {card.tracking && record.referenceId ? (
            <p className={styles.tracking}>
              {RESULT_TEXT.trackingPrefix}
              <bdi>{record.referenceId}</bdi>
            </p>
          ) : null}
          {card.spinner ? <span className={styles.cardSpinner} aria-hidden="true" /> : null}
          <button
            type="button"
            className={styles.primary}
            aria-label={RESULT_TEXT.accountLabel}
            onClick={() => replace('/profile')}
          >
            {RESULT_TEXT.account}
          </button>
          {card.retry ? (
            <button
              type="button"
              className={styles.secondary}
              aria-label={RESULT_TEXT.retryLabel}
              onClick={() => replace('/subscription')}
            >
              {RESULT_TEXT.retry}
            </button>
          ) : null}
        </div>
      </div>
    );
  }
  return <Screen>{body}</Screen>;
}

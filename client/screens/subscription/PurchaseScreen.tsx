import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useStore } from 'zustand';
import {
  MOBILE_PAYMENT_RETURN_URL,
  accountKeys,
  authStore,
  getAccessPolicy,
  getSubscriptionPlans,
  startSubscriptionPayment,
} from '../../core';
import type { PaymentGatewayDriver } from '../../core';
import { useNavigation } from '../../shell/navigation';
import { routePath } from '../../shell/routes';
import { BackButton } from '../../ui/BackButton';
import { Screen } from '../../ui/Screen';
import { EmptyState, ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { CheckCircleIcon, CreditCardIcon, CrownIcon } from './icons';
import { openPaymentWindow, returnedPaymentId } from './paymentWindow';
import {
  PURCHASE_TEXT,
  effectiveGateway,
  effectivePlan,
  gatewayCaption,
  monthsText,
  priceText,
  purchaseView,
} from './purchaseRules';
import styles from './SubscriptionScreens.module.css';

type Operation = { kind: 'idle' } | { kind: 'running' } | { kind: 'failed'; message: string };

const RESULT_PATTERN = '/subscription/result';

/** Plans and gateways, and the purchase that hands the payment to the gateway's window. */
export function PurchaseScreen() {
  const { back, push, replace } = useNavigation();
  const queryClient = useQueryClient();
  const user = useStore(authStore, (state) => state.user);
  const [chosenPlan, setChosenPlan] = useState<string | null>(null);
  const [chosenGateway, setChosenGateway] = useState<PaymentGatewayDriver | null>(null);
  const [operation, setOperation] = useState<Operation>({ kind: 'idle' });

  const policy = useQuery({ queryKey: accountKeys.accessPolicy, queryFn: getAccessPolicy });
  const freeAccess = policy.data?.isFreeAccessEnabled === true;
  const plans = useQuery({
    queryKey: accountKeys.plans,
    queryFn: getSubscriptionPlans,
    enabled: !freeAccess,
  });
  const planList = plans.data?.plans ?? [];
  const gatewayList = plans.data?.gateways ?? [];
  const plan = effectivePlan(planList, chosenPlan);
  const gateway = effectiveGateway(gatewayList, chosenGateway);
  const running = operation.kind === 'running';

  const purchase = async () => {
    if (running) return;
    if (!user) {
      push('/login');
      return;
    }
    setOperation({ kind: 'running' });
    let paymentId: string;
    try {
      if (!plan || !gateway) throw new Error(PURCHASE_TEXT.noChoice);
      const started = await startSubscriptionPayment(plan.id, gateway.driver);
      paymentId = started.payment.id;
      const visit = await openPaymentWindow(
        started.redirectUrl,
        MOBILE_PAYMENT_RETURN_URL,
        PURCHASE_TEXT.windowFailed,
      );
      setOperation({ kind: 'idle' });
      if (visit.type === 'success') {
        const payment = returnedPaymentId(visit.url) ?? paymentId;
        replace(routePath(RESULT_PATTERN, { payment }));
      } else {
        push(routePath(RESULT_PATTERN, { payment: paymentId }));
      }
    } catch (failure) {
      setOperation({
        kind: 'failed',
        message: failure instanceof Error ? failure.message : String(failure),
      });
      return;
    }
    void queryClient.invalidateQueries({ queryKey: accountKeys.currentSubscription });
  };

  const view = purchaseView({
    policyPending: policy.isPending,
    policyError: policy.isError,
    freeAccess,
    plansPending: plans.isPending,
    plansError: plans.isError,
    planCount: planList.length,
    gatewayCount: gatewayList.length,
  });

  return (
    <Screen>
      <div className={styles.scroller}>
        <div className={styles.page}>
          <div className={styles.header}>
            <h1 className={styles.headerTitle}>{PURCHASE_TEXT.title}</h1>
            <BackButton onPress={back} />
          </div>
          {view === 'loading' ? <LoadingState label={PURCHASE_TEXT.loading} /> : null}
          {view === 'policy-error' ? (
            <ErrorState message={policy.error?.message} onRetry={() => void policy.refetch()} />
          ) : null}
          {view === 'free' ? (
            <div className={styles.notice}>
              <CrownIcon size={48} color={colors.yellow} aria-hidden="true" />
              <h2 className={styles.bigTitle}>{PURCHASE_TEXT.freeTitle}</h2>
              <p className={styles.mutedCentred}>{PURCHASE_TEXT.freeBody}</p>
            </div>
          ) : null}
          {view === 'plans-error' ? (
            <ErrorState message={plans.error?.message} onRetry={() => void plans.refetch()} />
          ) : null}
          {view === 'empty' ? <EmptyState message={PURCHASE_TEXT.empty} /> : null}
          {view === 'content' ? (
            <>
              <div className={styles.intro}>
                <CrownIcon size={36} color={colors.yellow} aria-hidden="true" />
                <h2 className={styles.bigTitle}>{PURCHASE_TEXT.introTitle}</h2>
                <p className={styles.mutedCentred}>{PURCHASE_TEXT.introBody}</p>
              </div>
              <h2 className={styles.sectionTitle}>{PURCHASE_TEXT.plansHeading}</h2>
              {planList.map((entry) => {
                const selected = entry.id === plan?.id;
                return (
                  <button
                    key={entry.id}
                    type="button"
                    className={styles.card}
                    data-selected={selected ? 'true' : undefined}
                    aria-label={`انتخاب اشتراک ${entry.name}`}
                    aria-pressed={selected}
                    onClick={() => setChosenPlan(entry.id)}
                  >
                    <CheckCircleIcon
                      size={24}
                      weight={selected ? 'fill' : 'regular'}
                      color={selected ? colors.brandLight : colors.muted}
                      aria-hidden="true"
                    />
                    <span className={styles.cardText}>
                      <span className={styles.bold} dir="auto">
                        {entry.name}
                      </span>
                      <span className={styles.caption}>{monthsText(entry.durationMonths)}</span>
                    </span>
                    <span className={styles.price}>{priceText(entry, gateway?.driver)}</span>
                  </button>
                );
              })}
              <h2 className={styles.sectionTitle}>{PURCHASE_TEXT.gatewaysHeading}</h2>
              {gatewayList.map((entry) => {
                const selected = entry.driver === gateway?.driver;
                return (
                  <button
                    key={entry.driver}
                    type="button"
                    className={styles.card}
                    data-selected={selected ? 'true' : undefined}
                    aria-label={`انتخاب درگاه ${entry.name}`}
                    aria-pressed={selected}
                    onClick={() => setChosenGateway(entry.driver)}
                  >
                    <CreditCardIcon
                      size={24}
                      color={selected ? colors.brandLight : colors.muted}
                      aria-hidden="true"
                    />
                    <span className={styles.cardText}>
                      <span className={styles.bold} dir="auto">
                        {entry.name}
                      </span>
                      <span className={styles.caption}>{gatewayCaption(entry.driver)}</span>
                    </span>
                  </button>
                );
              })}
              {operation.kind === 'failed' ? (
                <p className={styles.failure} role="alert">
                  {operation.message}
                </p>
              ) : null}
              <button
                type="button"
                className={styles.purchase}
                aria-label={user ? PURCHASE_TEXT.payLabel : PURCHASE_TEXT.guest}
                aria-disabled={running}
                data-running={running ? 'true' : undefined}
                onClick={() => void purchase()}
              >
                {running ? (
                  <span className={styles.buttonSpinner} aria-hidden="true" />
                ) : (
                  <CreditCardIcon size={22} color={colors.text} aria-hidden="true" />
                )}
                <span>
                  {running ? PURCHASE_TEXT.running : user ? PURCHASE_TEXT.pay : PURCHASE_TEXT.guest}
                </span>
              </button>
            </>
          ) : null}
        </div>
      </div>
    </Screen>
  );
}

import { useQuery, useQueryClient } from '@tanstack/react-query';
import type { UseQueryResult } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import {
  accountKeys,
  authStore,
  getAccessPolicy,
  getCollections,
  getCurrentSubscription,
  getFavorites,
  getLocalProgress,
  getSubscriptionPurchases,
  logout,
} from '../../core';
import type { SubscriptionPurchase, User } from '../../core';
import { AppUpdateCheck } from '../../update/AppUpdateCheck';
import { useNavigation } from '../../shell/navigation';
import { useRoute } from '../../shell/routeContext';
import { routePath } from '../../shell/routes';
import { MediaCard } from '../../ui/MediaCard';
import { Screen } from '../../ui/Screen';
import { LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import {
  CaretLeftIcon,
  ClockIcon,
  CrownIcon,
  HeartIcon,
  ListIcon,
  PlayCircleIcon,
  ShieldCheckIcon,
  SignOutIcon,
  UserCircleIcon,
} from './icons';
import type { Icon } from './icons';
import {
  PROFILE_TEXT,
  accessStatusText,
  continueEntries,
  faNumber,
  formatDate,
  isAdministrator,
  progressLine,
  purchaseAmountText,
  watchPathParams,
} from './profileRules';
import styles from './ProfileScreen.module.css';

function GuestView() {
  const { push } = useNavigation();
  return (
    <div className={styles.guest}>
      <UserCircleIcon size={76} color={colors.brandLight} aria-hidden="true" />
      <h1 className={styles.heading}>{PROFILE_TEXT.guestHeading}</h1>
      <p className={styles.guestBody}>{PROFILE_TEXT.guestBody}</p>
      <button type="button" className={styles.pill} onClick={() => push('/login')}>
        {PROFILE_TEXT.guestButton}
      </button>
      <AppUpdateCheck />
    </div>
  );
}

function SectionHead({
  icon: SectionIcon,
  color,
  title,
  weight,
}: {
  icon: Icon;
  color: string;
  title: string;
  weight?: 'fill' | 'regular';
}) {
  return (
    <div className={styles.sectionHead}>
      <SectionIcon size={22} color={color} weight={weight ?? 'regular'} aria-hidden="true" />
      <h2 className={styles.sectionTitle}>{title}</h2>
    </div>
  );
}

/** A section's content by its query: spinner, inline retry row, or what it shows. */
function SectionBody<T>({
  query,
  children,
}: {
  query: UseQueryResult<T>;
  children: (data: T) => ReactNode;
}) {
  if (query.isPending) {
    return <div className={styles.spinner} role="progressbar" aria-label="در حال بارگذاری…" />;
  }
  if (query.isError) {
    return (
      <button type="button" className={styles.inlineError} onClick={() => void query.refetch()}>
        {query.error.message}
        {PROFILE_TEXT.retrySuffix}
      </button>
    );
  }
  return <>{children(query.data)}</>;
}

function IdentityCard({ user }: { user: User }) {
  return (
    <div className={styles.identity}>
      <div className={styles.identityRow}>
        <UserCircleIcon size={58} color={colors.brandLight} aria-hidden="true" />
        <div className={styles.identityText}>
          <p className={styles.userName} dir="auto">
            {user.name}
          </p>
          <p className={styles.muted} dir="auto">
            {user.email}
          </p>
        </div>
      </div>
      <div className={styles.divider} />
      <div className={styles.infoRow}>
        <span className={styles.muted}>{PROFILE_TEXT.memberSince}</span>
        <span className={styles.infoValue}>{formatDate(user.createdAt)}</span>
      </div>
      <div className={styles.infoRow}>
        <span className={styles.muted}>{PROFILE_TEXT.emailStatus}</span>
        <span className={styles.infoValue}>
          {user.emailVerifiedAt ? PROFILE_TEXT.verified : PROFILE_TEXT.notVerified}
        </span>
      </div>
    </div>
  );
}

function PurchaseRow({ purchase }: { purchase: SubscriptionPurchase }) {
  return (
    <li className={styles.purchase}>
      <div className={styles.purchaseTop}>
        <span className={styles.bold} dir="auto">
          {purchase.planName}
        </span>
        <span className={styles.amount}>{purchaseAmountText(purchase)}</span>
      </div>
      <p className={styles.small}>
        <bdi>{purchase.gatewayName}</bdi> · {PROFILE_TEXT.purchasedAt}{' '}
        {formatDate(purchase.purchasedAt)}
      </p>
      <p className={styles.small}>
        اعتبار از {formatDate(purchase.startsAt)} تا {formatDate(purchase.endsAt)}
      </p>
      {purchase.referenceId ? (
        <p className={styles.reference} dir="ltr">
          {purchase.referenceId}
        </p>
      ) : null}
    </li>
  );
}

function SignedInView({ user }: { user: User }) {
  const queryClient = useQueryClient();
  const { push } = useNavigation();
  const { focused } = useRoute();
  const [signingOut, setSigningOut] = useState(false);

  const policy = useQuery({ queryKey: accountKeys.accessPolicy, queryFn: getAccessPolicy });
  const subscription = useQuery({
    queryKey: accountKeys.currentSubscription,
    queryFn: getCurrentSubscription,
  });
  const freeAccess = policy.data?.isFreeAccessEnabled === true;
  const policyLoaded = policy.isSuccess;
  const showHistory = policyLoaded && !freeAccess;
  const purchases = useQuery({
    queryKey: accountKeys.purchases,
    queryFn: getSubscriptionPurchases,
    enabled: showHistory,
  });
  const collections = useQuery({ queryKey: accountKeys.collections, queryFn: getCollections });
  const favorites = useQuery({ queryKey: accountKeys.favorites, queryFn: getFavorites });
  const progress = useQuery({ queryKey: accountKeys.localProgress, queryFn: getLocalProgress });

  useEffect(() => {
    // A title just left in the player is listed at once.
    if (focused) void queryClient.invalidateQueries({ queryKey: accountKeys.localProgress });
  }, [focused, queryClient]);

  const admin = isAdministrator(user.role);
  const active = subscription.data?.isActive === true;
  const endsAt = subscription.data?.endsAt ?? null;

  const signOut = async () => {
    if (signingOut) return;
    setSigningOut(true);
    try {
      await logout();
    } catch {
      // The stored token is gone whatever the service said; the user leaves either way.
    }
    authStore.getState().setUser(null);
    queryClient.clear();
    setSigningOut(false);
  };

  return (
    <div className={styles.page}>
      <h1 className={styles.pageTitle}>{PROFILE_TEXT.pageTitle}</h1>
      <AppUpdateCheck />
      <IdentityCard user={user} />

      <div className={styles.access}>
        {admin ? (
          <ShieldCheckIcon size={28} color={colors.cyan} aria-hidden="true" />
        ) : (
          <CrownIcon size={28} color={colors.yellow} aria-hidden="true" />
        )}
        <div className={styles.accessText}>
          <p className={styles.bold}>{PROFILE_TEXT.accessTitle}</p>
          <p className={styles.status}>
            {accessStatusText(user.role, freeAccess, subscription.data)}
          </p>
          {!freeAccess && !admin && endsAt ? (
            <p className={styles.muted}>
              {PROFILE_TEXT.validUntil}
              {formatDate(endsAt)}
            </p>
          ) : null}
        </div>
      </div>

      {!freeAccess && !admin ? (
        <button
          type="button"
          className={styles.buy}
          aria-label={PROFILE_TEXT.buyLabel}
          onClick={() => push('/subscription')}
        >
          {active ? PROFILE_TEXT.renew : PROFILE_TEXT.buy}
        </button>
      ) : null}

      {showHistory ? (
        <section>
          <SectionHead
            icon={ClockIcon}
            color={colors.yellow}
            title={PROFILE_TEXT.purchasesHeading}
          />
          <SectionBody query={purchases}>
            {(list) =>
              list.length > 0 ? (
                <ul className={styles.list}>
                  {list.map((purchase) => (
                    <PurchaseRow key={purchase.id} purchase={purchase} />
                  ))}
                </ul>
              ) : (
                <p className={styles.muted}>{PROFILE_TEXT.noPurchases}</p>
              )
            }
          </SectionBody>
        </section>
      ) : null}

      <section>
        <SectionHead icon={ListIcon} color={colors.cyan} title={PROFILE_TEXT.collectionsHeading} />
        <SectionBody query={collections}>
          {(list) => (
            <ul className={styles.list}>
              {list.map((collection) => (
                <li key={collection.id}>
                  <button
                    type="button"
                    className={styles.collection}
                    onClick={() => push(routePath('/collection/[id]', { id: collection.id }))}
                  >
                    <span className={styles.semibold} dir="auto">
                      {collection.name}
                    </span>
                    <span className={styles.muted}>
                      {faNumber(collection.itemsCount)}
                      {PROFILE_TEXT.titlesSuffix}
                    </span>
                    <CaretLeftIcon
                      className={styles.caret}
                      size={18}
                      color={colors.muted}
                      aria-hidden="true"
                    />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </SectionBody>
      </section>

      <section>
        <SectionHead
          icon={HeartIcon}
          weight="fill"
          color={colors.pink}
          title={PROFILE_TEXT.favoritesHeading}
        />
        <SectionBody query={favorites}>
          {(list) =>
            list.length > 0 ? (
              <div className={styles.strip}>
                {list.map((title) => (
                  <MediaCard key={title.slug} title={title} />
                ))}
              </div>
            ) : (
              <p className={styles.muted}>{PROFILE_TEXT.noFavorites}</p>
            )
          }
        </SectionBody>
      </section>

      <section>
        <SectionHead
          icon={ClockIcon}
          color={colors.brandLight}
          title={PROFILE_TEXT.continueHeading}
        />
        {(() => {
          const entries = continueEntries(progress.data ?? []);
          return entries.length > 0 ? (
            <ul className={styles.list}>
              {entries.map((entry) => (
                <li key={`${entry.slug}-${String(entry.season)}-${String(entry.episode)}`}>
                  <button
                    type="button"
                    className={styles.progress}
                    onClick={() => push(routePath('/watch/[slug]', watchPathParams(entry)))}
                  >
                    <PlayCircleIcon size={26} color={colors.brandLight} aria-hidden="true" />
                    <span className={styles.progressText}>
                      <span className={styles.semibold} dir="auto">
                        {entry.title}
                      </span>
                      <span className={styles.muted}>{progressLine(entry)}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <p className={styles.muted}>{PROFILE_TEXT.noProgress}</p>
          );
        })()}
      </section>

      <button type="button" className={styles.signOut} onClick={() => void signOut()}>
        <SignOutIcon size={22} color={colors.danger} aria-hidden="true" />
        <span>{PROFILE_TEXT.signOut}</span>
      </button>
    </div>
  );
}

/** The profile tab: a guest's invitation, or the signed-in user's account page. */
export function ProfileScreen() {
  const user = useStore(authStore, (state) => state.user);
  const ready = useStore(authStore, (state) => state.ready);
  return (
    <Screen>
      {!ready ? (
        <LoadingState />
      ) : user ? (
        <div className={styles.scroller}>
          <SignedInView key={user.id} user={user} />
        </div>
      ) : (
        <GuestView />
      )}
    </Screen>
  );
}

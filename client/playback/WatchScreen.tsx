// The route watch/[slug]: one film, or one episode of a series. Decides whether the
// user may play, keeps the chosen file and subtitle, and records how far the user got
// when the screen closes, whichever way it is left.
import { useQuery } from '@tanstack/react-query';
import type { UseQueryResult } from '@tanstack/react-query';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import {
  authStore,
  canPlayCatalog,
  getAccessPolicy,
  getCurrentSubscription,
  getExternalPlaybackUrl,
  getServiceOrigin,
  getTitle,
  isInsideHost,
  saveLocalProgress,
  tokenStore,
} from '../core';
import type { AudioType } from '../core';
import { useNavigation, useNavigationState } from '../shell/navigation';
import { useRoute } from '../shell/routeContext';
import { routePath } from '../shell/routes';
import { decideWatchView, needsSubscription } from './access';
import type { ReadState } from './access';
import { isArchiveFile, playbackSourceFor } from './address';
import { buildChoices, indexForAudio, indexForQuality } from './choices';
import {
  isWindowFullscreen,
  listenWindowResize,
  lockPlaybackOrientation,
  restoreAppOrientation,
} from './hostWindow';
import {
  ACCESS_POLICY_KEY,
  CURRENT_SUBSCRIPTION_KEY,
  EXTERNAL_URL_FRESH_MS,
  playbackKeys,
} from './keys';
import type { PlaybackPosition } from './sourceSelector';
import { AUTOMATIC } from './subtitles/selection';
import type { SubtitleSelection } from './subtitles/selection';
import { WatchPlayer } from './WatchPlayer';
import { SignInView, SubscriptionView, WatchErrorView, WatchLoadingView } from './WatchViews';

/** A route number, or undefined when the text is absent or not a finite number. */
export function routeNumber(text: string | undefined): number | undefined {
  if (text === undefined || text.trim() === '') return undefined;
  const value = Number(text);
  return Number.isFinite(value) ? value : undefined;
}

/** A read as the access decision sees it; a failed refresh keeps the answer it had. */
function readState(query: UseQueryResult<unknown>, wanted = true): ReadState {
  if (!wanted || query.data !== undefined) return { pending: false, error: null };
  if (query.isError) return { pending: false, error: query.error.message };
  return { pending: true, error: null };
}

function useWindowFullscreen(): [boolean, (value: boolean) => void] {
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    if (!isInsideHost()) return undefined;
    let live = true;
    const read = () => {
      isWindowFullscreen().then(
        (value) => {
          if (live) setFullscreen(value);
        },
        () => undefined,
      );
    };
    read();
    const stop = listenWindowResize(read);
    return () => {
      live = false;
      stop();
    };
  }, []);
  return [fullscreen, setFullscreen];
}

export function WatchScreen() {
  const { params, focused } = useRoute();
  const slug = params.slug ?? '';
  const season = routeNumber(params.season);
  const episode = routeNumber(params.episode);
  const navigation = useNavigation();
  const navigationState = useNavigationState();

  const user = useStore(authStore, (state) => state.user);
  const authReady = useStore(authStore, (state) => state.ready);
  const title = useQuery({ queryKey: playbackKeys.title(slug), queryFn: () => getTitle(slug) });
  const token = useQuery({ queryKey: playbackKeys.accessToken, queryFn: () => tokenStore.get() });
  const policy = useQuery({ queryKey: ACCESS_POLICY_KEY, queryFn: getAccessPolicy });
  const hasToken = typeof token.data === 'string' && token.data !== '';
  const free = policy.data?.isFreeAccessEnabled === true;
  const role = user?.role ?? null;
  const subscriptionNeeded = needsSubscription(hasToken, free, role);
  const subscription = useQuery({
    queryKey: CURRENT_SUBSCRIPTION_KEY,
    queryFn: getCurrentSubscription,
    enabled: subscriptionNeeded,
  });

  const choices = useMemo(
    () => (title.data ? buildChoices(title.data, season ?? NaN, episode ?? NaN) : []),
    [title.data, season, episode],
  );
  const [choiceIndex, setChoiceIndex] = useState(0);
  const [subtitleSelection, setSubtitleSelection] = useState<SubtitleSelection>(AUTOMATIC);
  const choice = choices[choiceIndex] ?? null;
  const file = choice?.file ?? null;
  const archive = file !== null && isArchiveFile(file);

  const hasActiveSubscription = subscription.data?.isActive === true;
  const allowed = canPlayCatalog(hasToken, free, role, hasActiveSubscription);
  const externalWanted = archive && allowed;
  const external = useQuery({
    queryKey: playbackKeys.externalUrl(user?.id ?? null, file?.id ?? ''),
    queryFn: () => getExternalPlaybackUrl(file?.id ?? ''),
    enabled: externalWanted,
    staleTime: EXTERNAL_URL_FRESH_MS,
    gcTime: EXTERNAL_URL_FRESH_MS,
  });

  const externalUrl = archive ? (external.data?.url ?? null) : null;
  const accessToken = token.data ?? null;
  const downloadUrl = file?.downloadUrl ?? null;
  const source = useMemo(
    () =>
      playbackSourceFor({
        downloadUrl,
        mayPlay: allowed,
        externalUrl,
        token: accessToken,
        serviceOrigin: getServiceOrigin(),
      }),
    [downloadUrl, allowed, externalUrl, accessToken],
  );
  // A new, zeroed record for every file played.
  const position = useRef<PlaybackPosition>({ position: 0, duration: 0 });
  useEffect(() => {
    position.current = { position: 0, duration: 0 };
  }, [file]);
  const [windowFullscreen, setWindowFullscreen] = useWindowFullscreen();

  // What the closing screen records; kept current on every draw.
  const leaving = useRef({ slug, name: slug, season, episode });
  useEffect(() => {
    leaving.current = { slug, name: title.data?.title ?? slug, season, episode };
  });
  useEffect(() => {
    lockPlaybackOrientation();
    const record = leaving;
    const reached = position;
    return () => {
      const last = record.current;
      const entry = {
        slug: last.slug,
        title: last.name,
        position: reached.current.position,
        duration: reached.current.duration,
        ...(last.season !== undefined ? { season: last.season } : {}),
        ...(last.episode !== undefined ? { episode: last.episode } : {}),
      };
      void saveLocalProgress(entry)
        .catch(() => undefined)
        .finally(restoreAppOrientation);
    };
  }, []);

  const back = () => {
    if (navigationState.below !== null || navigationState.stack.length > 1) navigation.back();
    else navigation.replace(routePath('/title/[slug]', { slug }));
  };

  const view = decideWatchView({
    hasToken,
    isFreeAccessEnabled: free,
    role,
    hasActiveSubscription,
    title: readState(title),
    authReady,
    policy: readState(policy),
    token: readState(token),
    subscription: readState(subscription, subscriptionNeeded),
    external: readState(external, externalWanted),
    choiceCount: choices.length,
  });

  const choose = (index: number | null) => {
    if (index === null) return;
    setChoiceIndex(index);
    setSubtitleSelection(AUTOMATIC);
  };

  switch (view.kind) {
    case 'loading':
      return <WatchLoadingView />;
    case 'error': {
      const reads = { title, policy, subscription, external };
      const target = view.retry;
      const retry = target === null ? undefined : () => void reads[target].refetch();
      return <WatchErrorView message={view.message} onRetry={retry} onBack={back} />;
    }
    case 'sign-in':
      return <SignInView onSignIn={() => navigation.push('/login')} onBack={back} />;
    case 'subscription':
      return <SubscriptionView onBuy={() => navigation.push('/subscription')} />;
    case 'player':
      if (!title.data) return <WatchLoadingView />;
      return (
        <WatchPlayer
          title={title.data}
          routeSeason={season}
          routeEpisode={episode}
          choices={choices}
          choiceIndex={choiceIndex}
          onQuality={(quality: string) => choose(indexForQuality(choices, choiceIndex, quality))}
          onAudio={(audio: AudioType) => choose(indexForAudio(choices, choiceIndex, audio))}
          subtitleSelection={subtitleSelection}
          onSubtitleSelection={setSubtitleSelection}
          source={source}
          position={position}
          windowFullscreen={windowFullscreen}
          onWindowFullscreen={setWindowFullscreen}
          focused={focused}
          onBack={back}
          onEpisode={(next) =>
            navigation.replace(
              routePath('/watch/[slug]', {
                slug,
                season: String(next.season),
                episode: String(next.episode),
              }),
            )
          }
        />
      );
  }
}

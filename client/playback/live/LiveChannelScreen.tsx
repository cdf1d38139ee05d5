// The route tv/[slug]: one live channel, full screen. No sign-in, no token, no
// progress; it plays the channel's first stream until another chip is chosen.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useEffectEvent, useState } from 'react';
import { getLiveChannel } from '../../core';
import { useNavigation } from '../../shell/navigation';
import { useRoute } from '../../shell/routeContext';
import { Screen } from '../../ui/Screen';
import { BackButton } from '../../ui/BackButton';
import { ErrorState, LoadingState } from '../../ui/states';
import { lockPlaybackOrientation, restoreAppOrientation } from '../hostWindow';
import { focusKind } from '../keyboard';
import { LivePlayer } from './LivePlayer';
import { LIVE_PLAYER_TEXTS, decideLiveView, liveChannelKey, liveKeyAction } from './liveRules';
import styles from './LivePlayer.module.css';

export function LiveChannelScreen() {
  const { params, focused } = useRoute();
  const slug = params.slug ?? '';
  const navigation = useNavigation();
  const channel = useQuery({
    queryKey: liveChannelKey(slug),
    queryFn: () => getLiveChannel(slug),
    enabled: slug !== '',
  });
  const [streamIndex, setStreamIndex] = useState(0);

  useEffect(() => {
    lockPlaybackOrientation();
    return restoreAppOrientation;
  }, []);

  const back = navigation.back;
  const onKey = useEffectEvent((event: KeyboardEvent) => {
    const action = liveKeyAction({
      key: event.key,
      ctrlKey: event.ctrlKey,
      altKey: event.altKey,
      metaKey: event.metaKey,
      focus: focusKind(document.activeElement),
      elementFullscreen: document.fullscreenElement != null,
    });
    if (action === null) return;
    event.preventDefault();
    back();
  });
  useEffect(() => {
    if (!focused) return undefined;
    const listener = (event: KeyboardEvent) => onKey(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, [focused]);

  const view = decideLiveView({
    channel: channel.data,
    loading: channel.isFetching || (channel.isPending && slug !== ''),
    failure: channel.isError ? channel.error.message : null,
    streamIndex,
  });

  switch (view.kind) {
    case 'loading':
      return (
        <Screen>
          <LoadingState label={LIVE_PLAYER_TEXTS.preparing} />
        </Screen>
      );
    case 'error':
      return (
        <Screen>
          <div className={styles.plain}>
            <BackButton onPress={back} style={{ position: 'absolute', top: 48, right: 16 }} />
            <ErrorState
              message={view.message}
              onRetry={view.retry ? () => void channel.refetch() : undefined}
            />
          </div>
        </Screen>
      );
    case 'player':
      return (
        <div className={styles.screen}>
          <LivePlayer
            channel={view.channel}
            streamIndex={streamIndex}
            onStream={setStreamIndex}
            onBack={back}
          />
        </div>
      );
  }
}

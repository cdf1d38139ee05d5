import { memo } from 'react';
import type { LiveChannel } from '../../core';
import { Link } from '../../shell/navigation';
import { routePath } from '../../shell/routes';
import { colors } from '../../ui/theme';
import { BroadcastIcon, PlayIcon } from './icons';
import { LIVE_LIST_TEXTS, cardLabel, channelFooter } from './liveRules';
import styles from './LiveScreen.module.css';

/** One channel: the whole card is a link to its player. */
export const LiveChannelCard = memo(function LiveChannelCard({
  channel,
}: {
  channel: LiveChannel;
}) {
  return (
    <Link
      to={routePath('/tv/[slug]', { slug: channel.slug })}
      className={styles.card}
      aria-label={cardLabel(channel.name)}
    >
      <span className={styles.badge}>
        <span className={styles.badgeDot} aria-hidden="true" />
        <span className={styles.badgeText}>{LIVE_LIST_TEXTS.liveBadge}</span>
      </span>
      <span className={styles.logoBox}>
        {channel.logoUrl ? (
          <img className={styles.logo} src={channel.logoUrl} alt="" loading="lazy" />
        ) : (
          <BroadcastIcon size={44} color={colors.brand} aria-hidden="true" />
        )}
      </span>
      <span className={styles.channelName} dir="auto">
        {channel.name}
      </span>
      <span className={styles.cardFooter}>
        <span className={styles.categories} dir="rtl">
          {channelFooter(channel)}
        </span>
        <span className={styles.playCircle} aria-hidden="true">
          <PlayIcon size={16} weight="fill" color={colors.text} />
        </span>
      </span>
    </Link>
  );
});

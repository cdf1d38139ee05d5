import { memo, useState } from 'react';
import { Link } from '../shell/navigation';
import { routePath } from '../shell/routes';
import { StarIcon } from './icons';
import { countDraw } from './renderProbe';
import {
  DEFAULT_CARD_WIDTH,
  cardAccessibleName,
  cardMetaLine,
  displayName,
  ratingBadgeText,
} from './mediaCardText';
import type { CardTitle } from './mediaCardText';
import { colors } from './theme';
import styles from './MediaCard.module.css';

export interface MediaCardProps {
  title: CardTitle;
  width?: number;
}

function Poster({ url }: { url: string }) {
  const [loaded, setLoaded] = useState(false);
  return (
    <img
      className={loaded ? `${styles.image} ${styles.imageLoaded}` : styles.image}
      src={url}
      alt=""
      decoding="async"
      draggable={false}
      onLoad={() => setLoaded(true)}
    />
  );
}

function MediaCardView({ title, width = DEFAULT_CARD_WIDTH }: MediaCardProps) {
  countDraw('MediaCard');
  const rating = ratingBadgeText(title.imdbRating);
  return (
    <Link
      to={routePath('/title/[slug]', { slug: title.slug })}
      className={styles.card}
      style={{ width, minWidth: width, maxWidth: width }}
      aria-label={cardAccessibleName(title)}
    >
      <div className={styles.poster}>
        {title.posterUrl ? <Poster key={title.posterUrl} url={title.posterUrl} /> : null}
        {rating !== null ? (
          <div className={styles.badge}>
            <StarIcon size={12} weight="fill" color={colors.yellow} aria-hidden="true" />
            <span className={styles.badgeText}>{rating}</span>
          </div>
        ) : null}
      </div>
      <p className={styles.name} dir="auto">
        {displayName(title)}
      </p>
      <p className={styles.meta} dir="auto">
        {cardMetaLine(title)}
      </p>
    </Link>
  );
}

/** The poster card of one title; drawn again only when its record or width changes. */
export const MediaCard = memo(
  MediaCardView,
  (before, after) => before.title === after.title && before.width === after.width,
);

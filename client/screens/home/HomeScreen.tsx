import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef } from 'react';
import { noraluxMarkUrl } from '../../assets/brand';
import type { Slide, Title } from '../../core';
import { Link } from '../../shell/navigation';
import { routePath } from '../../shell/routes';
import { PlayCircleIcon } from '../../ui/icons';
import { railCardWidth, railSnapInterval } from '../../ui/layout';
import { MediaCard } from '../../ui/MediaCard';
import { Screen } from '../../ui/Screen';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { useWindowWidth } from '../../ui/useWindowWidth';
import { useWheelRail } from '../../ui/wheelRail';
import { homeCatalogQuery, slidesQuery } from './homeQueries';
import {
  FILMS_HEADING,
  SERIES_HEADING,
  featuredName,
  featuredPicture,
  splitRails,
} from './homeRules';
import styles from './HomeScreen.module.css';

/** Performance mark set once, at the first frame that shows the catalogue. */
export const HOME_PAINTED_MARK = 'noralux:home-painted';

function useMarkFirstPaint(ready: boolean) {
  useEffect(() => {
    if (!ready || performance.getEntriesByName(HOME_PAINTED_MARK).length > 0) return;
    const frame = requestAnimationFrame(() => {
      if (performance.getEntriesByName(HOME_PAINTED_MARK).length === 0) {
        performance.mark(HOME_PAINTED_MARK);
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [ready]);
}

function BrandRow() {
  return (
    <div className={styles.brandRow}>
      <img
        className={styles.brandMark}
        src={noraluxMarkUrl}
        alt="لوگوی نورالوکس"
        width={44}
        height={44}
      />
      <h1 className={styles.brandName}>نورالوکس</h1>
    </div>
  );
}

function FeaturedBlock({ slide }: { slide: Slide }) {
  const name = featuredName(slide.title);
  const picture = featuredPicture(slide.bannerUrl, slide.title);
  return (
    <Link
      to={routePath('/title/[slug]', { slug: slide.title.slug })}
      className={styles.featured}
      aria-label={`مشاهده ${name}`}
    >
      <div
        className={styles.picture}
        style={picture ? { backgroundImage: `url(${JSON.stringify(picture)})` } : undefined}
      >
        <div className={styles.shade} />
        <div className={styles.copy}>
          <p className={styles.eyebrow}>پیشنهاد ویژه</p>
          <h2 className={styles.featuredName} dir="auto">
            {name}
          </h2>
          <p className={styles.overview} dir="auto">
            {slide.title.overview ?? ''}
          </p>
          <span className={styles.pill}>
            <PlayCircleIcon size={22} weight="fill" color={colors.text} aria-hidden="true" />
            مشاهده و پخش
          </span>
        </div>
      </div>
    </Link>
  );
}

/** The featured block's place while the slides load, so the rails never move down. */
function FeaturedPlaceholder() {
  return (
    <div className={styles.featured} aria-hidden="true">
      <div className={styles.picture} />
    </div>
  );
}

function Rail({
  heading,
  titles,
  cardWidth,
}: {
  heading: string;
  titles: Title[];
  cardWidth: number;
}) {
  if (titles.length === 0) return null;
  return (
    <section className={styles.rail} aria-label={heading}>
      <h2 className={styles.railHeading}>{heading}</h2>
      <RailScroller titles={titles} cardWidth={cardWidth} />
    </section>
  );
}

/** First card at the right end; a plain mouse wheel moves it card by card. */
function RailScroller({ titles, cardWidth }: { titles: Title[]; cardWidth: number }) {
  const scroller = useRef<HTMLDivElement>(null);
  useWheelRail(scroller, railSnapInterval(cardWidth), true);
  return (
    <div className={styles.railScroller} ref={scroller}>
      {titles.map((title) => (
        <div key={title.slug || title.id} className={styles.snapItem}>
          <MediaCard title={title} width={cardWidth} />
        </div>
      ))}
    </div>
  );
}

/** The first tab: brand, one featured title and the newest films and series. */
export function HomeScreen() {
  const width = useWindowWidth();
  const catalog = useQuery(homeCatalogQuery);
  const slides = useQuery(slidesQuery);
  useMarkFirstPaint(catalog.isSuccess);

  // A failed refresh counts as failed even while an older page is held.
  if (catalog.isError) {
    return (
      <Screen>
        <ErrorState message={catalog.error.message} onRetry={() => void catalog.refetch()} />
      </Screen>
    );
  }
  if (catalog.isPending) {
    return (
      <Screen>
        <LoadingState />
      </Screen>
    );
  }

  const { films, series } = splitRails(catalog.data.items);
  const featured = slides.data?.[0];
  const cardWidth = railCardWidth(width);
  return (
    <Screen>
      <div className={styles.scroller} data-scroller="home">
        <BrandRow />
        {featured ? <FeaturedBlock slide={featured} /> : null}
        {slides.isPending ? <FeaturedPlaceholder /> : null}
        <Rail heading={FILMS_HEADING} titles={films} cardWidth={cardWidth} />
        <Rail heading={SERIES_HEADING} titles={series} cardWidth={cardWidth} />
      </div>
    </Screen>
  );
}

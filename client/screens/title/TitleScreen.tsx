import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useStore } from 'zustand';
import { authStore, getFavorite, getTitle, setFavorite } from '../../core';
import type { SeasonDownloads, Title } from '../../core';
import { sharedKeys } from '../../core/queryKeys';
import { useNavigation } from '../../shell/navigation';
import { useRouteParam } from '../../shell/routeContext';
import { CommentsSection } from './comments/CommentsSection';
import { DownloadButton } from './downloads/DownloadButton';
import { routePath } from '../../shell/routes';
import { BackButton } from '../../ui/BackButton';
import { HeartIcon, PlayIcon } from '../../ui/icons';
import { ErrorState, LoadingState } from '../../ui/states';
import { colors } from '../../ui/theme';
import { displayName } from '../../ui/mediaCardText';
import {
  CAST_HEADING,
  FAVORITE_LABEL,
  GENRES_HEADING,
  PLAY_LABEL,
  SEASONS_HEADING,
  episodeAccessibleName,
  episodeLabel,
  favoriteRequest,
  genresLine,
  joinNames,
  seasonLabel,
  showsPlayButton,
  synopsisText,
  titleMetaParts,
  META_SEPARATOR,
} from './titleRules';
import { findListedTitle } from './listedTitle';
import styles from './TitleScreen.module.css';

const titleKey = sharedKeys.title;
const favoriteKey = sharedKeys.favorite;
const FAVORITES_KEY = sharedKeys.favorites;

/** Each part isolated, so a Latin rating never pulls its neighbours into its direction. */
function MetaLine({ fields }: { fields: Title }) {
  const parts = titleMetaParts(fields);
  return (
    <p className={styles.meta} dir="rtl">
      {parts.map((part, index) => (
        <span key={part}>
          {index > 0 ? META_SEPARATOR : null}
          <bdi>{part}</bdi>
        </span>
      ))}
    </p>
  );
}

function FavoriteButton({ record }: { record: Title }) {
  const user = useStore(authStore, (state) => state.user);
  const { push } = useNavigation();
  const queryClient = useQueryClient();
  const favorite = useQuery({
    queryKey: favoriteKey(record.slug),
    queryFn: () => getFavorite(record.slug),
    enabled: user !== null,
  });
  const change = useMutation({
    mutationFn: (on: boolean) => setFavorite(record.slug, on),
    onSuccess: (value) => {
      // The heart shows what the service answered, not what was asked.
      queryClient.setQueryData(favoriteKey(record.slug), value);
      void queryClient.invalidateQueries({ queryKey: FAVORITES_KEY });
    },
  });
  // A failed read leaves the outline; a guest never sees a filled heart.
  const isFavorite = user !== null && !favorite.isError && favorite.data === true;

  const onPress = () => {
    if (user === null) {
      push('/login');
      return;
    }
    if (change.isPending) return;
    change.mutate(favoriteRequest(favorite.isError ? undefined : favorite.data));
  };

  return (
    <button
      type="button"
      className={styles.favorite}
      aria-label={FAVORITE_LABEL}
      aria-pressed={isFavorite}
      onClick={onPress}
    >
      <HeartIcon
        size={24}
        weight={isFavorite ? 'fill' : 'regular'}
        color={isFavorite ? colors.pink : colors.text}
        aria-hidden="true"
      />
    </button>
  );
}

function SeasonsBlock({
  slug,
  seasons,
  record,
}: {
  slug: string;
  seasons: SeasonDownloads[];
  record: Title;
}) {
  const { push } = useNavigation();
  return (
    <section>
      <h2 className={styles.heading}>{SEASONS_HEADING}</h2>
      {seasons.map((season, seasonIndex) => (
        <div key={`${String(season.season)}-${String(seasonIndex)}`} className={styles.seasonGroup}>
          <p className={styles.season} dir="auto">
            {seasonLabel(season.season)}
          </p>
          <div className={styles.episodes}>
            {season.episodes.map((episode, episodeIndex) => (
              <div
                key={`${String(episode.episode)}-${String(episodeIndex)}`}
                className={styles.episodeItem}
              >
                <button
                  type="button"
                  className={styles.episode}
                  aria-label={episodeAccessibleName(episode.episode)}
                  onClick={() =>
                    push(
                      routePath('/watch/[slug]', {
                        slug,
                        season: season.season,
                        episode: episode.episode,
                      }),
                    )
                  }
                >
                  <PlayIcon
                    size={16}
                    weight="regular"
                    color={colors.brandLight}
                    aria-hidden="true"
                  />
                  <span dir="auto">{episodeLabel(episode.episode)}</span>
                </button>
                <DownloadButton
                  title={record}
                  season={season.season}
                  episode={episode.episode}
                  compact
                />
              </div>
            ))}
          </div>
        </div>
      ))}
    </section>
  );
}

/**
 * The page of one title. While the record is the list's copy (`partial`), only what a
 * list knows is drawn (hero, names, meta line, synopsis) and the rest is loading.
 */
function TitleDetail({ slug, record, partial }: { slug: string; record: Title; partial: boolean }) {
  const { back } = useNavigation();
  return (
    <div className={styles.scroller} data-scroller="title">
      <div
        className={styles.hero}
        style={
          record.backdropUrl
            ? { backgroundImage: `url(${JSON.stringify(record.backdropUrl)})` }
            : undefined
        }
      >
        <div className={styles.heroShade} />
        <BackButton onPress={back} style={{ position: 'absolute', top: 52, right: 16 }} />
      </div>
      <div className={styles.body}>
        <h1 className={styles.name} dir="auto">
          {displayName(record)}
        </h1>
        {record.originalTitle ? (
          <p className={styles.original} dir="auto">
            {record.originalTitle}
          </p>
        ) : null}
        <MetaLine fields={record} />
        {partial ? (
          <>
            <p className={styles.synopsis} dir="auto">
              {synopsisText(record.overview)}
            </p>
            <LoadingState />
          </>
        ) : (
          <FullBody slug={slug} record={record} />
        )}
      </div>
    </div>
  );
}

function FullBody({ slug, record }: { slug: string; record: Title }) {
  const { push } = useNavigation();
  return (
    <>
      <div className={styles.actions}>
        {showsPlayButton(record) ? (
          <>
            <button
              type="button"
              className={styles.play}
              onClick={() => push(routePath('/watch/[slug]', { slug }))}
            >
              <PlayIcon size={20} weight="fill" color={colors.text} aria-hidden="true" />
              {PLAY_LABEL}
            </button>
            <DownloadButton title={record} />
          </>
        ) : null}
        <FavoriteButton record={record} />
      </div>
      <p className={styles.synopsis} dir="auto">
        {synopsisText(record.overview)}
      </p>
      {record.type === 'series' ? (
        <SeasonsBlock slug={slug} seasons={record.downloads} record={record} />
      ) : null}
      <section>
        <h2 className={styles.heading}>{GENRES_HEADING}</h2>
        <p className={styles.meta} dir="auto">
          {genresLine(record.genres)}
        </p>
      </section>
      {record.actors.length > 0 ? (
        <section>
          <h2 className={styles.heading}>{CAST_HEADING}</h2>
          <p className={styles.meta} dir="auto">
            {joinNames(record.actors)}
          </p>
        </section>
      ) : null}
      <CommentsSection slug={slug} />
    </>
  );
}

/** One film or series: hero, names, actions, synopsis, seasons, genres and cast. */
export function TitleScreen() {
  const slug = useRouteParam('slug');
  const { back } = useNavigation();
  const queryClient = useQueryClient();
  const title = useQuery({
    queryKey: titleKey(slug),
    queryFn: () => getTitle(slug),
    // What the card that opened this page already knew, while the record loads.
    placeholderData: () => findListedTitle(queryClient, slug),
  });

  if (title.isError || (!title.isPending && !title.data)) {
    return (
      <div className={styles.bare}>
        <div className={styles.bareHeader}>
          <BackButton onPress={back} />
        </div>
        <div>
          <ErrorState message={title.error?.message} onRetry={() => void title.refetch()} />
        </div>
      </div>
    );
  }
  if (title.isPending) {
    return (
      <div className={styles.bare}>
        <div className={styles.bareHeader}>
          <BackButton onPress={back} />
        </div>
        <div>
          <LoadingState />
        </div>
      </div>
    );
  }
  return <TitleDetail slug={slug} record={title.data} partial={title.isPlaceholderData} />;
}

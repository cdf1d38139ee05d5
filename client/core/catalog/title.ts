import { asObject, listOf, numberOr, textOr, toNumberOr } from '../json';

export type TitleType = 'movie' | 'series';
export type AudioType = 'dubbed' | 'subtitled' | 'original';

export interface TitleGenre {
  slug: string;
  name: string;
}

export interface TitlePerson {
  id: string;
  slug: string;
  name: string;
  originalName: string | null;
  imageUrl: string | null;
  role: string | null;
  characterName: string | null;
}

export interface SubtitleTrack {
  id: string;
  label: string;
  language: string;
  playbackUrl: string;
  isDefault: boolean;
  offsetMs: number;
}

export interface MediaFile {
  id: string;
  downloadUrl: string;
  sizeBytes: number | null;
  subtitles: SubtitleTrack[];
}

export interface FileGroup {
  title: string;
  files: MediaFile[];
}

export interface QualityGroup {
  /** A label such as a resolution name, shown to the user. */
  quality: string;
  titles: FileGroup[];
}

export interface AudioVariant {
  audioType: AudioType;
  qualities: QualityGroup[];
}

export interface EpisodeDownloads {
  episode: number;
  audioVariants: AudioVariant[];
}

export interface SeasonDownloads {
  season: number;
  episodes: EpisodeDownloads[];
}

interface TitleCommon {
  id: string;
  slug: string;
  title: string;
  persianTitle: string | null;
  originalTitle: string | null;
  tagline: string | null;
  overview: string | null;
  releaseDate: string | null;
  durationMinutes: number | null;
  imdbRating: number | null;
  imdbVotes: number | null;
  ageRating: string | null;
  countries: string[];
  hasPersianDub: boolean;
  hasPersianSubtitle: boolean;
  posterUrl: string | null;
  backdropUrl: string | null;
  genres: TitleGenre[];
  actors: TitlePerson[];
  directors: TitlePerson[];
  writers: TitlePerson[];
}

/** A film carries audio variants; a series carries seasons. */
export type Title =
  | (TitleCommon & { type: 'movie'; downloads: AudioVariant[] })
  | (TitleCommon & { type: 'series'; downloads: SeasonDownloads[] });

export interface Pagination {
  currentPage: number;
  perPage: number;
  lastPage: number;
  total: number;
  hasMore: boolean;
}

export interface PageResult<T> {
  items: T[];
  pagination: Pagination;
}

const text = (value: unknown): string => textOr(value, '');
const optionalText = (value: unknown): string | null => textOr(value, null);
const optionalNumber = (value: unknown): number | null => numberOr(value, null);

function mapGenre(value: unknown): TitleGenre {
  const genre = asObject(value);
  return { slug: text(genre.slug), name: text(genre.name) };
}

function mapPerson(value: unknown): TitlePerson {
  const person = asObject(value);
  return {
    id: text(person.id),
    slug: text(person.slug),
    name: text(person.name),
    originalName: optionalText(person.original_name),
    imageUrl: optionalText(person.image_url),
    role: optionalText(person.role),
    characterName: optionalText(person.character_name),
  };
}

function mapSubtitle(value: unknown): SubtitleTrack {
  const track = asObject(value);
  return {
    id: text(track.id),
    label: textOr(track.label, 'زیرنویس'),
    language: textOr(track.language, 'fa'),
    playbackUrl: textOr(track.playback_url, textOr(track.download_url, '')),
    isDefault: track.is_default === true,
    offsetMs: numberOr(track.offset_ms, 0),
  };
}

function mapFile(value: unknown): MediaFile {
  const file = asObject(value);
  return {
    id: text(file.id),
    downloadUrl: text(file.download_url),
    sizeBytes: optionalNumber(file.size_bytes),
    subtitles: listOf(file.subtitles).map(mapSubtitle),
  };
}

function mapFileGroup(value: unknown): FileGroup {
  const group = asObject(value);
  return { title: text(group.title), files: listOf(group.files).map(mapFile) };
}

function mapQuality(value: unknown): QualityGroup {
  const quality = asObject(value);
  return { quality: text(quality.quality), titles: listOf(quality.titles).map(mapFileGroup) };
}

function mapAudioVariant(value: unknown): AudioVariant {
  const variant = asObject(value);
  const audioType: AudioType =
    variant.audio_type === 'dubbed' || variant.audio_type === 'subtitled'
      ? variant.audio_type
      : 'original';
  return { audioType, qualities: listOf(variant.qualities).map(mapQuality) };
}

function mapEpisode(value: unknown): EpisodeDownloads {
  const episode = asObject(value);
  return {
    episode: numberOr(episode.episode, 0),
    audioVariants: listOf(episode.audio_variants).map(mapAudioVariant),
  };
}

function mapSeason(value: unknown): SeasonDownloads {
  const season = asObject(value);
  return { season: numberOr(season.season, 0), episodes: listOf(season.episodes).map(mapEpisode) };
}

/** Maps any value, even null, to a Title; never fails, fills defaults. */
export function mapTitle(value: unknown): Title {
  const title = asObject(value);
  const common: TitleCommon = {
    id: text(title.id),
    slug: text(title.slug),
    title: text(title.title),
    persianTitle: optionalText(title.persian_title),
    originalTitle: optionalText(title.original_title),
    tagline: optionalText(title.tagline),
    overview: optionalText(title.overview),
    releaseDate: optionalText(title.release_date),
    durationMinutes: optionalNumber(title.duration_minutes),
    imdbRating: optionalNumber(title.imdb_rating),
    imdbVotes: optionalNumber(title.imdb_votes),
    ageRating: optionalText(title.age_rating),
    countries: listOf(title.countries).filter((c): c is string => typeof c === 'string'),
    hasPersianDub: title.has_persian_dub === true,
    hasPersianSubtitle: title.has_persian_subtitle === true,
    posterUrl: optionalText(title.poster_url),
    backdropUrl: optionalText(title.backdrop_url),
    genres: listOf(title.genres).map(mapGenre),
    actors: listOf(title.actors).map(mapPerson),
    directors: listOf(title.directors).map(mapPerson),
    writers: listOf(title.writers).map(mapPerson),
  };
  // The same member holds seasons for a series and audio variants for a film.
  return title.type === 'series'
    ? { ...common, type: 'series', downloads: listOf(title.downloads).map(mapSeason) }
    : { ...common, type: 'movie', downloads: listOf(title.downloads).map(mapAudioVariant) };
}

/** Paging of catalogue and comment answers; numeric texts such as "3" count as numbers. */
export function mapPagination(value: unknown): Pagination {
  const pagination = asObject(value);
  return {
    currentPage: toNumberOr(pagination.current_page, 1),
    perPage: toNumberOr(pagination.per_page, 20),
    lastPage: toNumberOr(pagination.last_page, 1),
    total: toNumberOr(pagination.total, 0),
    hasMore: pagination.has_more === true,
  };
}

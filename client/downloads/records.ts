// The download entry record, its storage keys and the pure rules around it:
// the choices a title offers, size texts, file names and the texts of a card.
import type { AudioVariant, Title, TitleType } from '../core';
import { AUDIO_LABELS } from '../playback/choices';
import type { PlaybackChoice } from '../playback/choices';

export const DOWNLOADS_KEY = 'noralux.downloads.v1';
export const DOWNLOAD_DIRECTORY_KEY = 'noralux.download-directory.v1';

export const DOWNLOAD_MESSAGES = {
  interrupted: 'دانلود متوقف شده است؛ دوباره تلاش کنید.',
  failed: 'دانلود فایل انجام نشد. دوباره تلاش کنید.',
  notFound: 'فایل دانلودی پیدا نشد.',
  noLongerOffered: 'فایل این فیلم دیگر برای دانلود در دسترس نیست.',
} as const;

export type DownloadStatus = 'downloading' | 'paused' | 'completed' | 'error';

/** What a ranged request needs to continue a paused transfer. */
export interface DownloadResumeData {
  bytesWritten: number;
  totalBytes: number | null;
  /** The entity tag or date the bytes on disk came with. */
  validator: string;
}

export interface DownloadEntry {
  /** The file id. */
  id: string;
  slug: string;
  title: string;
  originalTitle: string | null;
  posterUrl: string | null;
  type: TitleType;
  season: number | null;
  episode: number | null;
  quality: string;
  audioLabel: string;
  fileId: string;
  localUri: string;
  fileName: string;
  bytesWritten: number;
  totalBytes: number | null;
  status: DownloadStatus;
  error: string | null;
  createdAt: string;
  completedAt: string | null;
  resumeData?: DownloadResumeData;
}

function variantsOf(title: Title, season: number | null, episode: number | null): AudioVariant[] {
  if (title.type === 'series') {
    const chosenSeason = title.downloads.find((s) => s.season === season);
    const chosenEpisode = chosenSeason?.episodes.find((e) => e.episode === episode);
    return chosenEpisode?.audioVariants ?? [];
  }
  return title.downloads.filter((variant) => Boolean(variant.audioType));
}

/**
 * Every file of the film, or of exactly the given episode of a series (no
 * fallback to another season or episode): variant, quality, group, file.
 */
export function getDownloadChoices(
  title: Title,
  season: number | null = null,
  episode: number | null = null,
): PlaybackChoice[] {
  const choices: PlaybackChoice[] = [];
  for (const variant of variantsOf(title, season, episode)) {
    const audioLabel = AUDIO_LABELS[variant.audioType];
    for (const group of variant.qualities) {
      for (const fileGroup of group.titles) {
        for (const file of fileGroup.files) {
          choices.push({
            label: `${group.quality} · ${audioLabel}`,
            quality: group.quality,
            audio: variant.audioType,
            audioLabel,
            file,
          });
        }
      }
    }
  }
  return choices;
}

const GIB = 1073741824;
const MIB = 1048576;
const tenths = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 1 });
const whole = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 0 });

/** "۱٫۵ گیگابایت", "۱ مگابایت", or "حجم نامشخص" without a size. */
export function formatFileSize(size: number | null | undefined): string {
  if (size === null || size === undefined || !Number.isFinite(size) || size <= 0) {
    return 'حجم نامشخص';
  }
  const gigabytes = size / GIB;
  if (gigabytes >= 1) return `${tenths.format(Math.round(gigabytes * 10) / 10)} گیگابایت`;
  return `${whole.format(Math.max(1, Math.floor(size / MIB + 0.5)))} مگابایت`;
}

function cut(text: string, length: number): string {
  return Array.from(text).slice(0, length).join('');
}

const pad = (value: number) => String(value).padStart(2, '0');

/**
 * slug-S01E02-quality-idtail.ext: the slug with runs of anything but letters,
 * digits, ".", "_" and "-" turned into "-", the quality in ASCII letters and
 * digits, the last 8 characters of the file id, and the address's extension
 * when it is a known video one.
 */
export function downloadFileName(input: {
  slug: string;
  season: number | null;
  episode: number | null;
  quality: string;
  fileId: string;
  url: string;
}): string {
  const slug = cut(input.slug.replace(/[^\p{L}\p{N}._-]+/gu, '-'), 80) || 'noralux';
  const episode =
    input.season !== null && input.episode !== null
      ? `-S${pad(input.season)}E${pad(input.episode)}`
      : '';
  const quality = cut(input.quality.replace(/[^a-zA-Z0-9]+/g, '-'), 20) || 'video';
  const path = input.url.split('?')[0] ?? '';
  const extension = /\.(mp4|mkv|webm|mov|m4v|avi)$/i.exec(path)?.[1]?.toLowerCase() ?? 'mp4';
  return `${slug}${episode}-${quality}-${input.fileId.slice(-8)}.${extension}`;
}

function isEntryLike(value: unknown): value is DownloadEntry {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.id === 'string' &&
    typeof entry.localUri === 'string' &&
    typeof entry.fileId === 'string'
  );
}

/**
 * The stored list as read at start: anything but a JSON list reads as empty,
 * only objects with a text id, localUri and fileId stay, and a transfer that was
 * running when the program ended is an error the user may resume.
 */
export function parseStoredDownloads(text: string | null): DownloadEntry[] {
  let stored: unknown;
  try {
    stored = JSON.parse(text ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(isEntryLike)
    .map((entry) =>
      entry.status === 'downloading'
        ? { ...entry, status: 'error' as const, error: DOWNLOAD_MESSAGES.interrupted }
        : entry,
    );
}

const percent = new Intl.NumberFormat('fa-IR', { maximumFractionDigits: 0 });

/** The card's status line. */
export function downloadStatusLine(
  entry: Pick<DownloadEntry, 'status' | 'error' | 'bytesWritten' | 'totalBytes'>,
): string {
  switch (entry.status) {
    case 'completed':
      return 'آمادهٔ پخش آفلاین';
    case 'paused':
      return 'دانلود متوقف شده';
    case 'error':
      return entry.error || 'دانلود ناموفق بود';
    default:
      break;
  }
  const { bytesWritten, totalBytes } = entry;
  if (totalBytes !== null && totalBytes > 0) {
    const share = Math.min(100, Math.round((bytesWritten / totalBytes) * 100));
    return `${percent.format(share)}٪ · ${formatFileSize(bytesWritten)} از ${formatFileSize(totalBytes)}`;
  }
  if (bytesWritten > 0) return `${formatFileSize(bytesWritten)} دانلود شده`;
  return 'در حال شروع دانلود…';
}

/** "فصل 1 · قسمت 2 · 1080p · دوبله فارسی", or "فیلم · …" for a film. */
export function downloadMetaLine(
  entry: Pick<DownloadEntry, 'type' | 'season' | 'episode' | 'quality' | 'audioLabel'>,
): string {
  const kind = entry.type === 'series' ? `فصل ${entry.season} · قسمت ${entry.episode}` : 'فیلم';
  return [kind, entry.quality, entry.audioLabel].join(' · ');
}

/** The progress track's filled share, 0 to 1. */
export function progressShare(entry: Pick<DownloadEntry, 'bytesWritten' | 'totalBytes'>): number {
  if (entry.totalBytes === null || entry.totalBytes <= 0) return 0;
  return Math.min(1, entry.bytesWritten / entry.totalBytes);
}

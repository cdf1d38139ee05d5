// Small catalogue records for the playback tests, in the service's own JSON shape.
import { mapTitle } from '../../core';
import type { Title } from '../../core';

interface FileSpec {
  id: string;
  url?: string;
  subtitles?: { id: string; is_default?: boolean; offset_ms?: number; language?: string }[];
}

/** One audio variant: quality name to the files of its single group. */
export function variant(audioType: string, qualities: Record<string, FileSpec[]>) {
  return {
    audio_type: audioType,
    qualities: Object.entries(qualities).map(([quality, files]) => ({
      quality,
      titles: [
        {
          title: quality,
          files: files.map((file) => ({
            id: file.id,
            download_url: file.url ?? `/media/files/${file.id}/x.mp4`,
            subtitles: (file.subtitles ?? []).map((track) => ({
              label: track.language === 'en' ? 'English' : 'فارسی',
              language: 'fa',
              playback_url: `/api/v1/subtitles/${track.id}.vtt`,
              ...track,
            })),
          })),
        },
      ],
    })),
  };
}

export function film(slug: string, downloads: unknown[]): Title {
  return mapTitle({ slug, title: `Film ${slug}`, type: 'movie', downloads });
}

/** Seasons as [season number, episode numbers]; every episode has one original 480p file. */
export function series(slug: string, seasons: [number, number[]][]): Title {
  return mapTitle({
    slug,
    title: `Series ${slug}`,
    type: 'series',
    downloads: seasons.map(([season, episodes]) => ({
      season,
      episodes: episodes.map((episode) => ({
        episode,
        audio_variants: [
          variant('original', { '480p': [{ id: `s${String(season)}e${String(episode)}` }] }),
        ],
      })),
    })),
  });
}

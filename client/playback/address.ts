// Where a chosen file is fetched from, and with which header.
import type { MediaFile } from '../core';

export type PlaybackContentType = 'auto' | 'hls';

/** What the source selector and, in the end, the video view receive. */
export interface PlaybackSource {
  uri: string;
  /** When present, exactly one entry: Authorization = "Bearer <token>". */
  headers?: Readonly<Record<string, string>>;
  contentType: PlaybackContentType;
}

/** Archive files are played from an expiring address the service hands out. */
export function isArchiveFile(file: Pick<MediaFile, 'downloadUrl'>): boolean {
  return file.downloadUrl.includes('/archive/');
}

/**
 * A full http(s) address stays as it is; anything else is joined to the service
 * origin with exactly one "/" between them. The scheme is matched in any letter case.
 */
export function absoluteAddress(address: string, serviceOrigin: string): string {
  if (/^https?:\/\//i.test(address)) return address;
  return address.startsWith('/') ? `${serviceOrigin}${address}` : `${serviceOrigin}/${address}`;
}

export interface SourceInputs {
  /** The current choice's file address; null without a current choice. */
  downloadUrl: string | null;
  mayPlay: boolean;
  /** The external answer's address for an archive file, once it has arrived. */
  externalUrl: string | null;
  token: string | null;
  serviceOrigin: string;
}

/** The source of the current choice, or null while there is nothing to play yet. */
export function playbackSourceFor(inputs: SourceInputs): PlaybackSource | null {
  const { downloadUrl, mayPlay, externalUrl, token, serviceOrigin } = inputs;
  if (downloadUrl === null || !mayPlay) return null;
  if (isArchiveFile({ downloadUrl })) {
    if (externalUrl === null) return null;
    return { uri: absoluteAddress(externalUrl, serviceOrigin), contentType: 'auto' };
  }
  const uri = absoluteAddress(downloadUrl, serviceOrigin);
  if (!token) return { uri, contentType: 'auto' };
  return { uri, headers: { Authorization: `Bearer ${token}` }, contentType: 'auto' };
}

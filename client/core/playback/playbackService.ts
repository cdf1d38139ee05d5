import { apiRequest, apiTextRequest } from '../api/client';
import { getApiBaseUrl } from '../api/config';
import { asObject, textOr } from '../json';

/** A signed, expiring address of an archive file; played without the bearer header. */
export interface ExternalPlaybackUrl {
  url: string;
  expiresAt: string;
}

export async function getExternalPlaybackUrl(fileId: string): Promise<ExternalPlaybackUrl> {
  const { data } = await apiRequest(`playback/external-files/${encodeURIComponent(fileId)}`, {
    authenticated: true,
  });
  const answer = asObject(data);
  return { url: textOr(answer.url, ''), expiresAt: textOr(answer.expires_at, '') };
}

/**
 * The text of one subtitle. The service applies the timing correction itself: the
 * offset in milliseconds travels as the `offset` parameter, replacing any given one.
 */
export async function getPlaybackSubtitle(address: string, offsetMs: number): Promise<string> {
  let target = address;
  try {
    const url = new URL(address, `${getApiBaseUrl()}/`);
    url.searchParams.set('offset', String(offsetMs));
    target = url.href;
  } catch {
    // A malformed address is refused by the text door with its own message.
  }
  return apiTextRequest(target, { authenticated: true });
}

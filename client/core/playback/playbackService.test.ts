import { beforeEach, describe, expect, it } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { tokenStore } from '../auth/tokenStore';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { getExternalPlaybackUrl, getPlaybackSubtitle } from './playbackService';

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.set('tok-9');
});

describe('getPlaybackSubtitle', () => {
  it.each([
    ['subtitles/s1.vtt', -1500, `${BASE}/subtitles/s1.vtt?offset=-1500`],
    [
      '/api/v1/subtitles/s1.vtt?lang=fa&offset=7',
      2000,
      `${BASE}/subtitles/s1.vtt?lang=fa&offset=2000`,
    ],
    [`${BASE}/subtitles/s2.vtt`, 0, `${BASE}/subtitles/s2.vtt?offset=0`],
  ])('fetches %s with offset %d as %s', async (address, offset, expected) => {
    web.answer({ text: 'WEBVTT' });
    expect(await getPlaybackSubtitle(address, offset)).toBe('WEBVTT');
    expect(web.request(0).url).toBe(expected);
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer tok-9']);
    expect(web.request(0).headers).toContainEqual(['Accept', 'text/vtt, text/plain;q=0.9']);
  });

  it('refuses an address off the API origin without sending it', async () => {
    await expect(getPlaybackSubtitle('https://elsewhere.test/x.vtt', 0)).rejects.toThrow(
      'آدرس زیرنویس معتبر نیست.',
    );
    expect(web.requests).toHaveLength(0);
  });
});

describe('getExternalPlaybackUrl', () => {
  it('asks for the encoded file id with the token and maps the answer', async () => {
    web.answer({
      json: envelope({ url: '/media/external/f 1', expires_at: '2030-01-01T00:00:00Z' }),
    });
    expect(await getExternalPlaybackUrl('f 1/2')).toEqual({
      url: '/media/external/f 1',
      expiresAt: '2030-01-01T00:00:00Z',
    });
    expect(web.request(0).url).toBe(`${BASE}/playback/external-files/f%201%2F2`);
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer tok-9']);
  });
});

import { describe, expect, it } from 'vitest';
import { absoluteAddress, isArchiveFile, playbackSourceFor } from './address';
import type { SourceInputs } from './address';

const ORIGIN = 'https://svc.test';

describe('absolute rule', () => {
  it.each([
    ['http://cdn.test/a.mp4', 'http://cdn.test/a.mp4'],
    ['https://cdn.test/a.mp4?x=1', 'https://cdn.test/a.mp4?x=1'],
    ['HTTPS://cdn.test/a.mp4', 'HTTPS://cdn.test/a.mp4'],
    ['/media/files/f1/a.mp4', `${ORIGIN}/media/files/f1/a.mp4`],
    ['media/files/f1/a.mp4', `${ORIGIN}/media/files/f1/a.mp4`],
    ['ftp://x/a.mp4', `${ORIGIN}/ftp://x/a.mp4`],
    ['', `${ORIGIN}/`],
  ])('%s becomes %s', (address, expected) => {
    expect(absoluteAddress(address, ORIGIN)).toBe(expected);
  });

  it.each([
    ['/media/archive/f1/a.mkv', true],
    ['https://svc.test/media/archive/f1', true],
    ['/media/files/f1/archive.mp4', false],
    ['/media/archives/f1', false],
  ])('archive file %s: %s', (downloadUrl, expected) => {
    expect(isArchiveFile({ downloadUrl })).toBe(expected);
  });
});

describe('playback source', () => {
  const base: SourceInputs = {
    downloadUrl: '/media/files/f1/a.mp4',
    mayPlay: true,
    externalUrl: null,
    token: 'tok',
    serviceOrigin: ORIGIN,
  };
  const archive = { ...base, downloadUrl: '/media/archive/f2/a.mkv' };

  it.each([
    [
      'a file with a token carries the bearer header',
      base,
      {
        uri: `${ORIGIN}/media/files/f1/a.mp4`,
        headers: { Authorization: 'Bearer tok' },
        contentType: 'auto',
      },
    ],
    [
      'a file without a token goes without headers',
      { ...base, token: null },
      {
        uri: `${ORIGIN}/media/files/f1/a.mp4`,
        contentType: 'auto',
      },
    ],
    [
      'an empty token counts as none',
      { ...base, token: '' },
      {
        uri: `${ORIGIN}/media/files/f1/a.mp4`,
        contentType: 'auto',
      },
    ],
    ['an archive file waits for its external address', archive, null],
    [
      'an archive file plays its relative external address without the token',
      {
        ...archive,
        externalUrl: 'media/external/f2/a.mkv?signature=s',
      },
      { uri: `${ORIGIN}/media/external/f2/a.mkv?signature=s`, contentType: 'auto' },
    ],
    [
      'an absolute external address stays',
      { ...archive, externalUrl: 'https://cdn.test/x' },
      {
        uri: 'https://cdn.test/x',
        contentType: 'auto',
      },
    ],
    ['no right to play, no source', { ...base, mayPlay: false }, null],
    ['no current choice, no source', { ...base, downloadUrl: null }, null],
  ])('%s', (_name, inputs, expected) => {
    expect(playbackSourceFor(inputs)).toEqual(expected);
  });
});

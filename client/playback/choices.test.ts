import { describe, expect, it } from 'vitest';
import {
  buildChoices,
  distinctAudios,
  distinctQualities,
  episodeChips,
  indexForAudio,
  indexForQuality,
  nextEpisode,
  resolvedEpisode,
} from './choices';
import { film, series, variant } from './testing/fixtures';

const movie = film('m', [
  variant('original', {
    '1080p': [{ id: 'o1080' }],
    '720p': [{ id: 'o720' }],
    '480p': [{ id: 'o480' }],
  }),
  variant('subtitled', { '720p': [{ id: 's720' }, { id: 's720b' }], '480p': [{ id: 's480' }] }),
  variant('dubbed', { '480p': [{ id: 'd480' }] }),
]);
const movieChoices = buildChoices(movie, NaN, NaN);
const ids = (title = movie, s = NaN, e = NaN) => buildChoices(title, s, e).map((c) => c.file.id);

describe('choice list', () => {
  it('lists a film variant by variant, quality by quality, file by file', () => {
    expect(ids()).toEqual(['o1080', 'o720', 'o480', 's720', 's720b', 's480', 'd480']);
    expect(movieChoices[3]).toMatchObject({
      label: '720p · زیرنویسدار',
      quality: '720p',
      audio: 'subtitled',
      audioLabel: 'زیرنویسدار',
    });
    expect(distinctQualities(movieChoices)).toEqual(['1080p', '720p', '480p']);
    expect(distinctAudios(movieChoices)).toEqual(['original', 'subtitled', 'dubbed']);
  });

  const show = series('s', [
    [1, [1, 2]],
    [2, [1, 3]],
  ]);
  it.each([
    [
      'no season or episode: first episode of the first season',
      NaN,
      NaN,
      's1e1',
      { season: 1, episode: 1 },
    ],
    ['season and episode found', 2, 3, 's2e3', { season: 2, episode: 3 }],
    [
      'unknown season: the asked episode in the first season',
      9,
      2,
      's1e2',
      { season: 1, episode: 2 },
    ],
    ['unknown episode: the season first episode', 2, 7, 's2e1', { season: 2, episode: 1 }],
  ])('series, %s', (_name, s, e, expected, played) => {
    expect(ids(show, s, e)).toEqual([expected]);
    expect(resolvedEpisode(show, s, e)).toEqual(played);
  });

  it('is empty for empty downloads and for a season without episodes', () => {
    expect(ids(film('e', []))).toEqual([]);
    expect(ids(series('x', [[1, []]]))).toEqual([]);
    expect(ids(series('y', []))).toEqual([]);
  });
});

describe('changing quality and audio', () => {
  const at = (id: string) => movieChoices.findIndex((c) => c.file.id === id);
  it.each([
    ['quality with the current audio', at('s480'), '720p', 's720'],
    ['quality without the current audio falls to its first file', at('s720'), '1080p', 'o1080'],
    ['quality the dub lacks moves the audio too', at('d480'), '720p', 'o720'],
  ])('%s', (_name, from, quality, expected) => {
    const index = indexForQuality(movieChoices, from, quality);
    expect(movieChoices[index ?? -1]?.file.id).toBe(expected);
  });

  it.each([
    ['audio with the current quality', at('o480'), 'dubbed', 'd480'],
    ['audio without the current quality falls to its first file', at('o1080'), 'subtitled', 's720'],
    ['back to the original at the same quality', at('s480'), 'original', 'o480'],
  ] as const)('%s', (_name, from, audio, expected) => {
    const index = indexForAudio(movieChoices, from, audio);
    expect(movieChoices[index ?? -1]?.file.id).toBe(expected);
  });

  it('answers null for a quality no file has', () => {
    expect(indexForQuality(movieChoices, 0, '4K')).toBeNull();
  });
});

describe('episodes', () => {
  const show = series('s', [
    [1, [1, 2]],
    [10, [11]],
  ]);
  it('gives one chip per episode in Western digits', () => {
    expect(episodeChips(show).map((c) => c.label)).toEqual([
      'فصل 1، قسمت 1',
      'فصل 1، قسمت 2',
      'فصل 10، قسمت 11',
    ]);
    expect(episodeChips(movie)).toEqual([]);
  });

  it.each([
    [
      { season: 1, episode: 1 },
      { season: 1, episode: 2 },
    ],
    [
      { season: 1, episode: 2 },
      { season: 10, episode: 11 },
    ],
    [{ season: 10, episode: 11 }, null],
    [null, null],
  ])('after %j comes %j', (playing, expected) => {
    const next = nextEpisode(show, playing);
    expect(next === null ? null : { season: next.season, episode: next.episode }).toEqual(expected);
  });
});

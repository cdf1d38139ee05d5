// @vitest-environment node
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type { Input } from 'mediabunny';
import { openMediaInput } from './byteSource';
import { describeMatroska, isMatroska } from './probe';
import { servedFile } from './testing/fakeFetch';
import { fixtureBytes, FIXTURE_TIMEOUT_MS, makeFixtures } from './testing/mediaFixtures';
import type { FixtureName } from './testing/mediaFixtures';

const inputs: Input[] = [];
afterEach(() => {
  for (const input of inputs.splice(0)) input.dispose();
});

function inputOf(name: FixtureName): Input {
  const file = servedFile(fixtureBytes(name));
  const input = openMediaInput(`http://localhost:8080/media/files/f1/${name}`, {
    fetch: file.fetch,
    onBackgroundError: () => undefined,
  });
  inputs.push(input);
  return input;
}

const anyType = (): boolean => true;

// Real files are demuxed and muxed here; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 60_000 });
beforeAll(
  () =>
    makeFixtures(
      'short',
      'mp4',
      'webm',
      'unknown',
      'twoOfEach',
      'videoOnly',
      'audioOnly',
      'noDuration',
    ),
  FIXTURE_TIMEOUT_MS,
);
describe('container detection', () => {
  it.each([
    ['short', true],
    ['mp4', false],
    ['webm', false],
  ] as const)('%s is Matroska: %s', async (name, expected) => {
    expect(await isMatroska(inputOf(name))).toBe(expected);
  });

  it('fails on a file no container fits', async () => {
    await expect(isMatroska(inputOf('unknown'))).rejects.toThrow(/format/i);
  });
});

describe('a Matroska file described', () => {
  it('gives both tracks, their codecs and configurations, the MIME type and the duration', async () => {
    const media = await describeMatroska(inputOf('short'), anyType);
    expect([media.videoCodec, media.audioCodec]).toEqual(['avc', 'aac']);
    expect(media.mimeType).toMatch(/^video\/mp4; codecs="avc1\.[0-9a-f]{6}, mp4a\.40\.2"$/);
    expect(media.videoConfig).toMatchObject({ codedWidth: 128, codedHeight: 72 });
    expect(media.videoConfig.description).toBeDefined();
    expect(media.audioConfig).toMatchObject({ sampleRate: 22050, numberOfChannels: 1 });
    expect(media.duration).toBeCloseTo(14, 0);
  });

  it('plays the tracks flagged default', async () => {
    const input = inputOf('twoOfEach');
    const media = await describeMatroska(input, anyType);
    const [, secondVideo] = await input.getVideoTracks();
    const [, secondAudio] = await input.getAudioTracks();
    expect(media.video).toBe(secondVideo);
    expect(media.audio).toBe(secondAudio);
    expect(media.videoConfig).toMatchObject({ codedWidth: 96, codedHeight: 54 });
  });

  it.each([
    ['videoOnly', 'Missing media track', anyType],
    ['audioOnly', 'Missing media track', anyType],
    ['noDuration', 'Missing duration', anyType],
    ['short (type refused)', 'Unsupported codec', (): boolean => false],
  ] as const)('%s fails with "%s"', async (label, text, supported) => {
    const name = label.split(' ')[0] as FixtureName;
    await expect(describeMatroska(inputOf(name), supported)).rejects.toThrow(text);
  });
});

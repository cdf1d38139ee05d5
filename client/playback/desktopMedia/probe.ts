// What the adapter learns about a file before it plays it: the container, and for a
// Matroska file the two tracks it plays, their codecs, the MIME type of the fragments
// made from them and the duration from the header.
import { MATROSKA } from 'mediabunny';
import type { AudioCodec, Input, InputAudioTrack, InputVideoTrack, VideoCodec } from 'mediabunny';
import { FAILURES } from './constants';

export interface MatroskaMedia {
  video: InputVideoTrack;
  audio: InputAudioTrack;
  videoCodec: VideoCodec;
  audioCodec: AudioCodec;
  videoConfig: VideoDecoderConfig;
  audioConfig: AudioDecoderConfig;
  mimeType: string;
  /** Seconds. */
  duration: number;
}

/**
 * True for Matroska, false for any other container the toolkit recognises (it tells
 * HLS, MP4, QuickTime, Matroska, WebM, WAVE, Ogg, FLAC, MP3, ADTS and MPEG-TS apart,
 * in that order). An unrecognised file fails with the toolkit's error.
 */
export async function isMatroska(input: Input): Promise<boolean> {
  return (await input.getFormat()) === MATROSKA;
}

/** The tracks, codecs and duration of a Matroska input; fails with the adapter's texts. */
export async function describeMatroska(
  input: Input,
  isTypeSupported: (type: string) => boolean,
): Promise<MatroskaMedia> {
  const video = await input.getPrimaryVideoTrack();
  const audio = await input.getPrimaryAudioTrack();
  if (!video || !audio) throw new Error(FAILURES.missingTrack);

  const videoCodec = video.codec;
  const audioCodec = audio.codec;
  const videoConfig = await video.getDecoderConfig();
  const audioConfig = await audio.getDecoderConfig();
  if (!videoCodec || !audioCodec || !videoConfig || !audioConfig) {
    throw new Error(FAILURES.unsupportedCodec);
  }
  const videoString = await video.getCodecParameterString();
  const audioString = await audio.getCodecParameterString();
  if (!videoString || !audioString) throw new Error(FAILURES.unsupportedCodec);
  const mimeType = `video/mp4; codecs="${videoString}, ${audioString}"`;
  if (!isTypeSupported(mimeType)) throw new Error(FAILURES.unsupportedCodec);

  // A file without a duration counts as live to the toolkit; do not wait for its end.
  const duration = await input.getDurationFromMetadata(undefined, { skipLiveWait: true });
  if (duration === null || !Number.isFinite(duration) || duration <= 0) {
    throw new Error(FAILURES.missingDuration);
  }
  return { video, audio, videoCodec, audioCodec, videoConfig, audioConfig, mimeType, duration };
}

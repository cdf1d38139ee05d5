// Cuts the Matroska packets into segments that start on a video key packet and wraps
// each as a complete fragmented MP4 (initialisation part, then movie fragments),
// copying the packets as they are: nothing is decoded or encoded again.
import {
  AppendOnlyStreamTarget,
  EncodedAudioPacketSource,
  EncodedPacketSink,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
} from 'mediabunny';
import type { EncodedPacket } from 'mediabunny';
import { AudioGrid, frameSamples, onGrid } from './audioTiming';
import { FAILURES, SEGMENT_REACH_S } from './constants';
import type { MatroskaMedia } from './probe';

export interface Segment {
  /** One fragmented MP4 file. */
  bytes: ArrayBuffer;
  /** Seconds: the timestamp of the key packet the next segment starts with, or the duration. */
  end: number;
}

/** Where a segment starts and ends, in packets of the two tracks. */
export interface SegmentPlan {
  key: EncodedPacket;
  /** The next segment's first key packet; null when this segment runs to the end. */
  next: EncodedPacket | null;
  end: number;
  audioStart: EncodedPacket | null;
  /** Excluded; null: to the end of the audio track. */
  audioEnd: EncodedPacket | null;
}

function joined(pieces: Uint8Array[]): ArrayBuffer {
  const bytes = new Uint8Array(pieces.reduce((total, piece) => total + piece.byteLength, 0));
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.byteLength;
  }
  return bytes.buffer;
}

export class SegmentMaker {
  readonly #media: MatroskaMedia;
  readonly #video: EncodedPacketSink;
  readonly #audio: EncodedPacketSink;
  /** Where the audio frame grid starts: the track's first packet. */
  #audioAnchor: number | null = null;

  constructor(media: MatroskaMedia) {
    this.#media = media;
    this.#video = new EncodedPacketSink(media.video);
    this.#audio = new EncodedPacketSink(media.audio);
  }

  /** The packets of the segment that covers `from` (seconds). */
  async plan(from: number): Promise<SegmentPlan> {
    const video = this.#video;
    const key = (await video.getKeyPacket(from)) ?? (await video.getFirstKeyPacket());
    if (!key) throw new Error(FAILURES.missingKeyframe);
    let next = await video.getKeyPacket(key.timestamp + SEGMENT_REACH_S);
    if (!next || next.timestamp <= key.timestamp) next = await video.getNextKeyPacket(key);
    const end = next ? next.timestamp : this.#media.duration;
    const audioStart =
      (await this.#audio.getPacket(key.timestamp)) ?? (await this.#audio.getFirstPacket());
    const audioEnd = next ? await this.#audio.getPacket(end) : null;
    return { key, next, end, audioStart, audioEnd };
  }

  async #audioGrid(): Promise<AudioGrid> {
    this.#audioAnchor ??= (await this.#audio.getFirstPacket())?.timestamp ?? 0;
    const { audio, audioCodec } = this.#media;
    return new AudioGrid(
      this.#audioAnchor,
      audio.sampleRate,
      frameSamples(audioCodec, audio.sampleRate),
    );
  }

  /**
   * Builds the segment that covers `from`. Answers null when `disposed()` turned
   * true meanwhile; the output is then cancelled.
   */
  async make(from: number, disposed: () => boolean): Promise<Segment | null> {
    const plan = await this.plan(from);
    const { videoCodec, audioCodec, videoConfig, audioConfig } = this.#media;
    // Fragmented MP4 is written front to back: the pieces are kept as they come and
    // joined once, rather than copied into an ever-growing buffer.
    const pieces: Uint8Array[] = [];
    const output = new Output({
      format: new Mp4OutputFormat({
        fastStart: 'fragmented',
        minimumFragmentDuration: SEGMENT_REACH_S,
      }),
      target: new AppendOnlyStreamTarget(
        new WritableStream<Uint8Array>({ write: (piece) => void pieces.push(piece) }),
      ),
    });
    const videoTrack = new EncodedVideoPacketSource(videoCodec);
    const audioTrack = new EncodedAudioPacketSource(audioCodec);
    output.addVideoTrack(videoTrack);
    output.addAudioTrack(audioTrack);
    try {
      await output.start();
      const feedVideo = async () => {
        for await (const packet of this.#video.packets(plan.key, plan.next ?? undefined)) {
          if (disposed()) return;
          await videoTrack.add(packet, { decoderConfig: videoConfig });
        }
        videoTrack.close();
      };
      const feedAudio = async () => {
        if (plan.audioStart) {
          const grid = await this.#audioGrid();
          const until = plan.audioEnd ?? undefined;
          const packets = this.#audio.packets(plan.audioStart, until);
          for await (const packet of onGrid(packets, grid, plan.audioEnd)) {
            if (disposed()) return;
            await audioTrack.add(packet, { decoderConfig: audioConfig });
          }
        }
        audioTrack.close();
      };
      await Promise.all([feedVideo(), feedAudio()]);
      if (disposed()) {
        await output.cancel();
        return null;
      }
      await output.finalize();
      return { bytes: joined(pieces), end: plan.end };
    } catch (error) {
      if (output.state !== 'finalized') await output.cancel().catch(() => undefined);
      throw error;
    }
  }
}

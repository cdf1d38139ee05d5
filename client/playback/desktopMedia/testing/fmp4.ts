// Reads the timing of a fragmented MP4 file box by box, independently of the toolkit
// that wrote it: per track its kind, timescale and every sample's decode time,
// presentation time and duration (seconds).

export interface SampleTiming {
  dts: number;
  pts: number;
  duration: number;
}

export interface TrackTiming {
  kind: 'video' | 'audio' | 'other';
  timescale: number;
  samples: SampleTiming[];
}

const CONTAINERS = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl', 'moof', 'traf', 'mvex']);

interface Box {
  type: string;
  start: number;
  end: number;
  /** Where the payload begins. */
  body: number;
}

function* boxes(view: DataView, start: number, end: number): Generator<Box> {
  let at = start;
  while (at + 8 <= end) {
    let size = view.getUint32(at);
    let body = at + 8;
    if (size === 1) {
      size = Number(view.getBigUint64(at + 8));
      body += 8;
    }
    if (size < 8 || at + size > end) throw new Error(`bad box at ${at}`);
    const type = String.fromCharCode(
      view.getUint8(at + 4),
      view.getUint8(at + 5),
      view.getUint8(at + 6),
      view.getUint8(at + 7),
    );
    yield { type, start: at, end: at + size, body };
    at += size;
  }
}

export function readFragmentedMp4(bytes: ArrayBuffer | Uint8Array): Map<number, TrackTiming> {
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const tracks = new Map<number, TrackTiming>();
  let trackId = 0;
  let kind: TrackTiming['kind'] = 'other';
  let timescale = 1;
  let decodeTime = 0;
  let defaultDuration = 0;

  const visit = (start: number, end: number) => {
    for (const box of boxes(view, start, end)) {
      const { type, body } = box;
      const version = view.getUint8(body);
      const flags = view.getUint32(body) & 0xffffff;
      if (CONTAINERS.has(type)) {
        if (type === 'trak') kind = 'other';
        visit(body, box.end);
        if (type === 'trak') tracks.set(trackId, { kind, timescale, samples: [] });
      } else if (type === 'tkhd') {
        trackId = view.getUint32(body + (version === 1 ? 20 : 12));
      } else if (type === 'mdhd') {
        timescale = view.getUint32(body + (version === 1 ? 20 : 12));
      } else if (type === 'hdlr') {
        const handler = String.fromCharCode(...data.subarray(body + 8, body + 12));
        kind = handler === 'vide' ? 'video' : handler === 'soun' ? 'audio' : 'other';
      } else if (type === 'tfhd') {
        trackId = view.getUint32(body + 4);
        let at = body + 8;
        if (flags & 0x1) at += 8;
        if (flags & 0x2) at += 4;
        defaultDuration = flags & 0x8 ? view.getUint32(at) : 0;
      } else if (type === 'tfdt') {
        decodeTime = version === 1 ? Number(view.getBigUint64(body + 4)) : view.getUint32(body + 4);
      } else if (type === 'trun') {
        const track = tracks.get(trackId);
        if (!track) throw new Error(`fragment of unknown track ${trackId}`);
        const count = view.getUint32(body + 4);
        let at = body + 8;
        if (flags & 0x1) at += 4;
        if (flags & 0x4) at += 4;
        for (let index = 0; index < count; index += 1) {
          let duration = defaultDuration;
          let offset = 0;
          if (flags & 0x100) {
            duration = view.getUint32(at);
            at += 4;
          }
          if (flags & 0x200) at += 4;
          if (flags & 0x400) at += 4;
          if (flags & 0x800) {
            offset = version === 1 ? view.getInt32(at) : view.getUint32(at);
            at += 4;
          }
          const scale = track.timescale;
          track.samples.push({
            dts: decodeTime / scale,
            pts: (decodeTime + offset) / scale,
            duration: duration / scale,
          });
          decodeTime += duration;
        }
      }
    }
  };
  visit(0, data.byteLength);
  return tracks;
}

/** The presentation span of a track's samples, or null without samples. */
export function presentationSpan(track: TrackTiming): [number, number] | null {
  if (track.samples.length === 0) return null;
  let start = Infinity;
  let end = -Infinity;
  for (const sample of track.samples) {
    start = Math.min(start, sample.pts);
    end = Math.max(end, sample.pts + sample.duration);
  }
  return [start, end];
}

// A small WebVTT reader: timings and plain text, nothing else. Never fails.

export interface SubtitleCue {
  /** Seconds. */
  start: number;
  /** Seconds; the first moment after the cue, always greater than `start`. */
  end: number;
  /** Without markup; may hold line breaks. */
  text: string;
}

const ARROW = '-->';
const TIME = /^(?:(\d+):)?(\d{2}):(\d{2})[.,](\d{3})$/;

/** [hours:]mm:ss.ttt (or ,ttt) in seconds; minutes and seconds have no upper bound. */
function parseTime(text: string): number | null {
  const match = TIME.exec(text);
  if (!match) return null;
  const [, hours, minutes, seconds, millis] = match;
  return 3600 * Number(hours ?? 0) + 60 * Number(minutes) + Number(seconds) + Number(millis) / 1000;
}

function parseBlock(block: string): SubtitleCue | null {
  const lines = block.split('\n').filter((line) => line !== '');
  const timingIndex = lines.findIndex((line) => line.includes(ARROW));
  const timing = lines[timingIndex];
  if (timing === undefined) return null;
  const [before = '', after = ''] = timing.split(ARROW);
  const start = parseTime(before.trim());
  const end = parseTime(after.trim().split(/\s+/)[0] ?? '');
  const text = lines
    .slice(timingIndex + 1)
    .join('\n')
    .replace(/<[^>]*>/g, '')
    .trim();
  if (start === null || end === null || end <= start || text === '') return null;
  return { start, end, text };
}

/** The cues of a WebVTT text in file order; text without a valid cue gives none. */
export function parseWebVtt(text: string): SubtitleCue[] {
  const normalised = text.replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
  const cues: SubtitleCue[] = [];
  for (const block of normalised.split(/\n{2,}/)) {
    const cue = parseBlock(block);
    if (cue) cues.push(cue);
  }
  return cues;
}

/** The first cue in file order that covers the time, or the empty text. */
export function cueTextAt(cues: readonly SubtitleCue[], time: number): string {
  for (const cue of cues) {
    if (cue.start <= time && time < cue.end) return cue.text;
  }
  return '';
}

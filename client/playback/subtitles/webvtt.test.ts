import { describe, expect, it } from 'vitest';
import { cueTextAt, parseWebVtt } from './webvtt';
import type { SubtitleCue } from './webvtt';

const one = (timing: string, text = 'سلام') => parseWebVtt(`WEBVTT\n\n${timing}\n${text}\n`);

describe('parseWebVtt timings', () => {
  it.each<[string, [number, number] | null]>([
    ['00:01.500 --> 00:03.000', [1.5, 3]],
    ['1:00:01,500 --> 1:00:02,000', [3601.5, 3602]],
    ['00:00:01.5 --> 00:00:02.000', null],
    ['00:75.000 --> 01:20.250', [75, 80.25]],
    ['123:00:00.000 --> 123:00:01.000', [442800, 442801]],
    ['00:01.000 --> 00:02.000 align:start line:0', [1, 2]],
    ['  00:01.000   -->   00:02.000   ', [1, 2]],
    ['00:01.000 --> 00:02.000 --> 00:09.000', [1, 2]],
    ['00:02.000 --> 00:02.000', null],
    ['00:03.000 --> 00:02.000', null],
    ['0:01.000 --> 00:02.000', null],
    ['00:01:5.000 --> 00:02.000', null],
    ['00:01.0000 --> 00:02.000', null],
    ['00:01.000 -> 00:02.000', null],
    ['00:01.000 -->', null],
  ])('%s', (timing, expected) => {
    const cues = one(timing);
    expect(cues.map((cue) => [cue.start, cue.end])).toEqual(expected ? [expected] : []);
  });
});

describe('parseWebVtt texts and blocks', () => {
  it.each([
    ['markup is removed', '<i>صدای باران</i> و <c.x>برف</c>', 'صدای باران و برف'],
    ['character references stay as written', 'تام &amp; جری', 'تام &amp; جری'],
    ['line breaks stay, ends are trimmed', '  خط اول\nخط دوم  ', 'خط اول\nخط دوم'],
    ['an unclosed "<" stays', 'a < b', 'a < b'],
  ])('%s', (_name, text, expected) => {
    expect(one('00:01.000 --> 00:02.000', text).map((cue) => cue.text)).toEqual([expected]);
  });

  it('drops a cue whose text is only markup or empty', () => {
    expect(one('00:01.000 --> 00:02.000', '<i></i>')).toEqual([]);
    expect(parseWebVtt('WEBVTT\n\n00:01.000 --> 00:02.000\n\n')).toEqual([]);
  });

  it('skips the header, notes and styles and ignores cue identifiers', () => {
    const text = [
      'WEBVTT - demo',
      '',
      'NOTE a comment',
      '',
      'STYLE',
      '::cue { color: red }',
      '',
      'intro',
      '00:01.000 --> 00:02.000',
      'یک',
      '',
      '',
      '',
      '2',
      '00:03.000 --> 00:04.000',
      'دو',
    ].join('\n');
    expect(parseWebVtt(text)).toEqual([
      { start: 1, end: 2, text: 'یک' },
      { start: 3, end: 4, text: 'دو' },
    ]);
  });

  it('reads CR LF, lone CR and a byte-order mark like plain LF', () => {
    const lf = 'WEBVTT\n\n1\n00:01.000 --> 00:02.000\nیک\nدو\n\n00:03.000 --> 00:04.000\nسه\n';
    expect(parseWebVtt(`\uFEFF${lf.replace(/\n/g, '\r\n')}`)).toEqual(parseWebVtt(lf));
    expect(parseWebVtt(lf.replace(/\n/g, '\r'))).toEqual(parseWebVtt(lf));
    expect(parseWebVtt(lf)).toHaveLength(2);
  });

  it('keeps the file order and never fails on text that is not WebVTT', () => {
    const text = 'WEBVTT\n\n00:05.000 --> 00:06.000\nb\n\n00:01.000 --> 00:02.000\na';
    expect(parseWebVtt(text).map((cue) => cue.text)).toEqual(['b', 'a']);
    expect(parseWebVtt('<html>nope</html>')).toEqual([]);
    expect(parseWebVtt('')).toEqual([]);
  });
});

describe('picking the cue', () => {
  const cues: SubtitleCue[] = [
    { start: 1, end: 4, text: 'first' },
    { start: 3, end: 6, text: 'second' },
    { start: 10, end: 11, text: 'third' },
  ];
  it.each([
    [0.5, ''],
    [1, 'first'],
    [3.5, 'first'],
    [4, 'second'],
    [5.99, 'second'],
    [6, ''],
    [10.25, 'third'],
    [11, ''],
  ])('at %s s shows "%s"', (time, expected) => {
    expect(cueTextAt(cues, time)).toBe(expected);
  });
});

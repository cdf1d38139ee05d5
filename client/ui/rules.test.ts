import { describe, expect, it } from 'vitest';
import { fontFaceStyleSheet, TYPEFACES } from './fonts';
import { gridColumns, railCardWidth, railSnapInterval } from './layout';
import { cardAccessibleName, cardMetaLine, displayName, ratingBadgeText } from './mediaCardText';
import { registerTheme } from './registerTheme';
import { themeCustomProperties, themeStyleSheet } from './theme';

describe('grid columns', () => {
  it.each([
    [300, 2],
    [519, 2],
    [520, 3],
    [699, 3],
    [700, 4],
    [999, 4],
    [1000, 5],
    [1920, 5],
  ])('width %i gives %i columns', (width, columns) => {
    expect(gridColumns(width)).toBe(columns);
  });
});

describe('rail card width', () => {
  it.each([
    [300, 128],
    [335, 145.5],
    [336, 146],
    [1280, 146],
  ])('window %i gives cards of %d', (width, cardWidth) => {
    expect(railCardWidth(width)).toBe(cardWidth);
  });

  it('snaps every card width plus the gap', () => {
    expect(railSnapInterval(128)).toBe(140);
  });
});

describe('poster card texts', () => {
  const base = { slug: 's', title: 'Inception', type: 'movie' as const };

  it('shows the Persian title but always announces the title field', () => {
    const record = { ...base, persianTitle: 'تلقین' };
    expect(displayName(record)).toBe('تلقین');
    expect(cardAccessibleName(record)).toBe('مشاهده Inception');
    expect(displayName({ ...base, persianTitle: null })).toBe('Inception');
  });

  it.each([
    [{ releaseDate: '2010-07-16', type: 'movie' as const }, '2010 · فیلم'],
    [{ releaseDate: '2019', type: 'series' as const }, '2019 · سریال'],
    [{ releaseDate: null, type: 'movie' as const }, '— · فیلم'],
    [{ type: 'series' as const }, '— · سریال'],
  ])('meta line of %o is %s', (record, line) => {
    expect(cardMetaLine(record)).toBe(line);
  });

  it.each([
    [8, '8.0'],
    [7.45, '7.5'],
    [0, '0.0'],
    [null, null],
    [undefined, null],
  ])('rating %s shows %s', (rating, text) => {
    expect(ratingBadgeText(rating)).toBe(text);
  });
});

describe('theme', () => {
  it('emits every token as a custom property with its unit', () => {
    const properties = themeCustomProperties();
    expect(properties['--color-brand-light']).toBe('#A78BFA');
    expect(properties['--color-overlay']).toBe('rgba(6,8,16,0.72)');
    expect(properties['--space-xxl']).toBe('48px');
    expect(properties['--radius-pill']).toBe('999px');
    expect(properties['--type-heading']).toBe('28px');
    expect(properties['--motion-slow']).toBe('300ms');
    expect(properties['--font-bold']).toContain("'VazirmatnBold'");
    expect(themeStyleSheet()).toMatch(/^:root \{\n {2}--color-background: #060810;/);
  });

  it('registers the three faces under their family names with the default display', () => {
    expect(TYPEFACES.map((face) => face.family)).toEqual([
      'Vazirmatn',
      'VazirmatnSemiBold',
      'VazirmatnBold',
    ]);
    const css = fontFaceStyleSheet([{ family: 'VazirmatnBold', url: '/assets/b.ttf' }]);
    expect(css).toContain("font-family: 'VazirmatnBold'");
    expect(css).toContain("src: url('/assets/b.ttf') format('truetype')");
    expect(css).toContain('font-display: auto');
  });
});

describe('theme registration', () => {
  it('puts the properties and faces into the document once', () => {
    registerTheme(document);
    registerTheme(document);
    const styles = document.querySelectorAll('style#noralux-theme');
    expect(styles).toHaveLength(1);
    expect(styles[0]?.textContent).toContain('--color-background: #060810;');
    expect(styles[0]?.textContent?.match(/@font-face/g)).toHaveLength(3);
  });
});

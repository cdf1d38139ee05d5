import { describe, expect, it } from 'vitest';
import { featuredName, featuredPicture, splitRails } from './homeRules';

describe('home rails', () => {
  it('splits one page into films and series, keeping the page order', () => {
    const page = [
      { slug: 'a', type: 'movie' as const },
      { slug: 'b', type: 'series' as const },
      { slug: 'c', type: 'movie' as const },
    ];
    expect(splitRails(page)).toEqual({
      films: [page[0], page[2]],
      series: [page[1]],
    });
  });

  it('leaves a rail empty when the page has none of its kind', () => {
    const films = Array.from({ length: 12 }, (_, i) => ({ slug: `f${i}`, type: 'movie' as const }));
    expect(splitRails(films).series).toEqual([]);
    expect(splitRails([])).toEqual({ films: [], series: [] });
  });
});

describe('featured block', () => {
  it.each([
    ['banner first', 'b.jpg', { title: 'T', backdropUrl: 'd.jpg' }, 'b.jpg'],
    ['backdrop without banner', null, { title: 'T', backdropUrl: 'd.jpg' }, 'd.jpg'],
    ['none at all', null, { title: 'T', backdropUrl: null }, null],
  ])('picture: %s', (_name, banner, title, picture) => {
    expect(featuredPicture(banner, title)).toBe(picture);
  });

  it('names the title by its Persian title, else its title', () => {
    expect(featuredName({ title: 'Dune', persianTitle: 'تلماسه' })).toBe('تلماسه');
    expect(featuredName({ title: 'Dune', persianTitle: null })).toBe('Dune');
  });
});

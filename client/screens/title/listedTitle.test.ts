import { QueryClient } from '@tanstack/react-query';
import { describe, expect, it } from 'vitest';
import { mapTitle } from '../../core';
import { findListedTitle } from './listedTitle';

const record = (slug: string) => mapTitle({ slug, title: `T ${slug}`, release_date: '2020-01-01' });

describe('a listed title as the title page placeholder', () => {
  it.each([
    ['a catalogue page', ['home-catalog'], { items: [record('a'), record('b')], pagination: {} }],
    ['the pages of a paged list', ['catalog', 'all', {}], { pages: [{ items: [record('b')] }] }],
    ['a plain list', ['favorites'], [record('x'), record('b')]],
  ])('is found in %s', (_, key, data) => {
    const client = new QueryClient();
    client.setQueryData(key, data);
    expect(findListedTitle(client, 'b')).toMatchObject({ slug: 'b', title: 'T b' });
  });

  it('is not taken from the title entry itself, nor from records of another shape', () => {
    const client = new QueryClient();
    client.setQueryData(['title', 'b'], record('b'));
    client.setQueryData(['comments', 'b'], { items: [{ slug: 'b', title: 'comment' }] });
    expect(findListedTitle(client, 'b')).toBeUndefined();
    expect(findListedTitle(client, '')).toBeUndefined();
  });
});

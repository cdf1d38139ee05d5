import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setApiBaseUrl } from '../api/config';
import { tokenStore } from '../auth/tokenStore';
import { envelope, installFakeFetch } from '../testing/fakeTransport';
import type { FakeTransport } from '../testing/fakeTransport';
import { getComments, mapComment, submitComment } from './commentService';

const BASE = 'https://api.noralux.test/api/v1';
let web: FakeTransport;

beforeEach(async () => {
  setApiBaseUrl(BASE);
  web = installFakeFetch();
  await tokenStore.set('tk');
});
afterEach(() => vi.unstubAllGlobals());

const comment = {
  id: 'm1',
  body: 'عالی بود',
  is_spoiler: false,
  is_anonymous: false,
  status: 'approved',
  author: { id: 'u1', name: 'سارا' },
  parent_id: null,
  replies_count: 2,
  created_at: '2026-01-01T10:00:00Z',
  moderated_at: null,
};

describe('comment validation', () => {
  it('maps a valid comment', () => {
    expect(
      mapComment({
        ...comment,
        author: { id: null, name: 'ناشناس' },
        parent_id: 'p',
        moderated_at: 'm',
      }),
    ).toEqual({
      id: 'm1',
      body: 'عالی بود',
      isSpoiler: false,
      isAnonymous: false,
      status: 'approved',
      author: { id: null, name: 'ناشناس' },
      parentId: 'p',
      repliesCount: 2,
      createdAt: '2026-01-01T10:00:00Z',
      moderatedAt: 'm',
    });
  });

  const without = (key: string) =>
    Object.fromEntries(Object.entries(comment).filter(([k]) => k !== key));
  it.each([
    ['parent_id missing', without('parent_id')],
    ['moderated_at missing', without('moderated_at')],
    ['author id missing', { ...comment, author: { name: 'x' } }],
    ['author id numeric', { ...comment, author: { id: 3, name: 'x' } }],
    ['author name null', { ...comment, author: { id: null, name: null } }],
    ['author not an object', { ...comment, author: 'x' }],
    ['status unknown', { ...comment, status: 'hidden' }],
    ['is_spoiler as text', { ...comment, is_spoiler: 'false' }],
    ['replies_count as text', { ...comment, replies_count: '2' }],
    ['created_at null', { ...comment, created_at: null }],
    ['not an object', [comment]],
  ])('fails when %s', (_, value) => {
    expect(() => mapComment(value)).toThrow('اطلاعات نظر دریافتشده معتبر نیست.');
  });
});

describe('getComments', () => {
  it('reads a top-level page without a token', async () => {
    web.answer({
      json: envelope([comment], {
        meta: { pagination: { current_page: 1, last_page: 3, has_more: true } },
      }),
    });
    const page = await getComments('film one');
    expect(web.request(0).url).toBe(`${BASE}/movies/film%20one/comments?page=1`);
    expect(web.request(0).headers.some(([n]) => n === 'Authorization')).toBe(false);
    expect(page.items.map((c) => c.id)).toEqual(['m1']);
    expect(page.pagination).toEqual({
      currentPage: 1,
      perPage: 20,
      lastPage: 3,
      total: 0,
      hasMore: true,
    });
  });

  it('reads replies of a parent', async () => {
    web.answer({ json: envelope([], { meta: { pagination: {} } }) });
    await getComments('f', 2, 'm 1');
    expect(web.request(0).url).toBe(`${BASE}/movies/f/comments?page=2&parent_id=m+1`);
  });

  it.each([
    ['meta without pagination', envelope([], { meta: {} })],
    ['data not a list', envelope({}, { meta: { pagination: {} } })],
    ['a null meta', envelope([], { meta: null })],
  ])('fails on %s', async (_, answer) => {
    web.answer({ json: answer });
    await expect(getComments('f')).rejects.toThrow('فهرست نظرات دریافتشده معتبر نیست.');
  });

  it('fails the page on one bad comment', async () => {
    web.answer({
      json: envelope([comment, { ...comment, status: 'x' }], { meta: { pagination: {} } }),
    });
    await expect(getComments('f')).rejects.toThrow('اطلاعات نظر دریافتشده معتبر نیست.');
  });
});

describe('submitComment', () => {
  it('posts the trimmed body with the token and yields the service message', async () => {
    web.answer({ json: envelope({ ...comment, status: 'pending' }, { message: 'ثبت شد' }) });
    const text = await submitComment('f', {
      body: '  سلام  ',
      isSpoiler: true,
      isAnonymous: false,
    });
    expect(web.request(0)).toMatchObject({ url: `${BASE}/movies/f/comments`, method: 'POST' });
    expect(web.request(0).headers).toContainEqual(['Authorization', 'Bearer tk']);
    expect(JSON.parse(web.request(0).body ?? '')).toEqual({
      body: 'سلام',
      is_spoiler: true,
      is_anonymous: false,
    });
    expect(text).toBe('ثبت شد');
  });

  it.each([[undefined], [''], [5]])(
    'falls back to the fixed confirmation for message %j',
    async (message) => {
      web.answer({ json: envelope(comment, message === undefined ? {} : { message }) });
      await expect(
        submitComment('f', { body: 'x', isSpoiler: false, isAnonymous: true, parentId: 'p1' }),
      ).resolves.toBe('نظر شما ثبت شد و پس از تأیید نمایش داده میشود.');
      expect(JSON.parse(web.request(0).body ?? '')).toEqual({
        body: 'x',
        is_spoiler: false,
        is_anonymous: true,
        parent_id: 'p1',
      });
    },
  );

  it('sends an empty body for blanks and lets the service decide', async () => {
    web.answer({
      status: 422,
      json: {
        success: false,
        data: null,
        meta: {},
        errors: { body: ['required'] },
        message: 'متن نظر الزامی است.',
      },
    });
    await expect(
      submitComment('f', { body: '   ', isSpoiler: false, isAnonymous: false }),
    ).rejects.toMatchObject({
      kind: 'validation',
      message: 'متن نظر الزامی است.',
    });
    expect(JSON.parse(web.request(0).body ?? '').body).toBe('');
  });

  it('fails on a malformed answer even though the comment was stored', async () => {
    web.answer({ json: envelope({ ...comment, moderated_at: undefined }, { message: 'ok' }) });
    await expect(
      submitComment('f', { body: 'x', isSpoiler: false, isAnonymous: false }),
    ).rejects.toThrow('اطلاعات نظر دریافتشده معتبر نیست.');
  });
});

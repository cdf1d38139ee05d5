import { beforeAll, describe, expect, it } from 'vitest';
import { login, logout } from '../../client/core/auth/authService';
import { getCatalog } from '../../client/core/catalog/catalogService';
import { getComments, postComment } from '../../client/core/comments/commentService';
import {
  getLiveCategories,
  getLiveChannel,
  getLiveChannels,
} from '../../client/core/live/liveService';
import { DEMO_USER, control, useService } from './service';

beforeAll(async () => {
  useService();
  await control('reset');
});

describe('live channels against the service', () => {
  it('pages channels, filters by category and reads one channel', async () => {
    const page = await getLiveChannels();
    expect(page.items.length).toBeGreaterThan(0);
    expect(page.pagination).toMatchObject({ currentPage: 1, perPage: 48 });
    expect(page.pagination.hasMore).toBe(page.pagination.currentPage < page.pagination.lastPage);
    const channel = page.items[0];
    expect(channel?.streams.length).toBeGreaterThan(0);

    const categories = await getLiveCategories();
    expect(categories.length).toBeGreaterThan(0);
    const category = channel?.categories[0];
    if (category) {
      const inCategory = await getLiveChannels({ category: category.slug });
      expect(inCategory.items.length).toBeGreaterThan(0);
      for (const item of inCategory.items) {
        expect(item.categories.map((c) => c.slug)).toContain(category.slug);
      }
    }

    const one = await getLiveChannel(channel?.slug ?? '');
    expect(one).toEqual(channel);

    const searched = await getLiveChannels({ search: channel?.name ?? '' });
    expect(searched.items.map((c) => c.slug)).toContain(channel?.slug);
  });
});

describe('comments against the service', () => {
  it('posts a comment that shows after approval, then a reply to it', async () => {
    const slug = (await getCatalog({ perPage: 1, sort: 'title' })).items[0]?.slug ?? '';
    await login(DEMO_USER.email, DEMO_USER.password);
    try {
      const text = `نظر آزمایشی ${Date.now()}`;
      const posted = await postComment(slug, {
        body: `  ${text}  `,
        isSpoiler: true,
        isAnonymous: false,
      });
      expect(posted.comment).toMatchObject({
        body: text,
        status: 'pending',
        isSpoiler: true,
        parentId: null,
      });
      expect(posted.message).not.toBe('');

      const before = await getComments(slug);
      expect(before.items.map((c) => c.id)).not.toContain(posted.comment.id);

      await control(`comments/${posted.comment.id}/approve`, { status: 'approved' });
      const after = await getComments(slug);
      const shown = after.items.find((c) => c.id === posted.comment.id);
      expect(shown).toMatchObject({ body: text, status: 'approved' });
      expect(shown?.moderatedAt).not.toBeNull();

      const reply = await postComment(slug, {
        body: 'پاسخ',
        isSpoiler: false,
        isAnonymous: true,
        parentId: posted.comment.id,
      });
      expect(reply.comment.parentId).toBe(posted.comment.id);
      await control(`comments/${reply.comment.id}/approve`, {});
      const thread = await getComments(slug, 1, posted.comment.id);
      expect(thread.items.map((c) => c.id)).toEqual([reply.comment.id]);
    } finally {
      await logout();
    }
  });

  it('refuses a blank comment with a validation failure', async () => {
    const slug = (await getCatalog({ perPage: 1 })).items[0]?.slug ?? '';
    await login(DEMO_USER.email, DEMO_USER.password);
    try {
      await expect(
        postComment(slug, { body: '   ', isSpoiler: false, isAnonymous: false }),
      ).rejects.toMatchObject({
        kind: 'validation',
        status: 422,
      });
    } finally {
      await logout();
    }
  });
});

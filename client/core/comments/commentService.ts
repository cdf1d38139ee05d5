import { apiRequest } from '../api/client';
import { mapPagination } from '../catalog/title';
import type { PageResult } from '../catalog/title';
import { hasOwn, isNumber, isObject, isTextOrNull } from '../json';
import { formEncode } from '../query';

export type CommentStatus = 'pending' | 'approved' | 'rejected';

export interface CommentAuthor {
  id: string | null;
  name: string;
}

export interface Comment {
  id: string;
  body: string;
  isSpoiler: boolean;
  isAnonymous: boolean;
  status: CommentStatus;
  author: CommentAuthor;
  /** Null for a top-level comment. */
  parentId: string | null;
  repliesCount: number;
  createdAt: string;
  moderatedAt: string | null;
}

export interface NewComment {
  body: string;
  isSpoiler: boolean;
  isAnonymous: boolean;
  parentId?: string | null;
}

export const COMMENT_MESSAGES = {
  listInvalid: 'فهرست نظرات دریافتشده معتبر نیست.',
  commentInvalid: 'اطلاعات نظر دریافتشده معتبر نیست.',
  submitted: 'نظر شما ثبت شد و پس از تأیید نمایش داده میشود.',
} as const;

const isText = (value: unknown): value is string => typeof value === 'string';

/** The comment rule; `parent_id` and `moderated_at` must be present even when null. */
export function mapComment(value: unknown): Comment {
  if (
    !isObject(value) ||
    !isText(value.id) ||
    !isText(value.body) ||
    typeof value.is_spoiler !== 'boolean' ||
    typeof value.is_anonymous !== 'boolean' ||
    (value.status !== 'pending' && value.status !== 'approved' && value.status !== 'rejected') ||
    !isObject(value.author) ||
    !hasOwn(value.author, 'id') ||
    !hasOwn(value.author, 'name') ||
    !isTextOrNull(value.author.id) ||
    !isText(value.author.name) ||
    !hasOwn(value, 'parent_id') ||
    !isTextOrNull(value.parent_id) ||
    !isNumber(value.replies_count) ||
    !isText(value.created_at) ||
    !hasOwn(value, 'moderated_at') ||
    !isTextOrNull(value.moderated_at)
  ) {
    throw new Error(COMMENT_MESSAGES.commentInvalid);
  }
  return {
    id: value.id,
    body: value.body,
    isSpoiler: value.is_spoiler,
    isAnonymous: value.is_anonymous,
    status: value.status,
    author: { id: value.author.id, name: value.author.name },
    parentId: value.parent_id,
    repliesCount: value.replies_count,
    createdAt: value.created_at,
    moderatedAt: value.moderated_at,
  };
}

function commentsPath(slug: string): string {
  return `movies/${encodeURIComponent(slug)}/comments`;
}

/** A page of top-level comments, or of the replies to `parentId`. */
export async function getComments(
  slug: string,
  page = 1,
  parentId?: string | null,
): Promise<PageResult<Comment>> {
  const query = formEncode([
    ['page', page],
    ['parent_id', parentId],
  ]);
  const { data, meta } = await apiRequest(`${commentsPath(slug)}?${query}`);
  if (!Array.isArray(data) || !isObject(meta) || !isObject(meta.pagination)) {
    throw new Error(COMMENT_MESSAGES.listInvalid);
  }
  return { items: data.map(mapComment), pagination: mapPagination(meta.pagination) };
}

export interface PostedComment {
  comment: Comment;
  /** The service's confirmation, or the fixed one when it sent none. */
  message: string;
}

/** Posts a comment; a malformed answer fails even though the comment was stored. */
export async function postComment(slug: string, comment: NewComment): Promise<PostedComment> {
  const body: Record<string, unknown> = {
    body: comment.body.trim(),
    is_spoiler: comment.isSpoiler,
    is_anonymous: comment.isAnonymous,
  };
  if (comment.parentId) body.parent_id = comment.parentId;
  const envelope = await apiRequest(commentsPath(slug), {
    method: 'POST',
    authenticated: true,
    body: JSON.stringify(body),
  });
  return {
    comment: mapComment(envelope.data),
    message:
      typeof envelope.message === 'string' && envelope.message !== ''
        ? envelope.message
        : COMMENT_MESSAGES.submitted,
  };
}

/**
 * Posts a comment and yields the confirmation text. The comment waits for
 * moderation, so it is not added to any list here.
 */
export async function submitComment(slug: string, comment: NewComment): Promise<string> {
  return (await postComment(slug, comment)).message;
}

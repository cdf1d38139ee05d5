// Rules of a title's comments: texts, the form's rule, the pager and the lines of a comment.
import type { Pagination } from '../../../core';

export const COMMENT_TEXTS = {
  title: 'نظر کاربران',
  intro: 'تجربهتان از تماشای این عنوان را بنویسید.',
  signIn: 'برای ارسال نظر وارد حساب شوید.',
  signInLabel: 'ورود برای ثبت نظر',
  retrySuffix: '؛ تلاش مجدد',
  none: 'هنوز نظری تأیید نشده است.',
  previous: 'قبلی',
  next: 'بعدی',
  bodyLabel: 'متن نظر',
  bodyPlaceholder: 'نظر شما درباره این عنوان چیست؟',
  replyLabel: 'متن پاسخ',
  replyPlaceholder: 'پاسخ خود را بنویسید…',
  spoilerOption: 'شامل اسپویل است',
  anonymousOption: 'ارسال ناشناس',
  send: 'ارسال نظر',
  sendReply: 'ارسال پاسخ',
  spoilerWarning: 'این نظر داستان را لو میدهد',
  revealLabel: 'نمایش نظر حاوی اسپویل',
  reply: 'پاسخ دادن',
  showReplies: 'نمایش پاسخها',
  hideReplies: 'بستن پاسخها',
} as const;

export const COMMENT_MAX_LENGTH = 2000;
export const COMMENT_MIN_LENGTH = 3;

export const replyButtonLabel = (name: string) => `پاسخ به نظر ${name}`;
export const repliesToggleText = (open: boolean, count: number) =>
  open ? COMMENT_TEXTS.hideReplies : `${String(count)} پاسخ`;

/** The submit button works while nothing is sending and the trimmed text has 3 characters. */
export function canSubmitComment(text: string, sending: boolean): boolean {
  return !sending && text.trim().length >= COMMENT_MIN_LENGTH;
}

const faNumber = new Intl.NumberFormat('fa-IR', { useGrouping: false });

export function pagerLine(page: number, lastPage: number): string {
  return `صفحه ${faNumber.format(page)} از ${faNumber.format(lastPage)}`;
}

export interface PagerState {
  shown: boolean;
  previousEnabled: boolean;
  nextEnabled: boolean;
}

/** The pager shows only over a loaded page of a list longer than one page. */
export function pagerState(page: number, pagination: Pagination | undefined): PagerState {
  if (pagination === undefined || pagination.lastPage <= 1) {
    return { shown: false, previousEnabled: false, nextEnabled: false };
  }
  return { shown: true, previousEnabled: page > 1, nextEnabled: pagination.hasMore };
}

const faDate = new Intl.DateTimeFormat('fa-IR', { dateStyle: 'medium' });

/** The comment's date in the fa-IR medium style; text that is no date is shown as sent. */
export function commentDate(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : faDate.format(date);
}

import { describe, expect, it } from 'vitest';
import {
  canSubmitComment,
  commentDate,
  pagerLine,
  pagerState,
  repliesToggleText,
} from './commentRules';

const pagination = (lastPage: number, hasMore: boolean) => ({
  currentPage: 1,
  perPage: 20,
  lastPage,
  total: 0,
  hasMore,
});

describe('comment form', () => {
  it.each([
    ['  ab  ', false, false],
    ['abc', false, true],
    [' abc ', true, false],
    ['', false, false],
  ])('text %j while sending %s can be sent: %s', (text, sending, expected) => {
    expect(canSubmitComment(text, sending)).toBe(expected);
  });
});

describe('comment pager', () => {
  it.each([
    ['not loaded', 1, undefined, { shown: false, previousEnabled: false, nextEnabled: false }],
    [
      'one page',
      1,
      pagination(1, false),
      { shown: false, previousEnabled: false, nextEnabled: false },
    ],
    [
      'first of three',
      1,
      pagination(3, true),
      { shown: true, previousEnabled: false, nextEnabled: true },
    ],
    [
      'last of three',
      3,
      pagination(3, false),
      { shown: true, previousEnabled: true, nextEnabled: false },
    ],
  ])('%s', (_name, page, paging, expected) => {
    expect(pagerState(page, paging)).toEqual(expected);
  });

  it('names the page in Persian digits', () => {
    expect(pagerLine(2, 12)).toBe('صفحه ۲ از ۱۲');
  });
});

describe('comment lines', () => {
  it('counts replies in Latin digits while closed', () => {
    expect(repliesToggleText(false, 3)).toBe('3 پاسخ');
    expect(repliesToggleText(true, 3)).toBe('بستن پاسخها');
  });

  it('dates in the Solar Hijri calendar with Persian digits', () => {
    expect(commentDate('2024-03-25T10:00:00Z')).toMatch(/۱۴۰۳/);
    expect(commentDate('not a date')).toBe('not a date');
  });
});

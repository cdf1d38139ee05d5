import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../../../core/auth/authState';
import * as service from '../../../core/comments/commentService';
import type { Comment } from '../../../core/comments/commentService';
import { NavigationProvider, useNavigationState } from '../../../shell/navigation';
import { CommentsSection } from './CommentsSection';

vi.mock('../../../core/comments/commentService', () => ({
  getComments: vi.fn(),
  submitComment: vi.fn(),
}));
const getComments = vi.mocked(service.getComments);
const submitComment = vi.mocked(service.submitComment);

const comment = (id: string, extra: Partial<Comment> = {}): Comment => ({
  id,
  body: `متن ${id}`,
  isSpoiler: false,
  isAnonymous: false,
  status: 'approved',
  author: { id: '1', name: `نویسنده ${id}` },
  parentId: null,
  repliesCount: 0,
  createdAt: '2024-03-25T10:00:00Z',
  moderatedAt: null,
  ...extra,
});
const page = (items: Comment[], currentPage = 1, lastPage = 1) => ({
  items,
  pagination: {
    currentPage,
    perPage: 20,
    lastPage,
    total: items.length,
    hasMore: currentPage < lastPage,
  },
});

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderSection() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <NavigationProvider>
          <CommentsSection slug="film" />
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const signIn = () =>
  authStore.setState({
    ready: true,
    user: {
      id: '1',
      name: 'سارا',
      email: 's@example.com',
      role: 'user',
      emailVerifiedAt: null,
      createdAt: null,
    },
  });

beforeEach(() => {
  vi.resetAllMocks();
  authStore.setState({ user: null, ready: true });
});
afterEach(cleanup);

describe('comments list', () => {
  it('asks guests to sign in, for the form and for a reply', async () => {
    getComments.mockResolvedValue(page([comment('1')]));
    renderSection();
    expect(screen.queryByRole('textbox')).toBeNull();
    fireEvent.click(await screen.findByRole('button', { name: 'پاسخ به نظر نویسنده 1' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
  });

  it('sends guests from the prompt to the sign-in screen', async () => {
    getComments.mockResolvedValue(page([]));
    renderSection();
    expect(await screen.findByText('هنوز نظری تأیید نشده است.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'ورود برای ثبت نظر' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
  });

  it('hides a spoiler until it is revealed, one comment at a time', async () => {
    getComments.mockResolvedValue(
      page([comment('1', { isSpoiler: true }), comment('2', { isSpoiler: true }), comment('3')]),
    );
    renderSection();
    expect(await screen.findByText('متن 3')).toBeTruthy();
    const reveals = screen.getAllByRole('button', { name: 'نمایش نظر حاوی اسپویل' });
    expect(reveals).toHaveLength(2);
    fireEvent.click(reveals[0] as HTMLElement);
    expect(screen.getByText('متن 1')).toBeTruthy();
    expect(screen.queryByText('متن 2')).toBeNull();
    expect(screen.getAllByRole('button', { name: 'نمایش نظر حاوی اسپویل' })).toHaveLength(1);
  });

  it('pages with its pager and hides it while a page is on its way', async () => {
    getComments.mockImplementation((_slug, n = 1) =>
      Promise.resolve(page([comment(`p${String(n)}`)], n, 2)),
    );
    renderSection();
    expect(await screen.findByText('صفحه ۱ از ۲')).toBeTruthy();
    const previous = screen.getByRole('button', { name: 'قبلی' }) as HTMLButtonElement;
    expect(previous.disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'بعدی' }));
    expect(screen.queryByText(/^صفحه/)).toBeNull();
    expect(await screen.findByText('متن p2')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'بعدی' }) as HTMLButtonElement).disabled).toBe(true);
    expect(getComments).toHaveBeenLastCalledWith('film', 2);
  });

  it('offers the failed page again after its message', async () => {
    getComments.mockRejectedValueOnce(new Error('ارتباط قطع شد'));
    getComments.mockResolvedValueOnce(page([comment('1')]));
    renderSection();
    fireEvent.click(await screen.findByRole('button', { name: 'ارتباط قطع شد؛ تلاش مجدد' }));
    expect(await screen.findByText('متن 1')).toBeTruthy();
  });

  it('opens replies at any depth; a failed list shows its message until opened again', async () => {
    getComments.mockImplementation((_slug, _page, parent) => {
      if (parent === '1')
        return Promise.resolve(page([comment('2', { parentId: '1', repliesCount: 1 })]));
      if (parent === '2') return Promise.reject(new Error('پاسخها نیامد'));
      return Promise.resolve(page([comment('1', { repliesCount: 1 })]));
    });
    renderSection();
    fireEvent.click(await screen.findByRole('button', { name: 'نمایش پاسخها' }));
    const reply = await screen.findByRole('article', { name: 'نویسنده 2' });
    expect(screen.getAllByRole('button', { name: 'نمایش پاسخها' })[0]?.textContent).toBe(
      'بستن پاسخها',
    );
    fireEvent.click(within(reply).getByRole('button', { name: 'نمایش پاسخها' }));
    expect(await screen.findByText('پاسخها نیامد')).toBeTruthy();
    expect(within(reply).getByRole('button', { name: 'نمایش پاسخها' }).textContent).toBe(
      'بستن پاسخها',
    );
  });
});

describe('comment form', () => {
  it('sends three characters or more, then empties itself and shows the answer', async () => {
    signIn();
    getComments.mockResolvedValue(page([]));
    submitComment.mockResolvedValue('نظر شما ثبت شد و پس از تأیید نمایش داده میشود.');
    renderSection();
    const box = (await screen.findByRole('textbox', { name: 'متن نظر' })) as HTMLTextAreaElement;
    const send = screen.getByRole('button', { name: 'ارسال نظر' }) as HTMLButtonElement;
    expect(box.maxLength).toBe(2000);
    fireEvent.change(box, { target: { value: '  ab  ' } });
    expect(send.disabled).toBe(true);
    fireEvent.change(box, { target: { value: ' abc ' } });
    expect(send.disabled).toBe(false);
    fireEvent.click(screen.getByRole('switch', { name: 'شامل اسپویل است' }));
    fireEvent.click(send);
    expect(await screen.findByText('نظر شما ثبت شد و پس از تأیید نمایش داده میشود.')).toBeTruthy();
    expect(submitComment).toHaveBeenCalledWith('film', {
      body: ' abc ',
      isSpoiler: true,
      isAnonymous: false,
    });
    expect(box.value).toBe('');
    expect(
      screen.getByRole('switch', { name: 'شامل اسپویل است' }).getAttribute('aria-checked'),
    ).toBe('false');
    // The list is asked again.
    await waitFor(() => expect(getComments).toHaveBeenCalledTimes(2));
    fireEvent.change(box, { target: { value: 'x' } });
    expect(screen.queryByText('نظر شما ثبت شد و پس از تأیید نمایش داده میشود.')).toBeNull();
  });

  it('keeps the text and options after a failure and shows its message', async () => {
    signIn();
    getComments.mockResolvedValue(page([]));
    submitComment.mockRejectedValue(new Error('متن نظر معتبر نیست.'));
    renderSection();
    const box = (await screen.findByRole('textbox', { name: 'متن نظر' })) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'نظر من' } });
    fireEvent.click(screen.getByRole('switch', { name: 'ارسال ناشناس' }));
    fireEvent.click(screen.getByRole('button', { name: 'ارسال نظر' }));
    expect(await screen.findByText('متن نظر معتبر نیست.')).toBeTruthy();
    expect(box.value).toBe('نظر من');
    expect(screen.getByRole('switch', { name: 'ارسال ناشناس' }).getAttribute('aria-checked')).toBe(
      'true',
    );
  });

  it('keeps a reply form open after its success and refreshes the open replies', async () => {
    signIn();
    let replies = 0;
    getComments.mockImplementation((_slug, _page, parent) =>
      Promise.resolve(
        parent === '1'
          ? page(
              Array.from({ length: replies }, (_, i) =>
                comment(`r${String(i)}`, { parentId: '1' }),
              ),
            )
          : page([comment('1', { repliesCount: replies })]),
      ),
    );
    submitComment.mockImplementation(() => {
      replies += 1;
      return Promise.resolve('ثبت شد');
    });
    renderSection();
    fireEvent.click(await screen.findByRole('button', { name: 'پاسخ به نظر نویسنده 1' }));
    const box = screen.getByRole('textbox', { name: 'متن پاسخ' }) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'پاسخ من' } });
    fireEvent.click(screen.getByRole('button', { name: 'ارسال پاسخ' }));
    expect(await screen.findByText('ثبت شد')).toBeTruthy();
    expect(submitComment).toHaveBeenCalledWith('film', {
      body: 'پاسخ من',
      isSpoiler: false,
      isAnonymous: false,
      parentId: '1',
    });
    expect(screen.getByRole('textbox', { name: 'متن پاسخ' })).toBe(box);
    expect(box.value).toBe('');
    // The parent's count arrives with the refreshed page; the thread opens with the reply.
    fireEvent.click(await screen.findByRole('button', { name: 'نمایش پاسخها' }));
    expect(await screen.findByText('متن r0')).toBeTruthy();
    replies = 2;
    fireEvent.change(box, { target: { value: 'دومی' } });
    fireEvent.click(screen.getByRole('button', { name: 'ارسال پاسخ' }));
    expect(await screen.findByText('متن r2')).toBeTruthy();
  });
});

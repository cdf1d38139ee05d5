import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NavigationProvider, useNavigationState } from '../shell/navigation';
import { MediaCard } from './MediaCard';
import { EmptyState, ErrorState, LoadingState } from './states';

afterEach(cleanup);

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderInShell(node: React.ReactNode) {
  return render(
    <MemoryRouter initialEntries={['/']}>
      <NavigationProvider>
        {node}
        <CurrentPath />
      </NavigationProvider>
    </MemoryRouter>,
  );
}

const film = {
  slug: 'inception',
  title: 'Inception',
  persianTitle: 'تلقین',
  type: 'movie' as const,
  releaseDate: '2010-07-16',
  imdbRating: 8,
  posterUrl: 'https://img.example/p.jpg',
};

describe('MediaCard', () => {
  it('is one link named after the title field that opens the title page', () => {
    renderInShell(<MediaCard title={film} width={128} />);
    const link = screen.getByRole('link', { name: 'مشاهده Inception' });
    expect(link.getAttribute('href')).toBe('/title/inception');
    expect(link.style.width).toBe('128px');
    expect(link.style.minWidth).toBe('128px');
    expect(link.style.maxWidth).toBe('128px');
    expect(link.textContent).toContain('تلقین');
    expect(link.textContent).toContain('2010 · فیلم');
    expect(link.textContent).toContain('8.0');
    fireEvent.click(link);
    expect(screen.getByTestId('path').textContent).toBe('/title/inception');
  });

  it('keeps the poster shape and drops the badge without poster and rating', () => {
    const bare = { slug: 'x', title: 'X', type: 'series' as const, imdbRating: null };
    const { container } = renderInShell(<MediaCard title={bare} />);
    const link = screen.getByRole('link', { name: 'مشاهده X' });
    expect(link.style.width).toBe('142px');
    expect(container.querySelector('img')).toBeNull();
    expect(link.textContent).toBe('X— · سریال');
  });
});

describe('full-area states', () => {
  it('announces loading as a progress bar with the default label', () => {
    render(<LoadingState />);
    expect(screen.getByRole('progressbar', { name: 'در حال بارگذاری…' })).toBeTruthy();
  });

  it('shows the error with its message and a retry that runs', () => {
    const retry = vi.fn();
    render(<ErrorState message="زمان پاسخگویی سرور به پایان رسید." onRetry={retry} />);
    expect(screen.getByText('ارتباط برقرار نشد')).toBeTruthy();
    expect(screen.getByText('زمان پاسخگویی سرور به پایان رسید.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'تلاش دوباره' }));
    expect(retry).toHaveBeenCalledOnce();
  });

  it('shows the default error message and no button without a retry', () => {
    render(<ErrorState />);
    expect(screen.getByText('دریافت اطلاعات ممکن نشد.')).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each([
    [undefined, 'موردی پیدا نشد.'],
    ['پلنی یافت نشد.', 'پلنی یافت نشد.'],
  ])('empty state %s always shows the hint', (message, title) => {
    render(<EmptyState message={message} />);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText('فیلترها یا عبارت جستوجو را تغییر دهید.')).toBeTruthy();
  });
});

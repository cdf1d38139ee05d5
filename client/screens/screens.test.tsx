import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../core/auth/authState';
import * as catalog from '../core/catalog/catalogService';
import { mapTitle } from '../core/catalog/title';
import { NavigationProvider, useNavigationState } from '../shell/navigation';
import { RouteContext } from '../shell/routeContext';
import { HomeScreen } from './home/HomeScreen';
import { TitleScreen } from './title/TitleScreen';

vi.mock('../core/catalog/catalogService', () => ({
  getCatalog: vi.fn(),
  getSlides: vi.fn(),
  getTitle: vi.fn(),
  getFavorite: vi.fn(),
  setFavorite: vi.fn(),
}));

const getCatalog = vi.mocked(catalog.getCatalog);
const getSlides = vi.mocked(catalog.getSlides);
const getTitle = vi.mocked(catalog.getTitle);
const getFavorite = vi.mocked(catalog.getFavorite);
const setFavorite = vi.mocked(catalog.setFavorite);

const film = (slug: string, extra: Record<string, unknown> = {}) =>
  mapTitle({
    slug,
    title: slug.toUpperCase(),
    type: 'movie',
    release_date: '2020-01-01',
    ...extra,
  });
const series = (slug: string, extra: Record<string, unknown> = {}) =>
  mapTitle({ slug, title: slug.toUpperCase(), type: 'series', ...extra });

function page(items: ReturnType<typeof mapTitle>[]) {
  return {
    items,
    pagination: { currentPage: 1, perPage: 12, lastPage: 1, total: items.length, hasMore: false },
  };
}

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderScreen(node: React.ReactNode, params: Record<string, string> = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={['/']}>
        <NavigationProvider>
          <RouteContext.Provider value={{ path: '/', params, focused: true }}>
            {node}
          </RouteContext.Provider>
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return client;
}

beforeEach(() => {
  vi.resetAllMocks();
  authStore.setState({ user: null, ready: true });
});
afterEach(cleanup);

describe('home screen', () => {
  it('shows brand, featured title and both rails in page order', async () => {
    getCatalog.mockResolvedValue(page([film('a'), series('b'), film('c')]));
    getSlides.mockResolvedValue([
      { bannerUrl: null, title: film('feat', { persian_title: 'ویژه', overview: 'خلاصه' }) },
    ]);
    renderScreen(<HomeScreen />);
    const films = await screen.findByRole('region', { name: 'آخرین فیلمها' });
    expect(getCatalog).toHaveBeenCalledWith({ sort: '-published_at', perPage: 12 });
    expect(screen.getByRole('img', { name: 'لوگوی نورالوکس' })).toBeTruthy();
    const featured = await screen.findByRole('link', { name: 'مشاهده ویژه' });
    expect(featured.textContent).toContain('پیشنهاد ویژه');
    expect(featured.textContent).toContain('مشاهده و پخش');
    const filmNames = [...films.querySelectorAll('a')].map((a) => a.getAttribute('aria-label'));
    expect(filmNames).toEqual(['مشاهده A', 'مشاهده C']);
    const seriesRail = screen.getByRole('region', { name: 'آخرین سریالها' });
    expect(seriesRail.querySelectorAll('a')).toHaveLength(1);
    fireEvent.click(featured);
    expect(screen.getByTestId('path').textContent).toBe('/title/feat');
  });

  it('draws no rail for an empty list and no featured block when slides fail', async () => {
    getCatalog.mockResolvedValue(page([film('a')]));
    getSlides.mockRejectedValue(new Error('x'));
    renderScreen(<HomeScreen />);
    await screen.findByRole('region', { name: 'آخرین فیلمها' });
    expect(screen.queryByRole('region', { name: 'آخرین سریالها' })).toBeNull();
    expect(screen.queryByText('آخرین سریالها')).toBeNull();
    await waitFor(() => expect(getSlides).toHaveBeenCalled());
    expect(screen.queryByText('پیشنهاد ویژه')).toBeNull();
  });

  it('replaces the page with the error and fetches again on retry', async () => {
    getCatalog.mockRejectedValueOnce(new Error('ارتباط با سرور برقرار نشد.'));
    getSlides.mockResolvedValue([]);
    renderScreen(<HomeScreen />);
    expect(screen.getByRole('progressbar', { name: 'در حال بارگذاری…' })).toBeTruthy();
    await screen.findByText('ارتباط با سرور برقرار نشد.');
    getCatalog.mockResolvedValue(page([series('s')]));
    fireEvent.click(screen.getByRole('button', { name: 'تلاش دوباره' }));
    await screen.findByRole('region', { name: 'آخرین سریالها' });
  });
});

describe('title page', () => {
  const user = {
    id: 'u1',
    name: 'N',
    email: 'n@example.com',
    role: 'user',
    emailVerifiedAt: null,
    createdAt: null,
  };

  it('shows a film with meta line, play button and cast; play opens the watch screen', async () => {
    getTitle.mockResolvedValue(
      film('dune', {
        persian_title: 'تلماسه',
        original_title: 'Dune',
        imdb_rating: 8,
        duration_minutes: 155,
        release_date: '2021-10-22',
        genres: [{ slug: 'd', name: 'درام' }],
        actors: [{ name: 'Timothée' }, { name: 'Zendaya' }],
        downloads: [{ audio_type: 'original', qualities: [] }],
      }),
    );
    renderScreen(<TitleScreen />, { slug: 'dune' });
    expect(await screen.findByRole('heading', { name: 'تلماسه' })).toBeTruthy();
    expect(getTitle).toHaveBeenCalledWith('dune');
    const meta = screen.getByText(
      (_text, element) =>
        element?.tagName === 'P' && element.textContent === '2021 · IMDb 8 · 155 دقیقه',
    );
    expect([...meta.querySelectorAll('bdi')].map((part) => part.textContent)).toEqual([
      '2021',
      'IMDb 8',
      '155 دقیقه',
    ]);
    expect(screen.getByText('خلاصهای ثبت نشده است.')).toBeTruthy();
    expect(screen.getByText('درام')).toBeTruthy();
    expect(screen.getByText('Timothée، Zendaya')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'تماشا' }));
    expect(screen.getByTestId('path').textContent).toBe('/watch/dune');
  });

  it('leaves out play for a film without files, and cast without actors', async () => {
    getTitle.mockResolvedValue(film('bare', { downloads: [] }));
    renderScreen(<TitleScreen />, { slug: 'bare' });
    await screen.findByRole('button', { name: 'علاقهمندی' });
    expect(screen.queryByRole('button', { name: 'تماشا' })).toBeNull();
    expect(screen.queryByText('بازیگران')).toBeNull();
    expect(screen.getByText('—')).toBeTruthy();
  });

  it('lists seasons and episodes of a series; an episode opens its own watch path', async () => {
    getTitle.mockResolvedValue(
      series('dark', {
        downloads: [
          { season: 1, episodes: [{ episode: 1 }, { episode: 2 }] },
          { season: 2, episodes: [{ episode: 1 }] },
        ],
      }),
    );
    renderScreen(<TitleScreen />, { slug: 'dark' });
    expect(await screen.findByText('فصلها و قسمتها')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'تماشا' })).toBeNull();
    expect(screen.getByText('فصل 1')).toBeTruthy();
    expect(screen.getByText('فصل 2')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'پخش قسمت 1' })).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'پخش قسمت 2' }));
    expect(screen.getByTestId('path').textContent).toBe('/watch/dark?season=1&episode=2');
  });

  it('sends a guest pressing the heart to /login without a request', async () => {
    getTitle.mockResolvedValue(film('x'));
    renderScreen(<TitleScreen />, { slug: 'x' });
    fireEvent.click(await screen.findByRole('button', { name: 'علاقهمندی' }));
    expect(screen.getByTestId('path').textContent).toBe('/login');
    expect(getFavorite).not.toHaveBeenCalled();
    expect(setFavorite).not.toHaveBeenCalled();
  });

  it('shows the answer of the service, not the press, and refreshes the favourites list', async () => {
    authStore.setState({ user, ready: true });
    getTitle.mockResolvedValue(film('x'));
    getFavorite.mockResolvedValue(false);
    let answer: (value: boolean) => void = () => undefined;
    setFavorite.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const client = renderScreen(<TitleScreen />, { slug: 'x' });
    const favorites = vi.fn(() => Promise.resolve([]));
    void client.prefetchQuery({ queryKey: ['favorites'], queryFn: favorites });

    const heart = await screen.findByRole('button', { name: 'علاقهمندی' });
    await waitFor(() => expect(getFavorite).toHaveBeenCalledWith('x'));
    fireEvent.click(heart);
    await waitFor(() => expect(setFavorite).toHaveBeenCalledWith('x', true));
    expect(heart.getAttribute('aria-pressed')).toBe('false');
    await act(async () => answer(true));
    await waitFor(() => expect(heart.getAttribute('aria-pressed')).toBe('true'));
    expect(client.getQueryState(['favorites'])?.isInvalidated).toBe(true);
  });

  it('keeps the heart when a change fails', async () => {
    authStore.setState({ user, ready: true });
    getTitle.mockResolvedValue(film('x'));
    getFavorite.mockResolvedValue(true);
    setFavorite.mockRejectedValue(new Error('x'));
    renderScreen(<TitleScreen />, { slug: 'x' });
    const heart = await screen.findByRole('button', { name: 'علاقهمندی' });
    await waitFor(() => expect(heart.getAttribute('aria-pressed')).toBe('true'));
    fireEvent.click(heart);
    await waitFor(() => expect(setFavorite).toHaveBeenCalledWith('x', false));
    await act(() => Promise.resolve());
    expect(heart.getAttribute('aria-pressed')).toBe('true');
  });

  it('shows the error with a retry when the title cannot be fetched', async () => {
    getTitle.mockRejectedValueOnce(new Error('پاسخ نامعتبر از سرور دریافت شد.'));
    renderScreen(<TitleScreen />, { slug: 'x' });
    expect(await screen.findByText('پاسخ نامعتبر از سرور دریافت شد.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'بازگشت' })).toBeTruthy();
    getTitle.mockResolvedValue(film('x', { persian_title: 'ایکس' }));
    fireEvent.click(screen.getByRole('button', { name: 'تلاش دوباره' }));
    expect(await screen.findByRole('heading', { name: 'ایکس' })).toBeTruthy();
  });
});

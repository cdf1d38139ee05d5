import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as catalog from '../../core/catalog/catalogService';
import { mapTitle } from '../../core/catalog/title';
import { SEARCH_HISTORY_KEY } from '../../core/history/localHistory';
import { NavigationProvider } from '../../shell/navigation';
import { RouteContext } from '../../shell/routeContext';
import { SearchScreen } from './SearchScreen';

vi.mock('../../core/catalog/catalogService', () => ({
  getCatalog: vi.fn(),
  getCatalogFilterOptions: vi.fn(),
}));
const getCatalog = vi.mocked(catalog.getCatalog);
const getOptions = vi.mocked(catalog.getCatalogFilterOptions);

const result = (...slugs: string[]) => ({
  items: slugs.map((slug, index) =>
    mapTitle({ id: String(index + 1), slug, title: slug, type: 'movie' }),
  ),
  pagination: { currentPage: 1, perPage: 30, lastPage: 1, total: slugs.length, hasMore: false },
});

function renderSearch() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <NavigationProvider>
          <RouteContext.Provider value={{ path: '/search', params: {}, focused: true }}>
            <SearchScreen />
          </RouteContext.Provider>
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const box = () => screen.getByRole('searchbox', { name: 'عبارت جستوجو' });
const type = (text: string) => fireEvent.change(box(), { target: { value: text } });
const submit = () => fireEvent.submit(box());
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const stored = () => JSON.parse(localStorage.getItem(SEARCH_HISTORY_KEY) ?? '[]') as string[];

beforeEach(() => {
  vi.resetAllMocks();
  vi.useFakeTimers({ shouldAdvanceTime: true });
  localStorage.clear();
  getCatalog.mockResolvedValue(result('alpha', 'beta'));
  getOptions.mockResolvedValue({
    genres: [
      { slug: 'drama', name: 'درام' },
      { slug: 'crime', name: 'جنایی' },
    ],
    countries: ['ایران', 'فرانسه'],
    ageRatings: ['PG-13'],
    yearMin: 1950,
    yearMax: 2025,
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('search box', () => {
  it('takes focus, asks nothing for three letters, and searches 350 ms after a fourth', async () => {
    renderSearch();
    expect(document.activeElement).toBe(box());
    type('abc');
    await wait(400);
    expect(screen.getByText('برای جستوجوی سریع بیش از سه حرف وارد کنید.')).toBeTruthy();
    type('abcd');
    await wait(300);
    expect(getCatalog).not.toHaveBeenCalled();
    await wait(60);
    expect(getCatalog).toHaveBeenCalledWith({
      genres: [],
      countries: [],
      ageRatings: [],
      sort: '-published_at',
      page: 1,
      perPage: 30,
      search: 'abcd',
    });
    await wait(10);
    expect(screen.queryByText('برای جستوجوی سریع بیش از سه حرف وارد کنید.')).toBeNull();
    expect(localStorage.getItem(SEARCH_HISTORY_KEY)).toBeNull();
  });

  it('submits trimmed terms of four characters or more into the history, newest first', async () => {
    renderSearch();
    type('abc');
    submit();
    await wait(10);
    expect(localStorage.getItem(SEARCH_HISTORY_KEY)).toBeNull();
    type('  dune ');
    submit();
    await wait(10);
    // Searched at once, without waiting for the timer.
    expect(getCatalog).toHaveBeenCalledWith(expect.objectContaining({ search: 'dune' }));
    expect((box() as HTMLInputElement).value).toBe('dune');
    type('matrix');
    submit();
    await wait(10);
    type('dune');
    submit();
    await wait(10);
    expect(stored()).toEqual(['dune', 'matrix']);

    // Emptying the box brings the history back after the wait, not at once.
    fireEvent.click(screen.getByRole('button', { name: 'پاک کردن عبارت جستوجو' }));
    expect(screen.queryByText('جستوجوهای اخیر')).toBeNull();
    await wait(360);
    const chips = screen.getAllByRole('button', { name: /^جستوجوی دوباره / });
    expect(chips.map((chip) => chip.textContent)).toEqual(['dune', 'matrix']);

    // A chip searches its entry and moves it to the front.
    getCatalog.mockClear();
    fireEvent.click(screen.getByRole('button', { name: 'جستوجوی دوباره matrix' }));
    await wait(10);
    expect(getCatalog).toHaveBeenCalledWith(expect.objectContaining({ search: 'matrix' }));
    expect(stored()).toEqual(['matrix', 'dune']);
  });

  it('clears the stored history from the panel', async () => {
    localStorage.setItem(SEARCH_HISTORY_KEY, JSON.stringify(['dune']));
    renderSearch();
    fireEvent.click(await screen.findByRole('button', { name: 'پاک کردن تاریخچه جستوجو' }));
    await wait(10);
    expect(localStorage.getItem(SEARCH_HISTORY_KEY)).toBeNull();
    expect(screen.getByText('چه چیزی میخواهید تماشا کنید؟')).toBeTruthy();
  });

  it('shows the failure with a retry, and an empty answer with its line', async () => {
    getCatalog.mockRejectedValueOnce(new Error('سرویس در دسترس نیست.'));
    renderSearch();
    type('abcd');
    await wait(360);
    expect(await screen.findByText('سرویس در دسترس نیست.')).toBeTruthy();
    getCatalog.mockResolvedValueOnce(result());
    fireEvent.click(screen.getByRole('button', { name: 'تلاش دوباره' }));
    expect(await screen.findByText('نتیجهای پیدا نشد؛ عبارت دیگری امتحان کنید.')).toBeTruthy();
  });
});

describe('filters sheet', () => {
  const openSheet = async () => {
    fireEvent.click(screen.getByRole('button', { name: 'نمایش فیلترهای پیشرفته جستوجو' }));
    return within(await screen.findByRole('dialog', { name: 'فیلترهای پیشرفته' }));
  };
  const badge = () => screen.queryByTestId('filter-count')?.textContent ?? null;

  it('counts filters, hides the history and asks the service as they change', async () => {
    localStorage.setItem(SEARCH_HISTORY_KEY, JSON.stringify(['dune']));
    renderSearch();
    expect(await screen.findByText('جستوجوهای اخیر')).toBeTruthy();
    expect(getOptions).not.toHaveBeenCalled();
    const sheet = await openSheet();

    fireEvent.click(await sheet.findByRole('button', { name: 'عنوان از ی تا الف' }));
    expect(badge()).toBe('۱');
    expect(screen.queryByText('جستوجوهای اخیر')).toBeNull();
    await wait(10);
    expect(getCatalog).toHaveBeenLastCalledWith(
      expect.not.objectContaining({ search: expect.anything() as unknown }),
    );
    expect(getCatalog).toHaveBeenLastCalledWith(expect.objectContaining({ sort: '-title' }));

    fireEvent.click(sheet.getByRole('button', { name: 'درام' }));
    fireEvent.click(sheet.getByRole('button', { name: 'جنایی' }));
    fireEvent.click(sheet.getByRole('button', { name: 'فرانسه' }));
    fireEvent.click(sheet.getByRole('button', { name: 'سریال' }));
    expect(badge()).toBe('۵');
    expect(sheet.getByRole('button', { name: 'سریال' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(sheet.getByRole('button', { name: 'همه' }));
    expect(badge()).toBe('۴');
    fireEvent.click(sheet.getByRole('button', { name: 'درام' }));
    fireEvent.click(sheet.getByRole('button', { name: '۸ به بالا' }));
    fireEvent.click(sheet.getByRole('button', { name: 'دوبله فارسی' }));
    await wait(10);
    expect(getCatalog).toHaveBeenLastCalledWith(
      expect.objectContaining({
        genres: ['crime'],
        countries: ['فرانسه'],
        minImdbRating: 8,
        hasDub: true,
        sort: '-title',
      }),
    );

    fireEvent.click(sheet.getByRole('button', { name: 'پاک کردن تمام فیلترها' }));
    expect(badge()).toBeNull();
    fireEvent.click(sheet.getByRole('button', { name: 'نمایش نتایج فیلترشده' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('reads the year boxes as they are typed and sends no year for other text', async () => {
    renderSearch();
    const sheet = await openSheet();
    const from = await sheet.findByRole('textbox', { name: 'سال ساخت از' });
    expect(from.getAttribute('placeholder')).toBe('از 1950');
    expect(sheet.getByRole('textbox', { name: 'سال ساخت تا' }).getAttribute('placeholder')).toBe(
      'تا 2025',
    );
    fireEvent.change(from, { target: { value: '1' } });
    fireEvent.change(from, { target: { value: '19' } });
    await wait(10);
    expect(getCatalog).toHaveBeenLastCalledWith(expect.objectContaining({ yearFrom: 19 }));
    expect(badge()).toBe('۱');
    fireEvent.change(from, { target: { value: '19x' } });
    expect(badge()).toBeNull();
    fireEvent.change(from, { target: { value: '' } });
    expect((from as HTMLInputElement).value).toBe('');
    // The system's close request closes the sheet.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows a failed options fetch inside the sheet and still resets and closes', async () => {
    getOptions.mockRejectedValue(new Error('گزینههای فیلتر جستوجو معتبر نیستند.'));
    renderSearch();
    const sheet = await openSheet();
    expect(await sheet.findByText('گزینههای فیلتر جستوجو معتبر نیستند.')).toBeTruthy();
    fireEvent.click(sheet.getByRole('button', { name: 'بستن فیلترها' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

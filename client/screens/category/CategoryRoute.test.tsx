import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as catalog from '../../core/catalog/catalogService';
import { NavigationProvider } from '../../shell/navigation';
import { RouteContext } from '../../shell/routeContext';
import { catalogBody, catalogPageQuery, nextCatalogPage } from './catalogRules';
import { CategoryRoute } from './CategoryRoute';

vi.mock('../../core/catalog/catalogService', () => ({
  getCategories: vi.fn(),
  getCatalog: vi.fn(),
}));
const getCategories = vi.mocked(catalog.getCategories);
const getCatalog = vi.mocked(catalog.getCatalog);

function renderRoute(key: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <NavigationProvider>
          <RouteContext.Provider
            value={{ path: `/category/${key}`, params: { key }, focused: true }}
          >
            <CategoryRoute />
          </RouteContext.Provider>
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const drama: catalog.Category = {
  key: 'drama',
  title: 'درام',
  defaultTitle: 'Drama',
  kind: 'genre',
  url: 'http://x/api/v1/movies?type=movie&genres[]=drama&sort=-imdb_rating',
  imageUrl: null,
  itemsCount: 0,
};

beforeEach(() => vi.resetAllMocks());
afterEach(cleanup);

describe('category route', () => {
  it('says so, without a retry, for a key no category has', async () => {
    getCategories.mockResolvedValue([drama]);
    renderRoute('nope');
    expect(await screen.findByText('این دستهبندی پیدا نشد.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'تلاش دوباره' })).toBeNull();
    expect(getCatalog).not.toHaveBeenCalled();
  });

  it('opens the catalogue with the filters of its address and shows an empty result', async () => {
    getCategories.mockResolvedValue([drama]);
    getCatalog.mockResolvedValue({
      items: [],
      pagination: { currentPage: 1, perPage: 20, lastPage: 1, total: 0, hasMore: false },
    });
    renderRoute('drama');
    expect(await screen.findByRole('heading', { name: 'درام' })).toBeTruthy();
    expect(await screen.findByText('عنوانی پیدا نشد.')).toBeTruthy();
    expect(screen.getByText('فیلترها یا عبارت جستوجو را تغییر دهید.')).toBeTruthy();
    await waitFor(() =>
      expect(getCatalog).toHaveBeenCalledWith({
        type: 'movie',
        genres: ['drama'],
        sort: '-imdb_rating',
        page: 1,
      }),
    );
  });
});

describe('catalogue pages', () => {
  const paging = (currentPage: number, hasMore: boolean) => ({
    items: [],
    pagination: { currentPage, perPage: 20, lastPage: 9, total: 0, hasMore },
  });

  it('asks for the page after the last while there are more', () => {
    expect(nextCatalogPage(paging(3, true))).toBe(4);
    expect(nextCatalogPage(paging(3, false))).toBeUndefined();
  });

  it('sends the base filters with the page and a default sort', () => {
    expect(catalogPageQuery({ type: 'series' }, 2)).toEqual({
      type: 'series',
      page: 2,
      sort: '-published_at',
    });
  });

  it.each([
    ['a failure, even with pages shown', { hasData: true, failed: true }, 'error'],
    ['the first page on its way', { hasData: false, failed: false }, 'loading'],
    ['nothing found', { hasData: true, failed: false, itemCount: 0 }, 'empty'],
    ['titles', { hasData: true, failed: false, itemCount: 3 }, 'grid'],
  ])('body for %s', (_name, state, kind) => {
    expect(catalogBody({ errorMessage: '', itemCount: 0, ...state }).kind).toBe(kind);
  });
});

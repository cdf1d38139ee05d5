import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as catalog from '../../core/catalog/catalogService';
import { NavigationProvider, useNavigationState } from '../../shell/navigation';
import { CategoriesScreen } from './CategoriesScreen';

vi.mock('../../core/catalog/catalogService', () => ({ getCategories: vi.fn() }));
const getCategories = vi.mocked(catalog.getCategories);

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderScreen() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <NavigationProvider>
          <CategoriesScreen />
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const genre: catalog.Category = {
  key: 'drama',
  title: 'درام',
  defaultTitle: 'Drama',
  kind: 'genre',
  url: '',
  imageUrl: null,
  itemsCount: 1014,
};

beforeEach(() => vi.resetAllMocks());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('categories tab', () => {
  it('shows both section titles, and cards only once the area has a width', async () => {
    getCategories.mockResolvedValue([genre]);
    renderScreen();
    expect(await screen.findByRole('region', { name: 'دستهبندیهای ویژه' })).toBeTruthy();
    expect(screen.getByRole('region', { name: 'ژانرها' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'درام، 1014 فیلم' })).toBeNull();
    cleanup();

    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(594);
    renderScreen();
    const card = await screen.findByRole('button', { name: 'درام، 1014 فیلم' });
    expect(card.style.width).toBe('190px');
    expect(card.textContent).toBe('درام۱٬۰۱۴ فیلم');
    fireEvent.click(card);
    expect(screen.getByTestId('path').textContent).toBe('/category/drama');
  });

  it('blocks the tab with the failure and retries', async () => {
    getCategories.mockRejectedValueOnce(new Error('پاسخ دستهبندیها معتبر نیست.'));
    getCategories.mockResolvedValueOnce([]);
    renderScreen();
    expect(screen.getByRole('progressbar', { name: 'در حال دریافت دستهبندیها…' })).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'تلاش دوباره' }));
    expect(await screen.findByRole('region', { name: 'ژانرها' })).toBeTruthy();
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as catalog from '../../core/catalog/catalogService';
import { NavigationProvider, useNavigationState } from '../../shell/navigation';
import { RouteContext } from '../../shell/routeContext';
import { itemKindLine } from './collectionRules';
import { CollectionScreen } from './CollectionScreen';

vi.mock('../../core/catalog/catalogService', () => ({ getCollection: vi.fn() }));
const getCollection = vi.mocked(catalog.getCollection);

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderCollection() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <NavigationProvider>
          <RouteContext.Provider
            value={{ path: '/collection/7', params: { id: '7' }, focused: true }}
          >
            <CollectionScreen />
          </RouteContext.Provider>
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const item = (id: string, extra: Partial<catalog.CollectionItem> = {}): catalog.CollectionItem => ({
  id,
  title: `عنوان ${id}`,
  type: 'movie',
  slug: `slug-${id}`,
  posterUrl: null,
  note: null,
  ...extra,
});

beforeEach(() => vi.resetAllMocks());
afterEach(cleanup);

describe('collection screen', () => {
  it.each([
    ['movie', 'فیلم'],
    ['series', 'سریال'],
    ['documentary', 'documentary'],
    ['', null],
    [null, null],
  ])('kind %j reads %j', (type, line) => {
    expect(itemKindLine(type)).toBe(line);
  });

  it('lists every row with its lines; a row without a slug does nothing', async () => {
    getCollection.mockResolvedValue({
      id: '7',
      name: 'فهرست تماشا',
      kind: 'watchlist',
      itemsCount: 3,
      items: [
        item('1', { note: 'برای آخر هفته' }),
        item('2', { type: 'documentary' }),
        item('3', { slug: '', type: '' }),
      ],
    });
    renderCollection();
    expect(screen.getByRole('heading').textContent).toBe('لیست من');
    expect(await screen.findByRole('heading', { name: 'فهرست تماشا' })).toBeTruthy();
    const rows = screen
      .getAllByRole('button')
      .filter((row) => row.textContent?.startsWith('عنوان'));
    expect(rows.map((row) => row.textContent)).toEqual([
      'عنوان 1فیلمبرای آخر هفته',
      'عنوان 2documentary',
      'عنوان 3',
    ]);
    expect((rows[2] as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(rows[0] as HTMLElement);
    expect(screen.getByTestId('path').textContent).toBe('/title/slug-1');
  });

  it('shows the empty block under the list name', async () => {
    getCollection.mockResolvedValue({
      id: '7',
      name: 'خالی',
      kind: 'custom',
      itemsCount: 0,
      items: [],
    });
    renderCollection();
    expect(await screen.findByText('این لیست هنوز خالی است.')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('خالی');
  });

  it('keeps the fallback name over a failure with a retry', async () => {
    getCollection.mockRejectedValue(new Error('برای این کار باید وارد شوید.'));
    renderCollection();
    expect(await screen.findByText('برای این کار باید وارد شوید.')).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('لیست من');
    expect(screen.getByRole('button', { name: 'تلاش دوباره' })).toBeTruthy();
  });
});

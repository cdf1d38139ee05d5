import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import * as core from '../core';
import { App } from './RootLayout';

vi.mock('../core', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../core')>();
  return {
    ...actual,
    getAccessPolicy: vi.fn(() => Promise.resolve({ isFreeAccessEnabled: false })),
    getCatalog: vi.fn(() =>
      Promise.resolve({
        items: [actual.mapTitle({ slug: 'a', title: 'A', type: 'movie' })],
        pagination: { currentPage: 1, perPage: 12, lastPage: 1, total: 1, hasMore: false },
      }),
    ),
    getSlides: vi.fn(() => Promise.resolve([])),
    getLiveCategories: vi.fn(() => Promise.resolve([])),
    getLiveChannels: vi.fn(() =>
      Promise.resolve({
        items: [],
        pagination: { currentPage: 1, perPage: 48, lastPage: 1, total: 0, hasMore: false },
      }),
    ),
  };
});

afterEach(cleanup);

describe('root layout', () => {
  it('starts the sign-in restore once, fetches the policy and opens on the home tab', async () => {
    const bootstrap = vi.spyOn(core.authStore.getState(), 'bootstrap');
    window.history.replaceState(null, '', '/');
    render(<App />);
    expect(await screen.findByRole('region', { name: 'آخرین فیلمها' })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'خانه' }).getAttribute('aria-current')).toBe('page');
    expect(vi.mocked(core.getAccessPolicy)).toHaveBeenCalledTimes(1);
    expect(bootstrap).toHaveBeenCalledTimes(1);
    expect(core.authStore.getState().ready).toBe(true);
  });

  it('opens on the path the window was opened with', async () => {
    window.history.replaceState(null, '', '/television');
    render(<App />);
    expect(await screen.findByRole('heading', { name: 'تلویزیون' })).toBeTruthy();
    expect(screen.getByRole('link', { name: 'تلویزیون' }).getAttribute('aria-current')).toBe(
      'page',
    );
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as releases from './releases';
import type { AppRelease } from './releases';
import { AppUpdateNotice, NOTICE_TEXT } from './AppUpdateNotice';
import { AppUpdateProvider } from './AppUpdateProvider';
import { installerAddress } from './version';

vi.mock('./releases', async (original) => ({
  ...(await original<typeof import('./releases')>()),
  getLatestAppRelease: vi.fn(),
}));
const getLatest = vi.mocked(releases.getLatestAppRelease);

const newer: AppRelease = {
  platform: 'windows',
  version: '1.0.4',
  downloadUrl: installerAddress('1.0.4', 'windows'),
  notes: 'یادداشت',
  size: 10,
};

let commands: { command: string; args: unknown }[];
let openFails = false;

beforeEach(() => {
  commands = [];
  openFails = false;
  getLatest.mockReset();
  window.__NORALUX_IPC__ = {
    invoke: (command: string, args?: unknown) => {
      commands.push({ command, args });
      if (command === 'desktop_platform') return Promise.resolve('windows');
      if (command === 'plugin:app|version') return Promise.resolve('1.0.2');
      if (command === 'open_app_download') {
        return openFails
          ? Promise.reject(new Error('صفحهٔ دانلود باز نشد.'))
          : Promise.resolve(null);
      }
      return Promise.reject(new Error(`unexpected ${command}`));
    },
    transformCallback: () => 0,
    unregisterCallback: () => undefined,
  };
});
afterEach(() => {
  cleanup();
  delete window.__NORALUX_IPC__;
});

function renderNotice(path = '/') {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[path]}>
        <AppUpdateProvider>
          <AppUpdateNotice />
        </AppUpdateProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('update strip', () => {
  it('offers a newer release, hands its exact address to the host, and "later" hides it', async () => {
    getLatest.mockResolvedValue(newer);
    renderNotice('/downloads');
    expect(await screen.findByText('نسخهٔ جدید 1.0.4 آماده است')).toBeTruthy();
    expect(screen.getByText('نورالوکس 1.0.2')).toBeTruthy();
    expect(getLatest).toHaveBeenCalledWith('windows');
    press(NOTICE_TEXT.download);
    await waitFor(() =>
      expect(commands.at(-1)).toEqual({
        command: 'open_app_download',
        args: { url: newer.downloadUrl },
      }),
    );
    press(NOTICE_TEXT.later);
    expect(screen.queryByText('نسخهٔ جدید 1.0.4 آماده است')).toBeNull();
    press(NOTICE_TEXT.check);
    expect(await screen.findByText('نسخهٔ جدید 1.0.4 آماده است')).toBeTruthy();
  });

  it('shows the open failure and keeps the prompt', async () => {
    getLatest.mockResolvedValue(newer);
    openFails = true;
    renderNotice();
    await screen.findByRole('button', { name: NOTICE_TEXT.download });
    press(NOTICE_TEXT.download);
    expect(await screen.findByText(NOTICE_TEXT.openFailed)).toBeTruthy();
    expect(screen.getByText('نسخهٔ جدید 1.0.4 آماده است')).toBeTruthy();
  });

  it.each([
    [{ ...newer, version: '1.0.2' }, 'نسخهٔ شما بهروز است.'],
    [null, 'هنوز نسخهای برای این دستگاه منتشر نشده است.'],
  ])('a manual check ends in its status text', async (latest, text) => {
    getLatest.mockResolvedValue(latest);
    renderNotice();
    await screen.findByText('نورالوکس 1.0.2');
    await waitFor(() => expect(getLatest).toHaveBeenCalledTimes(1));
    expect(screen.queryByText(text)).toBeNull();
    press(NOTICE_TEXT.check);
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('draws nothing on a playback path or outside the host', async () => {
    getLatest.mockResolvedValue(newer);
    renderNotice('/watch/x');
    await waitFor(() => expect(getLatest).toHaveBeenCalled());
    expect(screen.queryByText('نورالوکس 1.0.2')).toBeNull();
    cleanup();
    delete window.__NORALUX_IPC__;
    getLatest.mockClear();
    renderNotice('/');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(screen.queryByRole('button', { name: NOTICE_TEXT.check })).toBeNull();
    expect(getLatest).not.toHaveBeenCalled();
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getApiBaseUrl } from '../../core/api/config';
import * as live from '../../core/live/liveService';
import { mapLiveChannel } from '../../core/live/liveService';
import { NavigationProvider, useNavigation, useNavigationState } from '../../shell/navigation';
import { RouteContext } from '../../shell/routeContext';
import { HIDE_DELAY_MS } from '../controlsTimer';
import { LiveChannelScreen } from './LiveChannelScreen';

vi.mock('../../core/live/liveService', async (importOriginal) => ({
  ...(await importOriginal<typeof live>()),
  getLiveChannel: vi.fn(),
}));
const getLiveChannel = vi.mocked(live.getLiveChannel);

const channel = (streams: Record<string, unknown>[]) =>
  mapLiveChannel({ id: '7', slug: 'news', name: 'نورالوکس خبر', categories: [], streams });

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

/** Opens the player the way a card does: pushed over the television tab. */
function Opener() {
  const navigation = useNavigation();
  return (
    <button type="button" onClick={() => navigation.push('/tv/news')}>
      open
    </button>
  );
}

function renderPlayer() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={['/television']}>
        <NavigationProvider>
          <Opener />
          <RouteContext.Provider
            value={{ path: '/tv/news', params: { slug: 'news' }, focused: true }}
          >
            <LiveChannelScreen />
          </RouteContext.Provider>
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'open' }));
}

const videoSource = () => document.querySelector('video')?.getAttribute('src') ?? null;
const proxy = (id: string) => `${getApiBaseUrl()}/live-streams/${id}/proxy`;
const chip = (name: string) => screen.getByRole('button', { name });

beforeEach(() => {
  vi.resetAllMocks();
  HTMLMediaElement.prototype.play = vi.fn(() => Promise.resolve());
  HTMLMediaElement.prototype.load = vi.fn();
  // A view that plays HLS itself takes the address as its source.
  HTMLMediaElement.prototype.canPlayType = vi.fn(() => 'maybe' as const);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('live channel player', () => {
  it('says it is preparing, then plays the first stream even when another is primary', async () => {
    getLiveChannel.mockResolvedValue(
      channel([
        { id: 'news-1', quality: '720p', label: 'HD', is_primary: false },
        { id: 'news-2', quality: null, label: null, is_primary: true },
        { id: 'news-3', quality: null, label: 'SD' },
      ]),
    );
    renderPlayer();
    expect(screen.getByRole('progressbar', { name: 'در حال آمادهسازی پخش زنده…' })).toBeTruthy();
    expect(await screen.findByText('نورالوکس خبر')).toBeTruthy();
    expect(getLiveChannel).toHaveBeenCalledWith('news');
    expect(videoSource()).toBe(proxy('news-1'));
    expect(screen.getByText('● پخش زنده')).toBeTruthy();

    expect(chip('720p').getAttribute('aria-pressed')).toBe('true');
    expect(chip('پخش 2').getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(chip('SD'));
    expect(videoSource()).toBe(proxy('news-3'));
    expect(chip('SD').getAttribute('aria-pressed')).toBe('true');
    expect(chip('720p').getAttribute('aria-pressed')).toBe('false');
  });

  it("shows the view's own error for a stream that fails and keeps the chips for another", async () => {
    getLiveChannel.mockResolvedValue(
      channel([
        { id: 'bad', quality: '720p', label: null },
        { id: 'good', quality: '360p', label: null },
      ]),
    );
    renderPlayer();
    expect(await screen.findByText('نورالوکس خبر')).toBeTruthy();
    fireEvent.error(document.querySelector('video') as HTMLVideoElement);
    expect(await screen.findByRole('alert')).toBeTruthy();
    expect(screen.getByText('پخش این شبکه ممکن نشد.')).toBeTruthy();
    fireEvent.click(chip('360p'));
    expect(videoSource()).toBe(proxy('good'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows no chip row for a single stream, and hides the controls until the pointer moves', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    getLiveChannel.mockResolvedValue(channel([{ id: 'only', quality: '360p', label: 'SD' }]));
    renderPlayer();
    expect(await screen.findByText('نورالوکس خبر')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '360p' })).toBeNull();
    act(() => vi.advanceTimersByTime(HIDE_DELAY_MS + 10));
    expect(screen.queryByRole('button', { name: 'بازگشت' })).toBeNull();
    expect(screen.queryByText('نورالوکس خبر')).toBeNull();
    const stage = document.querySelector('video')?.parentElement;
    if (!stage) throw new Error('no stage');
    fireEvent.pointerMove(stage);
    expect(screen.getByRole('button', { name: 'بازگشت' })).toBeTruthy();
  });

  it('goes back with the back button and with Escape', async () => {
    getLiveChannel.mockResolvedValue(channel([{ id: 'only', quality: null, label: null }]));
    renderPlayer();
    expect(screen.getByTestId('path').textContent).toBe('/tv/news');
    fireEvent.click(await screen.findByRole('button', { name: 'بازگشت' }));
    expect(screen.getByTestId('path').textContent).toBe('/television');

    fireEvent.click(screen.getByRole('button', { name: 'open' }));
    expect(screen.getByTestId('path').textContent).toBe('/tv/news');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByTestId('path').textContent).toBe('/television');
  });

  it.each([
    [
      'a failed request, with a retry',
      () => getLiveChannel.mockRejectedValue(new Error('خطا')),
      'خطا',
      true,
    ],
    [
      'a channel without streams',
      () => getLiveChannel.mockResolvedValue(channel([])),
      'پخش فعالی برای این شبکه وجود ندارد.',
      false,
    ],
  ])('shows %s in the error widget', async (_name, arrange, message, retry) => {
    arrange();
    renderPlayer();
    expect(await screen.findByText(message)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'تلاش دوباره' }) !== null).toBe(retry);
    expect(screen.getByRole('button', { name: 'بازگشت' })).toBeTruthy();
    expect(document.querySelector('video')).toBeNull();
  });
});

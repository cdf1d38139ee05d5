import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authStore } from '../core/auth/authState';
import { tokenStore } from '../core/auth/tokenStore';
import { getServiceOrigin } from '../core/api/config';
import * as catalog from '../core/catalog/catalogService';
import { getLocalProgress } from '../core/history/localHistory';
import * as playback from '../core/playback/playbackService';
import * as subscriptions from '../core/subscription/subscriptionService';
import { NavigationProvider, useNavigationState } from '../shell/navigation';
import { RouteContext } from '../shell/routeContext';
import { film, series, variant } from './testing/fixtures';
import { WatchScreen } from './WatchScreen';

vi.mock('../core/catalog/catalogService', () => ({ getTitle: vi.fn() }));
vi.mock('../core/playback/playbackService', () => ({
  getExternalPlaybackUrl: vi.fn(),
  getPlaybackSubtitle: vi.fn(),
}));
vi.mock('../core/subscription/subscriptionService', async (importOriginal) => ({
  ...(await importOriginal<typeof subscriptions>()),
  getAccessPolicy: vi.fn(),
  getCurrentSubscription: vi.fn(),
}));

const getTitle = vi.mocked(catalog.getTitle);
const getAccessPolicy = vi.mocked(subscriptions.getAccessPolicy);
const getCurrentSubscription = vi.mocked(subscriptions.getCurrentSubscription);
const getExternalPlaybackUrl = vi.mocked(playback.getExternalPlaybackUrl);
const getPlaybackSubtitle = vi.mocked(playback.getPlaybackSubtitle);

const ORIGIN = getServiceOrigin();
const user = (role: string) => ({
  id: 'u1',
  name: 'N',
  email: 'n@example.com',
  role,
  emailVerifiedAt: null,
  createdAt: null,
});
const activeSubscription = (isActive: boolean) => ({
  isActive,
  remainingDays: isActive ? 20 : 0,
  startsAt: null,
  endsAt: null,
});

const movie = film('m', [
  variant('original', {
    '720p': [
      {
        id: 'o720',
        subtitles: [
          { id: 'fa1', offset_ms: -1500 },
          { id: 'en1', language: 'en' },
        ],
      },
    ],
    '480p': [{ id: 'o480' }],
  }),
  variant('dubbed', { '480p': [{ id: 'd480', url: '/media/archive/d480/x.mkv' }] }),
]);

function CurrentPath() {
  const state = useNavigationState();
  return <output data-testid="path">{state.stack.at(-1)?.path ?? state.tabPath}</output>;
}

function renderWatch(params: Record<string, string>) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={['/']}>
        <NavigationProvider>
          <RouteContext.Provider value={{ path: '/watch/x', params, focused: true }}>
            <WatchScreen />
          </RouteContext.Provider>
          <CurrentPath />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}

const video = () => document.querySelector('video');
const path = () => screen.getByTestId('path').textContent;

/** Moves the player's clock: the next time updates report `seconds`. */
async function playTo(seconds: number) {
  const element = video();
  if (!element) throw new Error('no video');
  Object.defineProperty(element, 'currentTime', { configurable: true, value: seconds });
  await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
}

beforeEach(async () => {
  vi.resetAllMocks();
  localStorage.clear();
  HTMLMediaElement.prototype.play = vi.fn(() => Promise.resolve());
  HTMLMediaElement.prototype.load = vi.fn();
  HTMLMediaElement.prototype.pause = vi.fn();
  authStore.setState({ user: user('user'), ready: true });
  await tokenStore.set('tok');
  getAccessPolicy.mockResolvedValue({ isFreeAccessEnabled: false });
  getCurrentSubscription.mockResolvedValue(activeSubscription(true));
  getTitle.mockResolvedValue(movie);
  getPlaybackSubtitle.mockResolvedValue('WEBVTT\n\n00:01.000 --> 00:03.000\n<i>سلام</i> دنیا\n');
});
afterEach(cleanup);

describe('who may watch', () => {
  it('sends a guest to sign in, even with free access on', async () => {
    await tokenStore.clear();
    authStore.setState({ user: null, ready: true });
    getAccessPolicy.mockResolvedValue({ isFreeAccessEnabled: true });
    renderWatch({ slug: 'm' });
    expect(await screen.findByRole('heading', { name: 'برای تماشا وارد شوید' })).toBeTruthy();
    expect(screen.getByText('برای ادامهٔ تماشا وارد حساب نورالوکس شوید.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'ورود به حساب' }));
    expect(path()).toBe('/login');
  });

  it('offers a subscription without a way back to a user without one', async () => {
    getCurrentSubscription.mockResolvedValue(activeSubscription(false));
    renderWatch({ slug: 'm' });
    expect(await screen.findByText('برای تماشای فیلم به اشتراک فعال نیاز دارید.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'بازگشت' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'تلاش دوباره' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'خرید اشتراک' }));
    expect(path()).toBe('/subscription');
  });

  it('plays for a vip without ever reading the subscription', async () => {
    authStore.setState({ user: user('vip'), ready: true });
    renderWatch({ slug: 'm' });
    await waitFor(() =>
      expect(video()?.getAttribute('src')).toBe(`${ORIGIN}/media/files/o720/x.mp4`),
    );
    expect(getCurrentSubscription).not.toHaveBeenCalled();
  });

  it('shows the failure of the subscription read and reads it again on retry', async () => {
    getCurrentSubscription.mockRejectedValueOnce(new Error('ارتباط با سرور برقرار نشد.'));
    renderWatch({ slug: 'm' });
    expect(await screen.findByText('ارتباط با سرور برقرار نشد.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'تلاش دوباره' }));
    await waitFor(() => expect(video()).not.toBeNull());
  });

  it('says so without a retry when the title has nothing to play', async () => {
    getTitle.mockResolvedValue(film('e', []));
    renderWatch({ slug: 'e' });
    expect(await screen.findByText('برای این عنوان منبع پخش فعالی وجود ندارد.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'تلاش دوباره' })).toBeNull();
    expect(screen.getByRole('button', { name: 'بازگشت' })).toBeTruthy();
  });
});

describe('the player', () => {
  it('covers the video until it is ready, then shows the cue of the default subtitle', async () => {
    renderWatch({ slug: 'm' });
    await waitFor(() => expect(video()).not.toBeNull());
    expect(screen.getByRole('progressbar', { name: 'در حال آمادهسازی پخش…' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'لوگوی نورالوکس' })).toBeTruthy();
    // Outside the host there is no start button and no window fullscreen button.
    expect(screen.queryByRole('button', { name: 'شروع پخش فیلم' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'نمایش تمام صفحه' })).toBeNull();
    expect(video()?.style.opacity).toBe('0');
    fireEvent(video() as HTMLVideoElement, new Event('canplay'));
    expect(video()?.style.opacity).toBe('1');
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(getPlaybackSubtitle).toHaveBeenCalledWith(`${ORIGIN}/api/v1/subtitles/fa1.vtt`, -1500);
    await playTo(2);
    expect(screen.getByText('سلام دنیا')).toBeTruthy();
    await playTo(3);
    expect(screen.queryByText('سلام دنیا')).toBeNull();
  });

  it('turns a media error into the unplayable text and keeps the buttons', async () => {
    renderWatch({ slug: 'm' });
    await waitFor(() => expect(video()).not.toBeNull());
    fireEvent(video() as HTMLVideoElement, new Event('error'));
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain(
      'این نسخهٔ ویدئو قابل پخش نیست؛ کیفیت دیگری را انتخاب کنید.',
    );
    expect(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' })).toBeTruthy();
  });

  it('switches quality from the panel: new file, automatic subtitles, position back to 0', async () => {
    const view = renderWatch({ slug: 'm' });
    await waitFor(() => expect(video()).not.toBeNull());
    await playTo(12);
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' }));
    const panel = screen.getByRole('dialog', { name: 'تنظیمات' });
    const quality = within(within(panel).getByRole('region', { name: 'کیفیت' }));
    expect(quality.getByRole('button', { name: '720p' }).getAttribute('aria-pressed')).toBe('true');
    const subtitles = within(within(panel).getByRole('region', { name: 'زیرنویس' }));
    expect(subtitles.getAllByRole('button').map((chip) => chip.textContent)).toEqual([
      'خاموش',
      'فارسی · fa',
      'English · en',
    ]);
    fireEvent.click(quality.getByRole('button', { name: '480p' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await waitFor(() =>
      expect(video()?.getAttribute('src')).toBe(`${ORIGIN}/media/files/o480/x.mp4`),
    );
    expect(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' }).textContent).toBe(
      '480p · زبان اصلی',
    );
    view.unmount();
    await waitFor(async () => expect(await getLocalProgress()).toHaveLength(1));
    expect((await getLocalProgress())[0]).toMatchObject({
      slug: 'm',
      title: 'Film m',
      position: 0,
    });
  });

  it('plays an archive file from its external address, asked once for the file', async () => {
    getExternalPlaybackUrl.mockResolvedValue({
      url: 'media/external/d480/x.mkv?s=1',
      expiresAt: '',
    });
    renderWatch({ slug: 'm' });
    await waitFor(() => expect(video()).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' }));
    fireEvent.click(screen.getByRole('button', { name: 'دوبله فارسی' }));
    await waitFor(() =>
      expect(video()?.getAttribute('src')).toBe(`${ORIGIN}/media/external/d480/x.mkv?s=1`),
    );
    expect(getExternalPlaybackUrl).toHaveBeenCalledExactlyOnceWith('d480');
  });

  it('shows the subtitle failure with a retry line, and playback goes on', async () => {
    getPlaybackSubtitle.mockRejectedValueOnce(new Error('زیرنویس بارگذاری نشد.'));
    renderWatch({ slug: 'm' });
    await waitFor(() => expect(video()).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' }));
    const retry = await screen.findByRole('button', { name: 'تلاش دوباره برای دریافت زیرنویس' });
    expect(retry.textContent).toBe('زیرنویس بارگذاری نشد.؛ تلاش مجدد');
    fireEvent.click(retry);
    await waitFor(() => expect(getPlaybackSubtitle).toHaveBeenCalledTimes(2));
    expect(video()).not.toBeNull();
  });
});

describe('episodes and leaving', () => {
  const show = series('s', [
    [1, [1, 2]],
    [2, [1]],
  ]);

  it('replaces the route with the chosen episode and saves where the last one got', async () => {
    getTitle.mockResolvedValue(show);
    const view = renderWatch({ slug: 's', season: '1', episode: '1' });
    await waitFor(() => expect(video()).not.toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'انتخاب کیفیت و نسخه صدا' }));
    const episodes = within(screen.getByRole('region', { name: 'قسمت' }));
    expect(episodes.getAllByRole('button').map((chip) => chip.textContent)).toEqual([
      'فصل 1، قسمت 1',
      'فصل 1، قسمت 2',
      'فصل 2، قسمت 1',
    ]);
    expect(
      episodes.getByRole('button', { name: 'فصل 1، قسمت 1' }).getAttribute('aria-pressed'),
    ).toBe('true');
    await playTo(7.5);
    fireEvent.click(episodes.getByRole('button', { name: 'فصل 2، قسمت 1' }));
    expect(path()).toBe('/watch/s?season=2&episode=1');
    view.unmount();
    await waitFor(async () => expect(await getLocalProgress()).toHaveLength(1));
    expect((await getLocalProgress())[0]).toMatchObject({
      slug: 's',
      title: 'Series s',
      position: 7.5,
      season: 1,
      episode: 1,
    });
  });

  it('offers the next episode when one ends', async () => {
    getTitle.mockResolvedValue(show);
    renderWatch({ slug: 's', season: '1', episode: '2' });
    await waitFor(() => expect(video()).not.toBeNull());
    expect(screen.queryByRole('button', { name: 'قسمت بعد' })).toBeNull();
    // The player listens once its own effects have run, which a busy machine delays.
    await waitFor(() => {
      fireEvent(video() as HTMLVideoElement, new Event('ended'));
      expect(screen.getByRole('button', { name: 'قسمت بعد' })).toBeTruthy();
    });
    fireEvent.click(screen.getByRole('button', { name: 'قسمت بعد' }));
    expect(path()).toBe('/watch/s?season=2&episode=1');
  });

  it('saves position 0 under the slug when left before the title loaded', async () => {
    getTitle.mockReturnValue(new Promise(() => undefined));
    const view = renderWatch({ slug: 'slow', season: 'x' });
    expect(screen.getByRole('progressbar', { name: 'در حال آمادهسازی پخش…' })).toBeTruthy();
    view.unmount();
    await waitFor(async () => expect(await getLocalProgress()).toHaveLength(1));
    const [entry] = await getLocalProgress();
    expect(entry).toMatchObject({ slug: 'slow', title: 'slow', position: 0, duration: 0 });
    expect(entry).not.toHaveProperty('season');
    expect(entry).not.toHaveProperty('episode');
  });
});

import { QueryClientProvider, useQuery, onlineManager } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { memo, useState } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccessPolicyWatcher } from './accessPolicyWatcher';
import { Link, NavigationProvider, useNavigation } from './navigation';
import { createQueryClient } from './queryClient';
import { useRoute } from './routeContext';
import { RootStack } from './RootStack';

afterEach(cleanup);

function setWindowWidth(width: number) {
  act(() => {
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    window.dispatchEvent(new Event('resize'));
  });
}

let mounts: string[] = [];

/** A screen that counts its mounts and keeps a counter as its view state. */
function ProbeScreen() {
  const { path } = useRoute();
  const { push, back } = useNavigation();
  const [count, setCount] = useState(() => {
    mounts.push(path);
    return 0;
  });
  return (
    <div data-testid={`screen ${path}`}>
      <button type="button" onClick={() => setCount(count + 1)}>
        {`count ${path} ${String(count)}`}
      </button>
      <button type="button" onClick={() => push('/category/drama')}>
        open category
      </button>
      <button type="button" onClick={() => push('/title/x')}>
        open title
      </button>
      <button type="button" onClick={back}>
        back
      </button>
    </div>
  );
}

function renderShell(initialPath = '/') {
  return render(
    <MemoryRouter initialEntries={[initialPath]}>
      <NavigationProvider>
        <RootStack renderScreen={() => <ProbeScreen />} />
      </NavigationProvider>
    </MemoryRouter>,
  );
}

function bar() {
  const nav = document.querySelector('nav');
  if (!nav) throw new Error('no tab bar');
  return nav;
}

describe('tab shell', () => {
  beforeEach(() => {
    mounts = [];
  });

  it('switches from bar to rail across 1024 without losing any tab state', () => {
    setWindowWidth(1023);
    renderShell();
    expect(bar().parentElement?.dataset.form).toBe('bar');
    expect(bar().style.height).toBe('72px');
    const links = screen.getAllByRole('link');
    expect(links.map((link) => link.getAttribute('aria-label'))).toEqual([
      'خانه',
      'دستهبندیها',
      'تلویزیون',
      'جستوجو',
      'دانلودها',
      'پروفایل',
    ]);
    expect(links[0]?.getAttribute('aria-current')).toBe('page');

    fireEvent.click(screen.getByText('count / 0'));
    fireEvent.click(screen.getByRole('link', { name: 'جستوجو' }));
    fireEvent.click(screen.getByText('count /search 0'));

    setWindowWidth(1024);
    expect(bar().parentElement?.dataset.form).toBe('rail');
    expect(bar().style.width).toBe('248px');
    expect(screen.getByText('count /search 1')).toBeTruthy();
    fireEvent.click(screen.getByRole('link', { name: 'خانه' }));
    expect(screen.getByText('count / 1')).toBeTruthy();
    expect(mounts).toEqual(['/', '/search']);
  });

  it('creates a tab screen on its first visit and shows only the active one', () => {
    renderShell();
    expect(mounts).toEqual(['/']);
    fireEvent.click(screen.getByRole('link', { name: 'پروفایل' }));
    expect(mounts).toEqual(['/', '/profile']);
    const home = screen.getByTestId('screen /').parentElement;
    const profile = screen.getByTestId('screen /profile').parentElement;
    expect(home?.dataset.shown).toBe('false');
    expect(home?.hasAttribute('inert')).toBe(true);
    expect(profile?.dataset.shown).toBe('true');
  });

  it('shows a category inside the shell with no tab marked; back shows home', () => {
    renderShell();
    fireEvent.click(screen.getByRole('link', { name: 'دستهبندیها' }));
    fireEvent.click(screen.getAllByText('open category').at(-1) as HTMLElement);
    expect(screen.getByTestId('screen /category/drama')).toBeTruthy();
    expect(bar().querySelector('[aria-current]')).toBeNull();
    fireEvent.click(screen.getAllByText('back').at(-1) as HTMLElement);
    expect(screen.getByRole('link', { name: 'خانه' }).getAttribute('aria-current')).toBe('page');
  });

  it('pushes a screen over the shell and pops it on back', () => {
    renderShell();
    fireEvent.click(screen.getByText('open title'));
    const title = screen.getByTestId('screen /title/x').parentElement;
    expect(title?.dataset.shown).toBe('true');
    expect(bar().closest('[data-shown]')?.getAttribute('data-shown')).toBe('false');
    fireEvent.click(screen.getAllByText('back').at(-1) as HTMLElement);
    expect(screen.queryByTestId('screen /title/x')).toBeNull();
    expect(mounts).toEqual(['/', '/title/x']);
  });

  it('does nothing when going back on the home tab', () => {
    renderShell();
    fireEvent.click(screen.getByText('back'));
    expect(screen.getByTestId('screen /')).toBeTruthy();
  });
});

describe('stack navigation', () => {
  const linkDrawn = vi.fn();
  const CountedLink = memo(function CountedLink({ to }: { to: string }) {
    linkDrawn(to);
    return <Link to={to}>{`to ${to}`}</Link>;
  });
  function LinkScreen() {
    const { path } = useRoute();
    const { back } = useNavigation();
    return (
      <div data-testid={`screen ${path}`}>
        <CountedLink to="/title/a" />
        <CountedLink to="/title/b" />
        <button type="button" onClick={back}>
          back
        </button>
      </div>
    );
  }
  function renderLinks() {
    return render(
      <MemoryRouter initialEntries={['/']}>
        <NavigationProvider>
          <RootStack renderScreen={() => <LinkScreen />} />
        </NavigationProvider>
      </MemoryRouter>,
    );
  }
  beforeEach(() => {
    linkDrawn.mockClear();
  });

  it('does not draw links again when the navigation moves on', () => {
    renderLinks();
    expect(linkDrawn).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByText('to /title/a'));
    fireEvent.click(screen.getAllByText('back').at(-1) as HTMLElement);
    fireEvent.click(screen.getByRole('link', { name: 'پروفایل' }));
    // Only the new screens' own links were drawn: two for the title, two for the profile.
    expect(linkDrawn).toHaveBeenCalledTimes(6);
  });

  it('follows only a primary press; a middle or secondary press opens nothing', () => {
    renderLinks();
    const link = screen.getByText('to /title/a');
    for (const button of [1, 2]) {
      expect(fireEvent.click(link, { button })).toBe(false);
      expect(
        fireEvent(link, new MouseEvent('auxclick', { bubbles: true, cancelable: true, button })),
      ).toBe(false);
    }
    expect(screen.queryByTestId('screen /title/a')).toBeNull();
    fireEvent.click(link, { button: 0 });
    expect(screen.getByTestId('screen /title/a')).toBeTruthy();
  });

  it('moves the focus into a pushed screen and back to the link that opened it', () => {
    renderLinks();
    const opener = screen.getByText('to /title/b');
    opener.focus();
    fireEvent.click(opener);
    const layer = screen.getByTestId('screen /title/b').parentElement;
    expect(document.activeElement).toBe(layer);
    fireEvent.click(screen.getAllByText('back').at(-1) as HTMLElement);
    expect(screen.queryByTestId('screen /title/b')).toBeNull();
    expect(document.activeElement).toBe(screen.getByText('to /title/b'));
  });

  it('goes back on Escape and Alt+Left unless a screen took the key', () => {
    vi.useFakeTimers();
    try {
      renderLinks();
      fireEvent.click(screen.getByText('to /title/a'));
      const claim = (event: KeyboardEvent) => event.preventDefault();
      window.addEventListener('keydown', claim);
      fireEvent.keyDown(window, { key: 'Escape' });
      act(() => vi.runAllTimers());
      expect(screen.getByTestId('screen /title/a')).toBeTruthy();
      window.removeEventListener('keydown', claim);

      fireEvent.keyDown(window, { key: 'Escape' });
      act(() => vi.runAllTimers());
      expect(screen.queryByTestId('screen /title/a')).toBeNull();

      fireEvent.click(screen.getByText('to /title/b'));
      fireEvent.keyDown(window, { key: 'ArrowLeft', altKey: true });
      expect(screen.queryByTestId('screen /title/b')).toBeNull();
      // Home has nothing behind it.
      fireEvent.keyDown(window, { key: 'Escape' });
      act(() => vi.runAllTimers());
      expect(screen.getByTestId('screen /')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('access-policy watcher', () => {
  let visibility: DocumentVisibilityState = 'visible';

  function setVisibility(state: DocumentVisibilityState) {
    visibility = state;
    document.dispatchEvent(new Event('visibilitychange'));
  }

  beforeEach(() => {
    visibility = 'visible';
    Object.defineProperty(document, 'visibilityState', {
      configurable: true,
      get: () => visibility,
    });
    vi.useFakeTimers();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  function SubscriptionReader({
    fetchSubscription,
  }: {
    fetchSubscription: () => Promise<unknown>;
  }) {
    useQuery({
      queryKey: ['current-subscription'],
      queryFn: fetchSubscription,
      staleTime: Infinity,
    });
    return null;
  }

  function renderWatcher() {
    const fetchPolicy = vi.fn(() => Promise.resolve({ isFreeAccessEnabled: false }));
    const fetchSubscription = vi.fn(() => Promise.resolve({ isActive: false }));
    render(
      <QueryClientProvider client={createQueryClient()}>
        <AccessPolicyWatcher fetchPolicy={fetchPolicy} />
        <SubscriptionReader fetchSubscription={fetchSubscription} />
      </QueryClientProvider>,
    );
    return { fetchPolicy, fetchSubscription };
  }

  it('fetches at start and polls every 15 seconds while visible', async () => {
    const { fetchPolicy } = renderWatcher();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetchPolicy).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(14_999));
    expect(fetchPolicy).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fetchPolicy).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect(fetchPolicy).toHaveBeenCalledTimes(4);
  });

  it('stops polling while hidden and refreshes policy and subscription on showing', async () => {
    const { fetchPolicy, fetchSubscription } = renderWatcher();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetchSubscription).toHaveBeenCalledTimes(1);

    act(() => setVisibility('hidden'));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(fetchPolicy).toHaveBeenCalledTimes(1);

    act(() => setVisibility('visible'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetchPolicy).toHaveBeenCalledTimes(2);
    expect(fetchSubscription).toHaveBeenCalledTimes(2);

    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(fetchPolicy).toHaveBeenCalledTimes(3);
  });

  it('fetches again when the network comes back', async () => {
    const { fetchPolicy } = renderWatcher();
    await act(() => vi.advanceTimersByTimeAsync(0));
    act(() => onlineManager.setOnline(false));
    act(() => onlineManager.setOnline(true));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fetchPolicy).toHaveBeenCalledTimes(2);
  });
});

describe('query cache policy', () => {
  it('shows a failure only after the third attempt, waiting 1 s then 2 s', async () => {
    vi.useFakeTimers();
    const client = createQueryClient();
    const fetch = vi.fn(() => Promise.reject(new Error('ارتباط با سرور برقرار نشد.')));
    const result = client.fetchQuery({ queryKey: ['probe'], queryFn: fetch });
    result.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(2000);
    expect(fetch).toHaveBeenCalledTimes(3);
    await expect(result).rejects.toThrow('ارتباط با سرور برقرار نشد.');
    expect(client.getQueryState(['probe'])?.status).toBe('error');
    vi.useRealTimers();
  });
});

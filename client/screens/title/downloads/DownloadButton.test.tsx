import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { film, series, variant } from '../../../playback/testing/fixtures';
import { NavigationProvider } from '../../../shell/navigation';
import { DownloadButton } from './DownloadButton';

const enqueue = vi.hoisted(() => vi.fn());
vi.mock('../../../downloads/manager', () => ({ enqueueDownload: enqueue }));

afterEach(() => {
  cleanup();
  enqueue.mockReset();
  document.body.innerHTML = '';
});

const MOVIE = film('f', [variant('dubbed', { '1080p': [{ id: 'a' }], '720p': [{ id: 'b' }] })]);

function renderButton(node: React.ReactNode) {
  return render(
    <MemoryRouter initialEntries={['/']}>
      <NavigationProvider>{node}</NavigationProvider>
    </MemoryRouter>,
  );
}

describe('DownloadButton', () => {
  it('is drawn only where there are files, labelled for a film or an episode', () => {
    renderButton(
      <>
        <DownloadButton title={film('none', [])} />
        <DownloadButton title={series('s', [[1, [1, 2]]])} season={1} episode={2} compact />
        <DownloadButton title={series('s', [[1, [1]]])} season={1} episode={5} compact />
        <DownloadButton title={MOVIE} />
      </>,
    );
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual([
      'دانلود قسمت 2',
      'دانلود فیلم',
    ]);
  });

  it('starts one choice at a time and shows a failure in the dialog, the sheet staying open', async () => {
    let fail: (reason: Error) => void = () => undefined;
    enqueue.mockReturnValue(
      new Promise((_resolve, reject) => {
        fail = reject;
      }),
    );
    renderButton(<DownloadButton title={MOVIE} />);
    fireEvent.click(screen.getByRole('button', { name: 'دانلود فیلم' }));
    const sheet = screen.getByRole('dialog', { name: 'انتخاب کیفیت دانلود' });
    expect(sheet.textContent).toContain(
      'در اندروید، پوشهٔ Download یا زیرپوشهٔ دلخواه خود را انتخاب کنید.',
    );
    const first = screen.getByRole('button', { name: 'دانلود 1080p · دوبله فارسی، حجم نامشخص' });
    const second = screen.getByRole('button', { name: 'دانلود 720p · دوبله فارسی، حجم نامشخص' });
    fireEvent.click(first);
    fireEvent.click(second);
    expect(enqueue).toHaveBeenCalledTimes(1);
    expect(first).toHaveProperty('disabled', true);
    expect(second).toHaveProperty('disabled', true);

    await act(async () => {
      fail(new Error('برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.'));
      await Promise.resolve();
    });
    const alert = screen.getByRole('alertdialog', { name: 'دانلود شروع نشد' });
    expect(alert.textContent).toContain('برای دانلود فیلم و سریال به اشتراک فعال نیاز دارید.');
    expect(second).toHaveProperty('disabled', false);
    expect(screen.getByRole('dialog', { name: 'انتخاب کیفیت دانلود' })).toBeTruthy();
  });
});

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AlertDialog, escapeButton, showAlert } from './AlertDialog';
import type { AlertButton } from './AlertDialog';

afterEach(cleanup);

const CONFIRM: [AlertButton, AlertButton] = [
  { text: 'انصراف', style: 'cancel' },
  { text: 'حذف', style: 'destructive' },
];

describe('AlertDialog', () => {
  it('is an alert dialog named by its title, focus on the first button, kept inside', () => {
    const onClose = vi.fn();
    render(
      <>
        <button type="button">outside</button>
        <AlertDialog
          title="حذف دانلود"
          message="فایل ذخیرهشده هم حذف شود؟"
          buttons={CONFIRM}
          onClose={onClose}
        />
      </>,
    );
    const dialog = screen.getByRole('alertdialog', { name: 'حذف دانلود' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(screen.getByText('فایل ذخیرهشده هم حذف شود؟').id).toBe(
      dialog.getAttribute('aria-describedby'),
    );
    const cancel = screen.getByRole('button', { name: 'انصراف' });
    const remove = screen.getByRole('button', { name: 'حذف' });
    expect(document.activeElement).toBe(cancel);
    fireEvent.keyDown(cancel, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(remove);
    fireEvent.keyDown(remove, { key: 'Tab' });
    expect(document.activeElement).toBe(cancel);

    fireEvent.click(remove);
    expect(onClose).toHaveBeenLastCalledWith(CONFIRM[1]);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenLastCalledWith(CONFIRM[0]);
  });

  it.each([
    ['the cancel button', CONFIRM, 'انصراف'],
    ['the only button', [{ text: 'باشه' }], 'باشه'],
    ['none among several', [{ text: 'a' }, { text: 'b' }], null],
  ])('Escape stands for %s', (_name, buttons, expected) => {
    expect(escapeButton(buttons)?.text ?? null).toBe(expected);
  });
});

describe('showAlert', () => {
  it('shows alerts one after another and runs the pressed button', () => {
    const removed = vi.fn();
    act(() => {
      showAlert('دانلود شروع نشد', 'لطفاً دوباره تلاش کنید.');
      showAlert('حذف دانلود', 'فایل ذخیرهشده هم حذف شود؟', [
        CONFIRM[0],
        { ...CONFIRM[1], onPress: removed },
      ]);
    });
    expect(screen.getByRole('alertdialog').textContent).toContain('دانلود شروع نشد');
    act(() => fireEvent.click(screen.getByText('باشه')));
    expect(screen.getByRole('alertdialog').textContent).toContain('حذف دانلود');
    act(() => fireEvent.click(screen.getByText('حذف')));
    expect(removed).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as auth from '../../core/auth/authService';
import { authStore } from '../../core/auth/authState';
import { ApiError } from '../../core/api/errors';
import { NavigationProvider, useNavigation, useNavigationState } from '../../shell/navigation';
import { LoginScreen } from './LoginScreen';
import { LOGIN_MESSAGES, failureMessage, registrationProblem, validateLogin } from './loginRules';
import type { LoginValues } from './loginRules';

vi.mock('../../core/auth/authService', async (original) => ({
  ...(await original<typeof import('../../core/auth/authService')>()),
  login: vi.fn(),
  register: vi.fn(),
}));
const login = vi.mocked(auth.login);
const register = vi.mocked(auth.register);

const values = (overrides: Partial<LoginValues> = {}): LoginValues => ({
  name: '',
  email: 'a@b.co',
  password: '12345678',
  passwordConfirmation: '',
  ...overrides,
});

describe('login form rules', () => {
  it.each([
    ['a@b.co', true],
    ["o'neil+x@ex-ample.org", true],
    ['UPPER@CASE.COM', true],
    ['.a@b.co', false],
    ['a.@b.co', false],
    ['a..b@b.co', false],
    ['a@b..co', false],
    ['a@b.c', false],
    ['a@-b.co', false],
    [' a@b.co', false],
    ['a@b.co ', false],
    ['ä@b.co', false],
    ['a@b.c1', false],
  ])('e-mail %j valid: %s', (email, valid) => {
    expect(validateLogin(values({ email })).email).toBe(valid ? undefined : LOGIN_MESSAGES.email);
  });

  it('refuses a seven-character password and accepts eight', () => {
    expect(validateLogin(values({ password: '1234567' })).password).toBe(LOGIN_MESSAGES.password);
    expect(validateLogin(values({ password: '12345678' }))).toEqual({});
  });

  it.each([
    [{ name: 'x', passwordConfirmation: 'nope' }, 'name', LOGIN_MESSAGES.name],
    [{ name: '  x  ', passwordConfirmation: '12345678' }, 'name', LOGIN_MESSAGES.name],
    [
      { name: ' ab ', passwordConfirmation: 'nope' },
      'passwordConfirmation',
      LOGIN_MESSAGES.confirmation,
    ],
  ])('registration check of %j fails on %s', (extra, field, message) => {
    expect(registrationProblem(values(extra))).toEqual({ field, message });
  });

  it('passes the registration checks with a name and a matching confirmation', () => {
    expect(
      registrationProblem(values({ name: 'ab', passwordConfirmation: '12345678' })),
    ).toBeNull();
  });

  it.each([
    [
      'sign-in',
      new ApiError('اطلاعات ورود نادرست است.', 'validation', 422),
      'اطلاعات ورود نادرست است.',
    ],
    ['sign-in', new Error(''), LOGIN_MESSAGES.signInFailed],
    ['registration', 'oops', LOGIN_MESSAGES.registrationFailed],
  ] as const)('%s failure message', (mode, failure, message) => {
    expect(failureMessage(mode, failure)).toBe(message);
  });
});

function Opener() {
  const { push } = useNavigation();
  const state = useNavigationState();
  const top = state.stack.at(-1)?.path ?? state.tabPath;
  return (
    <>
      <output data-testid="path">{top}</output>
      <button type="button" onClick={() => push('/login')}>
        open
      </button>
      {top === '/login' ? <LoginScreen /> : null}
    </>
  );
}

function renderLogin(start: string) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const invalidate = vi.spyOn(client, 'invalidateQueries');
  render(
    <QueryClientProvider client={client}>
      <MemoryRouter initialEntries={[start]}>
        <NavigationProvider>
          <Opener />
        </NavigationProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
  return { invalidate };
}

const type = (label: string, text: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

describe('login screen', () => {
  const user = {
    id: 'u1',
    name: 'N',
    email: 'a@b.co',
    role: 'user',
    emailVerifiedAt: null,
    createdAt: null,
  };
  beforeEach(() => {
    vi.resetAllMocks();
    authStore.setState({ user: null, ready: true });
  });
  afterEach(cleanup);

  it('shows field messages on submit, clears each as it is corrected, sends nothing', async () => {
    renderLogin('/login');
    type('ایمیل', 'bad');
    type('رمز عبور', 'short');
    press('ورود');
    expect(await screen.findByText(LOGIN_MESSAGES.email)).toBeTruthy();
    expect(screen.getByText(LOGIN_MESSAGES.password)).toBeTruthy();
    type('ایمیل', 'a@b.co');
    await waitFor(() => expect(screen.queryByText(LOGIN_MESSAGES.email)).toBeNull());
    expect(screen.getByText(LOGIN_MESSAGES.password)).toBeTruthy();
    expect(login).not.toHaveBeenCalled();
  });

  it('signs in, refreshes token then subscription, and closes to home when opened directly', async () => {
    let finish: (value: typeof user) => void = () => undefined;
    login.mockReturnValue(new Promise((resolve) => (finish = resolve)));
    const { invalidate } = renderLogin('/login');
    type('ایمیل', 'a@b.co');
    type('رمز عبور', '12345678');
    press('ورود');
    const running = await screen.findByRole('button', { name: 'در حال ورود…' });
    expect((running as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(running);
    await act(async () => finish(user));
    await waitFor(() => expect(screen.getByTestId('path').textContent).toBe('/'));
    expect(login).toHaveBeenCalledTimes(1);
    expect(login).toHaveBeenCalledWith('a@b.co', '12345678');
    expect(authStore.getState().user).toEqual(user);
    expect(invalidate.mock.calls.map(([filters]) => filters?.queryKey)).toEqual([
      ['access-token'],
      ['current-subscription'],
    ]);
  });

  it('returns to the screen that asked', async () => {
    login.mockResolvedValue(user);
    renderLogin('/title/x');
    press('open');
    type('ایمیل', 'a@b.co');
    type('رمز عبور', '12345678');
    press('ورود');
    await waitFor(() => expect(screen.getByTestId('path').textContent).toBe('/title/x'));
  });

  it('registration checks the name, then the confirmation, then sends empty texts as given', async () => {
    register.mockRejectedValueOnce(new ApiError('', 'server', 500));
    renderLogin('/login');
    press('حساب ندارید؟ ثبتنام کنید');
    expect(screen.getByRole('heading', { name: 'ساخت حساب نورالوکس' })).toBeTruthy();
    type('ایمیل', 'a@b.co');
    type('رمز عبور', '12345678');
    type('نام و نام خانوادگی', 'x');
    press('ساخت حساب');
    expect(await screen.findByText(LOGIN_MESSAGES.name)).toBeTruthy();
    type('نام و نام خانوادگی', 'xy');
    press('ساخت حساب');
    expect(await screen.findByText(LOGIN_MESSAGES.confirmation)).toBeTruthy();
    expect(register).not.toHaveBeenCalled();
    type('تکرار رمز عبور', '12345678');
    press('ساخت حساب');
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      LOGIN_MESSAGES.registrationFailed,
    );
    expect(register).toHaveBeenCalledWith('xy', 'a@b.co', '12345678', '12345678');
  });

  it('switching mode clears message and field errors but keeps the e-mail', async () => {
    login.mockRejectedValueOnce(new ApiError('اطلاعات ورود نادرست است.', 'validation', 422));
    renderLogin('/login');
    type('ایمیل', 'a@b.co');
    type('رمز عبور', '12345678');
    press('ورود');
    expect(await screen.findByText('اطلاعات ورود نادرست است.')).toBeTruthy();
    press('حساب ندارید؟ ثبتنام کنید');
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByLabelText('ایمیل') as HTMLInputElement).value).toBe('a@b.co');
    press('قبلاً حساب ساختهاید؟ وارد شوید');
    type('رمز عبور', '1');
    press('ورود');
    await screen.findByText(LOGIN_MESSAGES.password);
    press('حساب ندارید؟ ثبتنام کنید');
    expect(screen.queryByText(LOGIN_MESSAGES.password)).toBeNull();
  });

  it('one eye switch reveals both password fields', () => {
    renderLogin('/login');
    press('حساب ندارید؟ ثبتنام کنید');
    const fields = () =>
      ['رمز عبور', 'تکرار رمز عبور'].map(
        (label) => (screen.getByLabelText(label) as HTMLInputElement).type,
      );
    expect(fields()).toEqual(['password', 'password']);
    press('نمایش رمز');
    expect(fields()).toEqual(['text', 'text']);
    press('پنهان کردن رمز');
    expect(fields()).toEqual(['password', 'password']);
  });

  it('the close button leaves without signing in', () => {
    renderLogin('/title/x');
    press('open');
    press('بستن');
    expect(screen.getByTestId('path').textContent).toBe('/title/x');
    expect(authStore.getState().user).toBeNull();
  });
});

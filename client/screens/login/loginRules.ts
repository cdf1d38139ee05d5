import { z } from 'zod';
import type { FieldErrors, Resolver } from 'react-hook-form';

export type LoginMode = 'sign-in' | 'registration';

export interface LoginValues {
  name: string;
  email: string;
  password: string;
  passwordConfirmation: string;
}

export const EMPTY_LOGIN_VALUES: LoginValues = {
  name: '',
  email: '',
  password: '',
  passwordConfirmation: '',
};

export const LOGIN_MESSAGES = {
  email: 'ایمیل معتبر وارد کنید.',
  password: 'رمز عبور حداقل ۸ نویسه است.',
  name: 'نام باید حداقل ۲ نویسه باشد.',
  confirmation: 'تکرار رمز عبور مطابقت ندارد.',
  signInFailed: 'ورود انجام نشد.',
  registrationFailed: 'ثبتنام انجام نشد.',
} as const;

export const LOGIN_TEXT = {
  close: 'بستن',
  logo: 'لوگوی نورالوکس',
  showPassword: 'نمایش رمز',
  hidePassword: 'پنهان کردن رمز',
  nameLabel: 'نام و نام خانوادگی',
  emailLabel: 'ایمیل',
  passwordLabel: 'رمز عبور',
  confirmationLabel: 'تکرار رمز عبور',
} as const;

interface ModeText {
  heading: string;
  caption: string;
  submit: string;
  submitting: string;
  switchLink: string;
}

export const MODE_TEXT: Record<LoginMode, ModeText> = {
  'sign-in': {
    heading: 'ورود به نورالوکس',
    caption: 'اطلاعات حساب وبسایت را وارد کنید.',
    submit: 'ورود',
    submitting: 'در حال ورود…',
    switchLink: 'حساب ندارید؟ ثبتنام کنید',
  },
  registration: {
    heading: 'ساخت حساب نورالوکس',
    caption: 'برای ذخیره علاقهمندیها و مدیریت حساب ثبتنام کنید.',
    submit: 'ساخت حساب',
    submitting: 'در حال ساخت حساب…',
    switchLink: 'قبلاً حساب ساختهاید؟ وارد شوید',
  },
};

/**
 * The form's rules, applied to the values as typed. The e-mail rule is zod's own:
 * ASCII local part without a leading, trailing or doubled dot, dotted domain labels
 * and a final label of at least two letters.
 */
export const loginSchema = z.object({
  name: z.string(),
  email: z.email({ error: LOGIN_MESSAGES.email }),
  password: z.string().min(8, { error: LOGIN_MESSAGES.password }),
  passwordConfirmation: z.string(),
});

export type LoginField = keyof LoginValues;

/** The first message per field, or none when the values pass. */
export function validateLogin(values: LoginValues): Partial<Record<LoginField, string>> {
  const parsed = loginSchema.safeParse(values);
  if (parsed.success) return {};
  const errors: Partial<Record<LoginField, string>> = {};
  for (const issue of parsed.error.issues) {
    const field = issue.path[0] as LoginField;
    errors[field] ??= issue.message;
  }
  return errors;
}

/** The rule set as the form library's resolver. */
export const loginResolver: Resolver<LoginValues> = (values) => {
  const errors = validateLogin(values);
  const fieldErrors: FieldErrors<LoginValues> = {};
  for (const [field, message] of Object.entries(errors)) {
    fieldErrors[field as LoginField] = { type: 'validate', message };
  }
  return Object.keys(fieldErrors).length === 0
    ? { values, errors: {} }
    : { values: {}, errors: fieldErrors };
};

/**
 * The registration checks that run after the rules have passed, in order: the
 * trimmed name, then the confirmation. Null when both hold.
 */
export function registrationProblem(
  values: LoginValues,
): { field: 'name' | 'passwordConfirmation'; message: string } | null {
  if (values.name.trim().length < 2) return { field: 'name', message: LOGIN_MESSAGES.name };
  if (values.passwordConfirmation !== values.password) {
    return { field: 'passwordConfirmation', message: LOGIN_MESSAGES.confirmation };
  }
  return null;
}

/** The form message of a failed submission: the failure's own text, else the mode's. */
export function failureMessage(mode: LoginMode, failure: unknown): string {
  if (failure instanceof Error && failure.message !== '') return failure.message;
  return mode === 'registration' ? LOGIN_MESSAGES.registrationFailed : LOGIN_MESSAGES.signInFailed;
}

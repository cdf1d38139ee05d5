import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactNode } from 'react';
import { useForm } from 'react-hook-form';
import type { UseFormRegisterReturn } from 'react-hook-form';
import { accountKeys, authStore, login, register } from '../../core';
import { noraluxMarkUrl } from '../../assets/brand';
import { useNavigation, useNavigationState } from '../../shell/navigation';
import { backTarget } from '../../shell/navigationState';
import { HOME_PATH } from '../../shell/routes';
import { colors } from '../../ui/theme';
import { EyeIcon, EyeSlashIcon, XIcon } from './icons';
import {
  EMPTY_LOGIN_VALUES,
  LOGIN_TEXT,
  MODE_TEXT,
  failureMessage,
  loginResolver,
  registrationProblem,
} from './loginRules';
import type { LoginMode, LoginValues } from './loginRules';
import styles from './LoginScreen.module.css';

interface FieldProps {
  id: string;
  label: string;
  error: string | undefined;
  input: UseFormRegisterReturn;
  type?: string;
  autoComplete: string;
  inputMode?: 'email' | 'text';
  autoCapitalize?: string;
  trailing?: ReactNode;
}

function Field({ id, label, error, input, trailing, ...hints }: FieldProps) {
  const errorId = `${id}-error`;
  return (
    <div className={styles.field}>
      <label className={styles.label} htmlFor={id}>
        {label}
      </label>
      <div className={styles.box} data-invalid={error ? 'true' : undefined}>
        <input
          id={id}
          className={styles.input}
          dir="auto"
          autoCapitalize={hints.autoCapitalize ?? 'off'}
          autoCorrect="off"
          spellCheck={false}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          type={hints.type ?? 'text'}
          autoComplete={hints.autoComplete}
          inputMode={hints.inputMode}
          {...input}
        />
        {trailing}
      </div>
      {error ? (
        <p id={errorId} className={styles.fieldError}>
          {error}
        </p>
      ) : null}
    </div>
  );
}

/**
 * Sign-in and account creation in one modal. On success the user lands in the
 * sign-in state, what hangs on the token is fetched again and the modal closes,
 * back to the screen that opened it (or home when it was opened directly).
 */
export function LoginScreen() {
  const queryClient = useQueryClient();
  const navigation = useNavigation();
  const navigationState = useNavigationState();
  const [mode, setMode] = useState<LoginMode>('sign-in');
  const [formMessage, setFormMessage] = useState('');
  const [passwordShown, setPasswordShown] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const form = useForm<LoginValues>({
    defaultValues: EMPTY_LOGIN_VALUES,
    resolver: loginResolver,
    mode: 'onSubmit',
    reValidateMode: 'onChange',
  });
  const { errors } = form.formState;
  const text = MODE_TEXT[mode];
  const registering = mode === 'registration';

  const close = () => {
    if (backTarget(navigationState)) navigation.back();
    else navigation.replace(HOME_PATH);
  };

  const submit = async (values: LoginValues) => {
    if (submitting) return;
    setFormMessage('');
    setSubmitting(true);
    try {
      if (registering) {
        const problem = registrationProblem(values);
        if (problem) {
          form.setError(problem.field, { type: 'validate', message: problem.message });
          return;
        }
      }
      const user = registering
        ? await register(values.name, values.email, values.password, values.passwordConfirmation)
        : await login(values.email, values.password);
      authStore.getState().setUser(user);
      await queryClient.invalidateQueries({ queryKey: accountKeys.accessToken });
      await queryClient.invalidateQueries({ queryKey: accountKeys.currentSubscription });
      close();
    } catch (failure) {
      setFormMessage(failureMessage(mode, failure));
    } finally {
      setSubmitting(false);
    }
  };

  const switchMode = () => {
    setMode(registering ? 'sign-in' : 'registration');
    setFormMessage('');
    form.clearErrors();
  };

  const passwordType = passwordShown ? 'text' : 'password';
  const eye = (
    <button
      type="button"
      className={styles.eye}
      aria-label={passwordShown ? LOGIN_TEXT.hidePassword : LOGIN_TEXT.showPassword}
      onClick={() => setPasswordShown((shown) => !shown)}
    >
      {passwordShown ? (
        <EyeSlashIcon size={22} color={colors.muted} aria-hidden="true" />
      ) : (
        <EyeIcon size={22} color={colors.muted} aria-hidden="true" />
      )}
    </button>
  );

  return (
    <div className={styles.screen}>
      <button type="button" className={styles.close} aria-label={LOGIN_TEXT.close} onClick={close}>
        <XIcon size={26} color={colors.text} aria-hidden="true" />
      </button>
      <div className={styles.scroller}>
        <form
          className={styles.form}
          noValidate
          onSubmit={(event) => void form.handleSubmit(submit)(event)}
        >
          <img className={styles.mark} src={noraluxMarkUrl} alt={LOGIN_TEXT.logo} />
          <h1 className={styles.heading}>{text.heading}</h1>
          <p className={styles.caption}>{text.caption}</p>
          {registering ? (
            <Field
              id="login-name"
              label={LOGIN_TEXT.nameLabel}
              error={errors.name?.message}
              input={form.register('name')}
              autoComplete="name"
              autoCapitalize="words"
            />
          ) : null}
          <Field
            id="login-email"
            label={LOGIN_TEXT.emailLabel}
            error={errors.email?.message}
            input={form.register('email')}
            type="email"
            inputMode="email"
            autoComplete="email"
          />
          <Field
            id="login-password"
            label={LOGIN_TEXT.passwordLabel}
            error={errors.password?.message}
            input={form.register('password')}
            type={passwordType}
            autoComplete="current-password"
            trailing={eye}
          />
          {registering ? (
            <Field
              id="login-confirmation"
              label={LOGIN_TEXT.confirmationLabel}
              error={errors.passwordConfirmation?.message}
              input={form.register('passwordConfirmation')}
              type={passwordType}
              autoComplete="new-password"
            />
          ) : null}
          {formMessage ? (
            <p className={styles.formMessage} role="alert">
              {formMessage}
            </p>
          ) : null}
          <button
            type="submit"
            className={styles.submit}
            disabled={submitting}
            aria-disabled={submitting}
          >
            {submitting ? text.submitting : text.submit}
          </button>
          <button type="button" className={styles.switch} onClick={switchMode}>
            {text.switchLink}
          </button>
        </form>
      </div>
    </div>
  );
}

export type ApiErrorKind =
  | 'unauthorized'
  | 'forbidden'
  | 'not-found'
  | 'validation'
  | 'server'
  | 'unknown'
  | 'timeout'
  | 'network';

/** A failed service call: a Persian message for the user and a machine kind. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly kind: ApiErrorKind;
  /** HTTP status when an answer arrived. */
  readonly status: number | null;
  /** The service's `error_code`, when it gave one. */
  readonly code: string | null;

  constructor(
    message: string,
    kind: ApiErrorKind,
    status: number | null = null,
    code: string | null = null,
  ) {
    super(message);
    this.kind = kind;
    this.status = status;
    this.code = code;
  }
}

export function isApiError(value: unknown): value is ApiError {
  return value instanceof ApiError;
}

export const API_MESSAGES = {
  invalidEnvelope: 'پاسخ نامعتبر از سرور دریافت شد.',
  requestFailed: 'درخواست انجام نشد.',
  timeout: 'زمان پاسخگویی سرور به پایان رسید.',
  network: 'ارتباط با سرور برقرار نشد.',
  subtitleAddressInvalid: 'آدرس زیرنویس معتبر نیست.',
  subtitleForbidden: 'دسترسی به زیرنویس امکانپذیر نیست.',
  subtitleFailed: 'زیرنویس بارگذاری نشد.',
  subtitleTimeout: 'زمان دریافت زیرنویس به پایان رسید.',
  playbackAddressInvalid: 'آدرس پخش معتبر نیست.',
} as const;

/** Status to kind for envelope answers. */
export function kindForStatus(status: number): ApiErrorKind {
  if (status === 401) return 'unauthorized';
  if (status === 403) return 'forbidden';
  if (status === 404) return 'not-found';
  if (status === 422) return 'validation';
  if (status >= 500) return 'server';
  return 'unknown';
}

/** Status to kind for subtitle answers: 404 and 422 carry no meaning there. */
export function subtitleKindForStatus(status: number): ApiErrorKind {
  if (status === 401) return 'unauthorized';
  if (status === 403) return 'forbidden';
  if (status >= 500) return 'server';
  return 'unknown';
}

import { isObject } from '../json';

/** Every JSON answer of the service API. */
export interface ApiEnvelope {
  success: unknown;
  data: unknown;
  meta: unknown;
  errors: unknown;
  message?: unknown;
  error_code?: unknown;
}

/** An envelope is an object carrying all four members; their values are not examined here. */
export function isEnvelope(value: unknown): value is ApiEnvelope {
  return (
    isObject(value) &&
    Object.hasOwn(value, 'success') &&
    Object.hasOwn(value, 'data') &&
    Object.hasOwn(value, 'meta') &&
    Object.hasOwn(value, 'errors')
  );
}

import { API_BASE_URL } from '../../config';

// The API base is fixed at build time. Tests in Node point the client core at a
// service of their own through setApiBaseUrl; the app never calls it.
let apiBaseUrl = API_BASE_URL;

export function getApiBaseUrl(): string {
  return apiBaseUrl;
}

/** The service origin: the API base URL without its path. */
export function getServiceOrigin(): string {
  return new URL(apiBaseUrl).origin;
}

/** The base path of the API on the service origin, such as "/api/v1". */
export function getApiBasePath(): string {
  return new URL(apiBaseUrl).pathname.replace(/\/+$/, '');
}

export function setApiBaseUrl(url: string): void {
  apiBaseUrl = url.replace(/\/+$/, '');
}

// Build-time settings (config/settings.json), fixed into the bundle.
export const API_BASE_URL: string = import.meta.env.NORALUX_API_BASE_URL;
export const GITHUB_API_ORIGIN: string = import.meta.env.NORALUX_GITHUB_API_ORIGIN;
export const GITHUB_WEB_ORIGIN: string = import.meta.env.NORALUX_GITHUB_WEB_ORIGIN;
export const RELEASE_OWNER: string = import.meta.env.NORALUX_RELEASE_OWNER;
/** The service origin: the API base URL without its path. */
export const SERVICE_ORIGIN: string = new URL(API_BASE_URL).origin;

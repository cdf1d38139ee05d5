/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly NORALUX_API_BASE_URL: string;
  readonly NORALUX_GITHUB_API_ORIGIN: string;
  readonly NORALUX_GITHUB_WEB_ORIGIN: string;
  readonly NORALUX_RELEASE_OWNER: string;
}

// Reads the build-time settings (the same file CMake reads) for the client build.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export interface Settings {
  API_BASE_URL: string;
  GITHUB_API_ORIGIN: string;
  GITHUB_WEB_ORIGIN: string;
  RELEASE_OWNER: string;
}

export function readSettings(): Settings {
  const file =
    process.env.NORALUX_SETTINGS ?? fileURLToPath(new URL('./settings.json', import.meta.url));
  return JSON.parse(readFileSync(file, 'utf8')) as Settings;
}

/** Compile-time constants visible to client code as `import.meta.env.NORALUX_*`. */
export function settingsDefines(): Record<string, string> {
  const settings = readSettings();
  return Object.fromEntries(
    Object.entries(settings).map(([key, value]) => [
      `import.meta.env.NORALUX_${key}`,
      JSON.stringify(value),
    ]),
  );
}

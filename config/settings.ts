// Reads the build-time settings (the same file CMake reads) for the client build.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { settingsProblems } from '../client/core/api/settingsRules.ts';

export interface Settings {
  API_BASE_URL: string;
  GITHUB_API_ORIGIN: string;
  GITHUB_WEB_ORIGIN: string;
  RELEASE_OWNER: string;
  /** The host trusts the local gateway's own certificate on loopback; absent means off. */
  TRUST_LOCAL_GATEWAY_CERTIFICATE?: boolean;
}

export function readSettings(): Settings {
  const file =
    process.env.NORALUX_SETTINGS ?? fileURLToPath(new URL('./settings.json', import.meta.url));
  const settings = JSON.parse(readFileSync(file, 'utf8')) as Settings;
  // A build with settings that would misaddress the service stops here, saying why.
  const problems = settingsProblems(settings);
  if (problems.length > 0) {
    throw new Error(`Build settings in ${file} are not valid:\n- ${problems.join('\n- ')}`);
  }
  return settings;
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

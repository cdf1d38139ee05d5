// What the build-time settings must look like. Checked when the client is built, so a
// settings file that would send requests to a wrong or plain-text address never ships.

export interface BuildSettings {
  API_BASE_URL: string;
  GITHUB_API_ORIGIN: string;
  GITHUB_WEB_ORIGIN: string;
  RELEASE_OWNER: string;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

function parse(text: unknown): URL | null {
  if (typeof text !== 'string') return null;
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** Plain HTTP only for the local service on this machine; everything else is HTTPS. */
function schemeProblem(name: string, url: URL): string | null {
  if (url.protocol === 'https:') return null;
  if (url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname)) return null;
  return `${name} must use https:// (plain http:// is only for localhost), got "${url.href}"`;
}

function originProblems(name: string, text: unknown): string[] {
  const url = parse(text);
  if (!url) return [`${name} must be an absolute address, got ${JSON.stringify(text)}`];
  const problems: string[] = [];
  const scheme = schemeProblem(name, url);
  if (scheme) problems.push(scheme);
  if (text !== url.origin) {
    problems.push(`${name} must be a bare origin such as "${url.origin}", got "${String(text)}"`);
  }
  return problems;
}

function apiBaseProblems(text: unknown): string[] {
  const name = 'API_BASE_URL';
  const url = parse(text);
  if (!url) return [`${name} must be an absolute address, got ${JSON.stringify(text)}`];
  const problems: string[] = [];
  const scheme = schemeProblem(name, url);
  if (scheme) problems.push(scheme);
  const value = String(text);
  if (value.endsWith('/')) problems.push(`${name} must not end with "/", got "${value}"`);
  else if (url.search || url.hash || value !== `${url.origin}${url.pathname}`) {
    problems.push(`${name} must be an origin and a path only, got "${value}"`);
  } else if (!url.pathname.endsWith('/api/v1')) {
    problems.push(`${name} must end with "/api/v1", got "${value}"`);
  }
  return problems;
}

/** Every problem of a settings record, in the order of its fields; empty when sound. */
export function settingsProblems(
  settings: Partial<Record<keyof BuildSettings, unknown>>,
): string[] {
  const owner = settings.RELEASE_OWNER;
  return [
    ...apiBaseProblems(settings.API_BASE_URL),
    ...originProblems('GITHUB_API_ORIGIN', settings.GITHUB_API_ORIGIN),
    ...originProblems('GITHUB_WEB_ORIGIN', settings.GITHUB_WEB_ORIGIN),
    ...(typeof owner === 'string' && /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$/.test(owner)
      ? []
      : [`RELEASE_OWNER must be a repository owner name, got ${JSON.stringify(owner)}`]),
  ];
}

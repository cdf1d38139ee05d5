import { describe, expect, it } from 'vitest';
import { settingsProblems } from './settingsRules';

const sound = {
  API_BASE_URL: 'https://api.example.com/api/v1',
  GITHUB_API_ORIGIN: 'https://api.github.com',
  GITHUB_WEB_ORIGIN: 'https://github.com',
  RELEASE_OWNER: 'lark-labs',
};

describe('build settings', () => {
  it.each([
    ['production HTTPS settings', {}],
    [
      'the local default',
      {
        API_BASE_URL: 'http://localhost:8080/api/v1',
        GITHUB_API_ORIGIN: 'http://localhost:8080',
        GITHUB_WEB_ORIGIN: 'http://127.0.0.1:8080',
      },
    ],
  ])('accepts %s', (_, change) => {
    expect(settingsProblems({ ...sound, ...change })).toEqual([]);
  });

  it.each([
    [
      'a trailing slash',
      { API_BASE_URL: 'https://api.example.com/api/v1/' },
      'must not end with "/"',
    ],
    ['plain HTTP to the service', { API_BASE_URL: 'http://api.example.com/api/v1' }, 'https://'],
    ['another path', { API_BASE_URL: 'https://api.example.com/v1' }, 'must end with "/api/v1"'],
    ['a query', { API_BASE_URL: 'https://api.example.com/api/v1?x=1' }, 'origin and a path'],
    ['no address', { API_BASE_URL: 'api.example.com' }, 'absolute address'],
    [
      'plain HTTP to the release listing',
      { GITHUB_API_ORIGIN: 'http://api.github.com' },
      'https://',
    ],
    ['a path on an origin', { GITHUB_WEB_ORIGIN: 'https://github.com/' }, 'bare origin'],
    ['an empty owner', { RELEASE_OWNER: '' }, 'RELEASE_OWNER'],
    ['an owner with a slash', { RELEASE_OWNER: 'a/b' }, 'RELEASE_OWNER'],
  ])('refuses %s', (_, change, problem) => {
    const problems = settingsProblems({ ...sound, ...change });
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(problem);
  });
});

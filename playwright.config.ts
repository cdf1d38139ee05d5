import { defineConfig } from '@playwright/test';

// Web end-to-end tests drive Debian's Chromium against the local service.
export default defineConfig({
  testDir: 'e2e/web',
  testMatch: '**/*.test.ts',
  workers: 1,
  retries: 0,
  timeout: 30_000,
  reporter: [['list'], ['json', { outputFile: 'build/test-results/web-e2e.json' }]],
  use: {
    baseURL: process.env.NORALUX_WEB_BASE_URL ?? 'http://127.0.0.1:8080',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});

// The Matroska playback benchmark runs under Vitest: it drives the adapter's own
// TypeScript modules in Node and the real host through the end-to-end harness.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { settingsDefines } from '../config/settings.ts';

export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  define: settingsDefines(),
  test: {
    include: ['bench/matroska_playback.bench.ts'],
    environment: 'node',
    testTimeout: 3_600_000,
    hookTimeout: 900_000,
  },
});

import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { settingsDefines } from './config/settings';

// The client build lands in build/client; the host embeds every file there.
export default defineConfig({
  root: 'client',
  base: '/',
  publicDir: 'public',
  plugins: [react()],
  define: settingsDefines(),
  build: {
    outDir: '../build/client',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  server: { port: 8081, strictPort: true },
});

import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';
import { settingsDefines } from './config/settings.ts';

// The bundler drops `defer` from the entry document's script element; put it back
// on every external script so the document loads exactly as written.
function deferEntryScripts(): Plugin {
  return {
    name: 'noralux-defer-entry-scripts',
    transformIndexHtml: {
      order: 'post',
      handler: (html) =>
        html.replace(/<script\b([^>]*\bsrc=[^>]*)>/g, (element: string, attributes: string) =>
          /\bdefer\b/.test(attributes) ? element : `<script defer${attributes}>`,
        ),
    },
  };
}

// The two faces the home screen's first frame draws with are asked for next to the
// main script, not only once the first text in them has been laid out.
const FIRST_FRAME_FACES = /^assets\/Vazirmatn-(Regular|Bold)-[\w-]+\.ttf$/;

function preloadFirstFrameFaces(): Plugin {
  return {
    name: 'noralux-preload-first-frame-faces',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, context) =>
        Object.keys(context.bundle ?? {})
          .filter((file) => FIRST_FRAME_FACES.test(file))
          .map((file) => ({
            tag: 'link',
            attrs: {
              rel: 'preload',
              as: 'font',
              type: 'font/ttf',
              href: `/${file}`,
              crossorigin: '',
            },
            injectTo: 'head' as const,
          })),
    },
  };
}

// The client build lands in build/client; the host embeds every file there.
export default defineConfig({
  root: 'client',
  base: '/',
  publicDir: 'public',
  plugins: [react(), deferEntryScripts(), preloadFirstFrameFaces()],
  define: settingsDefines(),
  build: {
    outDir: '../build/client',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  server: { port: 8081, strictPort: true },
});

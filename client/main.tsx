import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { prefetchHome } from './screens/home/homeQueries';
import { App } from './shell/RootLayout';
import { createQueryClient } from './shell/queryClient';
import { HOME_PATH } from './shell/routes';
import { registerTheme } from './ui/registerTheme';
import './ui/global.css';

registerTheme();

// The home screen's service calls leave before React draws anything; the screen joins
// them through the cache.
const queryClient = createQueryClient();
if (window.location.pathname === HOME_PATH) prefetchHome(queryClient);

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App queryClient={queryClient} />
    </StrictMode>,
  );
}

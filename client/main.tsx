import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './shell/RootLayout';
import { registerTheme } from './ui/registerTheme';
import './ui/global.css';

registerTheme();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function Placeholder() {
  return (
    <div
      style={{
        flex: 1,
        background: '#060810',
        color: '#f4f5f8',
        display: 'grid',
        placeItems: 'center',
      }}
    >
      نورالوکس
    </div>
  );
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Placeholder />
    </StrictMode>,
  );
}

import { fontFaceStyleSheet } from './fonts';
import { themeStyleSheet } from './theme';

const STYLE_ID = 'noralux-theme';

/** Puts the theme's custom properties and the three faces into the document, once. */
export function registerTheme(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = themeStyleSheet() + fontFaceStyleSheet();
  doc.head.appendChild(style);
}

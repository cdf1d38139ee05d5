// The desktop media adapter's own chunk: loaded only inside the desktop host, so the
// media toolkit never reaches the main script.
export { createDesktopMedia } from './desktopMedia';
export type { AdapterEnvironment } from './desktopMedia';

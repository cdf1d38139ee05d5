/**
 * The manual release check of the handheld builds. The desktop program has its
 * check in the update strip, so here it draws nothing.
 */
export function AppUpdateCheck() {
  return null;
}

// The brand images, content-hashed by the build. Import the URLs from here.
import noraluxForegroundUrl from './noralux-foreground.png';
import noraluxMarkUrl from './noralux-mark.png';

/** The glyph alone on transparency, 1024 x 1024. */
export { noraluxForegroundUrl };
/** The square brand mark, 512 x 512. */
export { noraluxMarkUrl };

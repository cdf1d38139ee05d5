import boldUrl from 'vazirmatn/fonts/ttf/Vazirmatn-Bold.ttf?url';
import regularUrl from 'vazirmatn/fonts/ttf/Vazirmatn-Regular.ttf?url';
import semiBoldUrl from 'vazirmatn/fonts/ttf/Vazirmatn-SemiBold.ttf?url';
import { fonts } from './theme';

export interface TypefaceFile {
  family: string;
  url: string;
}

/** The three faces, each under its own family name so a text style names exactly one. */
export const TYPEFACES: readonly TypefaceFile[] = [
  { family: fonts.regular, url: regularUrl },
  { family: fonts.semiBold, url: semiBoldUrl },
  { family: fonts.bold, url: boldUrl },
];

/**
 * `@font-face` rules with the default display behaviour: nothing waits for a face,
 * and text takes its face when the file arrives.
 */
export function fontFaceStyleSheet(faces: readonly TypefaceFile[] = TYPEFACES): string {
  return faces
    .map(
      (face) =>
        `@font-face {\n  font-family: '${face.family}';\n  src: url('${face.url}') format('truetype');\n  font-display: auto;\n}\n`,
    )
    .join('');
}

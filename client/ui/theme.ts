// The one dark theme of the client. Screens read these by name; the same table is
// emitted as CSS custom properties so CSS modules can use them too.

export const colors = {
  background: '#060810',
  surface: '#0D1019',
  elevated: '#141824',
  border: '#262B39',
  text: '#F7F8FB',
  muted: '#9CA6B8',
  brand: '#7C3AED',
  brandLight: '#A78BFA',
  cyan: '#22D3EE',
  yellow: '#FACC15',
  pink: '#F472B6',
  danger: '#EF4444',
  success: '#22C55E',
  overlay: 'rgba(6,8,16,0.72)',
} as const;

export const spacing = { xxs: 4, xs: 8, sm: 12, md: 16, lg: 24, xl: 32, xxl: 48 } as const;

export const radius = { sm: 8, control: 12, card: 16, pill: 999 } as const;

export const type = { caption: 12, body: 14, base: 16, title: 20, heading: 28, hero: 38 } as const;

export const motion = { fast: 150, normal: 220, slow: 300 } as const;

/** The keyboard focus ring every focusable widget shows (`:focus-visible`). */
export const focusRing = { color: colors.cyan, width: 2, offset: 2 } as const;

export const fonts = {
  regular: 'Vazirmatn',
  semiBold: 'VazirmatnSemiBold',
  bold: 'VazirmatnBold',
} as const;

/** The web view's own face, for the few texts that name no Vazirmatn face. */
export const SYSTEM_FONT_STACK = "system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif";

export const theme = { colors, spacing, radius, type, motion, fonts } as const;

export type ColorToken = keyof typeof colors;

function kebab(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

/**
 * Custom property name for a token, such as `--color-brand-light` or `--space-md`.
 * Lengths carry `px` so CSS can use them directly; durations carry `ms`.
 */
export function themeCustomProperties(): Record<string, string> {
  const properties: Record<string, string> = {};
  for (const [name, value] of Object.entries(colors)) properties[`--color-${kebab(name)}`] = value;
  for (const [name, value] of Object.entries(spacing)) properties[`--space-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(radius)) properties[`--radius-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(type)) properties[`--type-${name}`] = `${value}px`;
  for (const [name, value] of Object.entries(motion)) properties[`--motion-${name}`] = `${value}ms`;
  for (const [name, value] of Object.entries(fonts)) {
    // The web view's default sans face stands in while a face loads or if it fails.
    properties[`--font-${kebab(name)}`] = `'${value}', sans-serif`;
  }
  properties['--font-system'] = SYSTEM_FONT_STACK;
  properties['--color-focus'] = focusRing.color;
  properties['--focus-ring-width'] = `${focusRing.width}px`;
  properties['--focus-ring-offset'] = `${focusRing.offset}px`;
  return properties;
}

/** The custom properties as one `:root` rule. */
export function themeStyleSheet(): string {
  const lines = Object.entries(themeCustomProperties()).map(
    ([name, value]) => `  ${name}: ${value};`,
  );
  return `:root {\n${lines.join('\n')}\n}\n`;
}

// The categories tab's own icons, from the client's one icon set.
export { FilmSlate as FilmSlateIcon, Shapes as ShapesIcon } from '@phosphor-icons/react';
export type { Icon } from '@phosphor-icons/react';

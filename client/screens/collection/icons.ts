// The collection screen's own icons, from the client's one icon set.
export { FilmSlate as FilmSlateIcon } from '@phosphor-icons/react';

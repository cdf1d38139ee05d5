// The login screen's own icons, from the client's one icon set.
export { Eye as EyeIcon, EyeSlash as EyeSlashIcon, X as XIcon } from '@phosphor-icons/react';

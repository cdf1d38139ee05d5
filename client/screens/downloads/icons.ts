// The downloads screens' own icons, from the client's one icon set.
export {
  ArrowRight as ArrowRightIcon,
  DownloadSimple as DownloadIcon,
  FolderOpen as FolderOpenIcon,
  Pause as PauseIcon,
  Play as PlayIcon,
  Trash as TrashIcon,
  X as XIcon,
} from '@phosphor-icons/react';

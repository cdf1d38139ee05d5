// The one icon set of the client (regular and fill weights); screens import icons from here.
export {
  ArrowRight as ArrowRightIcon,
  FilmSlate as FilmSlateIcon,
  Heart as HeartIcon,
  House as HouseIcon,
  MagnifyingGlass as MagnifyingGlassIcon,
  Play as PlayIcon,
  PlayCircle as PlayCircleIcon,
  Star as StarIcon,
  Television as TelevisionIcon,
  TrayArrowDown as TrayArrowDownIcon,
  UserCircle as UserCircleIcon,
  WifiSlash as WifiSlashIcon,
} from '@phosphor-icons/react';
export type { Icon, IconWeight } from '@phosphor-icons/react';

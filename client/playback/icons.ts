// The player's own icons, from the client's one icon set.
export {
  ArrowRight as ArrowRightIcon,
  CornersIn as CornersInIcon,
  CornersOut as CornersOutIcon,
  PlayCircle as PlayCircleIcon,
  SignIn as SignInIcon,
  SkipForward as SkipForwardIcon,
  SlidersHorizontal as SlidersHorizontalIcon,
  X as XIcon,
} from '@phosphor-icons/react';

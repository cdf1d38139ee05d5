// The profile screen's own icons, from the client's one icon set.
export {
  CaretLeft as CaretLeftIcon,
  Clock as ClockIcon,
  Crown as CrownIcon,
  Heart as HeartIcon,
  List as ListIcon,
  PlayCircle as PlayCircleIcon,
  ShieldCheck as ShieldCheckIcon,
  SignOut as SignOutIcon,
  UserCircle as UserCircleIcon,
} from '@phosphor-icons/react';
export type { Icon } from '@phosphor-icons/react';

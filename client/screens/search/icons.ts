// The search tab's own icons, from the client's one icon set.
export {
  ClockCounterClockwise as ClockCounterClockwiseIcon,
  Funnel as FunnelIcon,
  MagnifyingGlass as MagnifyingGlassIcon,
  X as XIcon,
} from '@phosphor-icons/react';

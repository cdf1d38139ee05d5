// The purchase and result screens' own icons, from the client's one icon set.
export {
  CheckCircle as CheckCircleIcon,
  ClockCounterClockwise as ClockCounterClockwiseIcon,
  CreditCard as CreditCardIcon,
  Crown as CrownIcon,
  WarningCircle as WarningCircleIcon,
} from '@phosphor-icons/react';

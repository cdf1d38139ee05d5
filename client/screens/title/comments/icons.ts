// The comments section's own icons, from the client's one icon set.
export {
  ChatCircleText as ChatCircleTextIcon,
  Eye as EyeIcon,
  PaperPlaneRight as PaperPlaneRightIcon,
  Warning as WarningIcon,
} from '@phosphor-icons/react';

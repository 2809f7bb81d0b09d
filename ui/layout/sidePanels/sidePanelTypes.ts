import type { TabConfig } from "../../config/schema";

/** What every side panel gets from its pane. */
export interface SidePanelProps {
  tab: TabConfig;
  /** Clears the panel's target. */
  onClose: () => void;
}

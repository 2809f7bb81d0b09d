// The drawing panel of a chart tab, inside the tab's pane.

import { memo } from "react";
import { DrawingPanelSide } from "../../drawing/DrawingPanelSide";
import { useLayout } from "../layoutContext";
import type { SidePanelProps } from "./sidePanelTypes";

export const DrawingSidePanel = memo(function DrawingSidePanel({ tab, onClose }: SidePanelProps) {
  const L = useLayout();
  return <DrawingPanelSide tab={tab} config={L.config} onConfigUpdate={L.updateConfig} onClose={onClose} />;
});

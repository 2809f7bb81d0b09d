// The chart settings panel of a chart tab, inside the tab's pane.

import { memo } from "react";
import { ChartSettingsSide } from "../../chart/panels/ChartPanels";
import { useLayout } from "../layoutContext";
import { resolvedTabTheme } from "../toolbars/tabAppearance";
import type { SidePanelProps } from "./sidePanelTypes";

export const SettingsSidePanel = memo(function SettingsSidePanel({ tab, onClose }: SidePanelProps) {
  const L = useLayout();
  return <ChartSettingsSide tab={tab} themeId={resolvedTabTheme(tab, L.config)} tabTemplates={L.config.tabTemplates} onConfigUpdate={L.updateConfig} onClose={onClose} />;
});

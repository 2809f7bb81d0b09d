// The side panels a pane can show beside its tab bodies, one row each: which panel
// target it follows, which tabs it serves and the component that shows it. A row
// whose component is still null is offered nowhere (its toolbar button hides too).

import type { ComponentType } from "react";
import type { TabConfig } from "../../config/schema";
import type { PanelKind } from "../panelStore";
import { AlertsSidePanel } from "./AlertsSidePanel";
import { DrawingSidePanel } from "./DrawingSidePanel";
import { IndicatorsSidePanel } from "./IndicatorsSidePanel";
import { SettingsSidePanel } from "./SettingsSidePanel";
import type { SidePanelProps } from "./sidePanelTypes";

export type { SidePanelProps };

export interface SidePanelEntry {
  id: Exclude<PanelKind, "themeBar">;
  /** Whether the panel may open for a tab of this kind. */
  serves: (tab: TabConfig) => boolean;
  Component: ComponentType<SidePanelProps> | null;
}

export const SIDE_PANELS: readonly SidePanelEntry[] = [
  { id: "settings", serves: (tab) => tab.type === "chart", Component: SettingsSidePanel },
  { id: "indicators", serves: (tab) => tab.type === "chart", Component: IndicatorsSidePanel },
  { id: "drawing", serves: (tab) => tab.type === "chart" || tab.type === "profiles-tab", Component: DrawingSidePanel },
  { id: "alerts", serves: (tab) => tab.type === "chart", Component: AlertsSidePanel },
];

export function sidePanelAvailable(id: SidePanelEntry["id"]): boolean {
  return SIDE_PANELS.some((e) => e.id === id && e.Component !== null);
}

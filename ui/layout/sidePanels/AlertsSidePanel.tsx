// The price alerts panel of a chart tab, inside the tab's pane. It opens with the
// price a chart handed over, or empty from the toolbar; its requests edit the tab's
// stored lists in the newest configuration, so an alert that fired meanwhile is not
// undone by a list the panel rendered earlier.

import { memo, useCallback } from "react";
import { PriceAlertsPanel } from "../../alerts/PriceAlertsPanel";
import type { ClusterAlert } from "../../alerts/priceAlertForm";
import type { PriceAlert } from "../../alerts/priceAlerts";
import { listOf, tabAlertOps, tabClusterAlertOps } from "../../alerts/tabAlerts";
import type { AppConfig } from "../../config/schema";
import { useLayout } from "../layoutContext";
import { useAlertPrefill } from "../panelStore";
import { useWorkingArea } from "../WorkingArea";
import type { SidePanelProps } from "./sidePanelTypes";

export function editTabList<T>(update: (change: (cfg: AppConfig) => AppConfig) => void, tabId: string, key: "alerts" | "clusterAlerts", edit: (list: T[]) => T[]): void {
  update((cfg) => {
    const i = cfg.tabs.findIndex((t) => t.id === tabId);
    if (i < 0) return cfg;
    const tabs = cfg.tabs.slice();
    tabs[i] = { ...cfg.tabs[i], [key]: edit(listOf<T>(cfg.tabs[i][key])) };
    return { ...cfg, tabs };
  });
}

export const AlertsSidePanel = memo(function AlertsSidePanel({ tab, onClose }: SidePanelProps) {
  const L = useLayout();
  const { panels, lastPriceBySymbol } = useWorkingArea();
  const prefill = useAlertPrefill(panels);
  const update = L.updateConfig;
  const tabId = tab.id;
  const alerts = useCallback((edit: (list: PriceAlert[]) => PriceAlert[]) => editTabList(update, tabId, "alerts", edit), [update, tabId]);
  const clusters = useCallback((edit: (list: ClusterAlert[]) => ClusterAlert[]) => editTabList(update, tabId, "clusterAlerts", edit), [update, tabId]);
  const symbol = tab.symbol;
  return (
    <PriceAlertsPanel
      open
      embedded
      onClose={onClose}
      symbol={symbol}
      alerts={listOf<PriceAlert>(tab.alerts)}
      lastPrice={lastPriceBySymbol[symbol]}
      initialDraft={prefill}
      onCreate={(fields) => alerts((list) => tabAlertOps.create(list, symbol, fields))}
      onUpdate={(id, fields) => alerts((list) => tabAlertOps.update(list, id, fields))}
      onToggle={(id, enabled) => alerts((list) => tabAlertOps.toggle(list, id, enabled))}
      onRemove={(id) => alerts((list) => tabAlertOps.remove(list, id))}
      clusterAlerts={listOf<ClusterAlert>(tab.clusterAlerts)}
      onCreateClusterAlert={(fields) => clusters((list) => tabClusterAlertOps.create(list, fields))}
      onUpdateClusterAlert={(id, fields) => clusters((list) => tabClusterAlertOps.update(list, id, fields))}
      onRemoveClusterAlert={(id) => clusters((list) => tabClusterAlertOps.remove(list, id))}
    />
  );
});

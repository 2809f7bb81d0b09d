// The order-book panel at the right edge of a pane, for its shown chart tab while
// the tab's settings show it: the tab's exchange and symbol, the chart's cluster
// price step (exchange tick times the multiplier, never the bare multiplier), its
// alerts routed as the chart's are, and its confirmed icebergs handed to the chart
// through the panel store.

import { memo, useCallback, useMemo } from "react";
import type { IndicatorAlertEvent } from "../../alerts/alertHub";
import { normalizeChartVisualConfig } from "../../chart/presets/chartPresets";
import type { TabConfig } from "../../config/schema";
import { readDomSettings, type DomSettings } from "../../orderbook/domSettings";
import { DomResizeHandle, OrderBookPanel } from "../../orderbook/OrderBookPanel";
import { usePriceStep } from "../../orderbook/usePriceStep";
import { isObject, type Json } from "../../platform/values";
import { useLayout } from "../layoutContext";
import { resolvedTabTheme } from "../toolbars/tabAppearance";
import { useWorkingArea } from "../WorkingArea";

/** Whether a pane's shown tab has its order-book panel open. */
export function showsOrderBook(tab: TabConfig): boolean {
  return tab.type === "chart" && tab.presetId !== "heatmap" && isObject(tab.domSettings) && tab.domSettings.visible === true;
}

export const OrderBookSide = memo(function OrderBookSide({ tab }: { tab: TabConfig }) {
  const L = useLayout();
  const { panels, onIndicatorAlert, refreshByTab } = useWorkingArea();
  const themeId = resolvedTabTheme(tab, L.config);
  const settings = useMemo(() => readDomSettings(tab.domSettings), [tab.domSettings]);
  const visual = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const step = usePriceStep(connector, tab.symbol, visual.tickSize);
  const tabId = tab.id;
  const interval = tab.interval;
  const update = L.updateTab;
  const onSettingsChange = useCallback((next: DomSettings) => update(tabId, { domSettings: next as unknown as Json }), [update, tabId]);
  const onResize = useCallback((panelWidth: number) => onSettingsChange({ ...settings, panelWidth }), [onSettingsChange, settings]);
  const onAlert = useCallback(
    (e: object) => onIndicatorAlert({ ...e, tabId, interval } as unknown as IndicatorAlertEvent),
    [onIndicatorAlert, tabId, interval],
  );
  const onIcebergs = useCallback((marks: ReadonlyArray<{ side: string; price: number }>) => panels.setIcebergs(tabId, marks), [panels, tabId]);
  const domVisual = isObject(tab.presetConfig) ? tab.presetConfig.domVisual : undefined;
  const clusterValues = visual.clusterValues as { filterGradientEnabled?: unknown };
  return (
    <>
      <DomResizeHandle width={settings.panelWidth} onResize={onResize} />
      <OrderBookPanel
        key={`dom-${tabId}-${themeId}`}
        symbol={tab.symbol}
        exchange={typeof tab.exchange === "string" ? tab.exchange : undefined}
        tickSize={step}
        settings={settings}
        onSettingsChange={onSettingsChange}
        onAlert={onAlert}
        width={settings.panelWidth}
        chartThemeId={themeId}
        colorOverrides={visual.colorOverrides}
        domVisual={domVisual}
        filterGradientEnabled={clusterValues.filterGradientEnabled === true}
        refreshTrigger={refreshByTab[tabId] ?? 0}
        onIcebergsChange={onIcebergs}
      />
    </>
  );
});

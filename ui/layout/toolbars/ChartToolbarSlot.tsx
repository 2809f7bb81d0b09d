// The chart toolbar of a shown chart tab, with what the layout hands it: the tab's
// fields, its merged preset configuration and its resolved theme, and the requests
// that write the tab, its preset configuration or the whole configuration.

import { memo, useCallback, useMemo } from "react";
import type { TabConfig } from "../../config/schema";
import { getConnectorDescriptor } from "../../connectors/descriptors";
import { useChartPanelRoutes } from "../../chart/panels/ChartPanels";
import { normalizeChartVisualConfig } from "../../chart/presets/chartPresets";
import { ChartToolbar } from "../../chart/toolbar/ChartToolbar";
import { TOOLBAR_INTERVALS } from "../../chart/toolbar/toolbarModel";
import { toggledDomSettings } from "../../orderbook/domSettings";
import { normalizeAppTheme } from "../../platform/themes/appThemes";
import { useLayout } from "../layoutContext";
import { sidePanelAvailable } from "../sidePanels/sidePanelTable";
import { useWorkingArea } from "../WorkingArea";
import { resolvedTabTheme } from "./tabAppearance";

const NO_SYMBOLS: string[] = [];
const NONE: never[] = [];

export const ChartToolbarSlot = memo(function ChartToolbarSlot({ tab }: { tab: TabConfig }) {
  const L = useLayout();
  const wa = useWorkingArea();
  const { panels } = wa;
  const tabId = tab.id;
  const themeId = resolvedTabTheme(tab, L.config);
  const routes = useChartPanelRoutes(tab, themeId, L.updateConfig);
  const { look, patchTab, patchVisual } = routes;
  const v = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const presetId = typeof tab.presetId === "string" ? tab.presetId : "candles";
  const heatmap = presetId === "heatmap";
  const domVisible = !heatmap && (tab.domSettings as { visible?: unknown } | undefined)?.visible === true;
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const caps = getConnectorDescriptor(connector)?.capabilities;
  const capabilities = useMemo(() => (caps ? Object.entries(caps).filter(([, on]) => on === true).map(([k]) => k) : NONE), [caps]);

  const update = L.updateTab;
  const onSymbolChange = useCallback((symbol: string) => update(tabId, { symbol }), [update, tabId]);
  const onIntervalChange = useCallback((interval: string) => update(tabId, { interval, chartVisibleRange: undefined }), [update, tabId]);
  const onPresetChange = useCallback((id: string) => update(tabId, { presetId: id }), [update, tabId]);
  const onTickSizeChange = useCallback((tickSize: number) => patchVisual(() => ({ tickSize })), [patchVisual]);
  const onToggleZoomLock = useCallback(() => patchTab((cur) => ({ zoomLock: !(cur.zoomLock === true) })), [patchTab]);
  const onToggleColorOnlyMode = useCallback(
    () => patchVisual((cur) => ({ clusterValues: { ...cur.clusterValues, showValues: !(cur.clusterValues.showValues ?? true) } })),
    [patchVisual],
  );
  const onIndicatorSettingsChange = useCallback((s: Record<string, unknown>) => update(tabId, { indicatorSettings: s as TabConfig["indicatorSettings"] }), [update, tabId]);
  const onDrawingSettingsChange = useCallback((s: Record<string, unknown>) => update(tabId, { drawingSettings: s as TabConfig["drawingSettings"] }), [update, tabId]);
  const onDomToggle = useCallback(
    () => patchTab((cur) => ({ domSettings: toggledDomSettings(cur.domSettings) as unknown as TabConfig["domSettings"] })),
    [patchTab],
  );
  const onOpen = useCallback((kind: "settings" | "indicators" | "drawing" | "alerts") => panels.open(kind, tabId), [panels, tabId]);
  const onOpenSymbolSearch = useCallback(() => L.openSymbolSearch(tabId), [L, tabId]);
  const onRefresh = useCallback(() => wa.onRefresh(tabId), [wa, tabId]);

  return (
    <ChartToolbar
      inline
      compact
      appTheme={normalizeAppTheme(L.config.appTheme)}
      symbol={tab.symbol}
      interval={tab.interval}
      onSymbolChange={onSymbolChange}
      onIntervalChange={onIntervalChange}
      onOpenSymbolSearch={onOpenSymbolSearch}
      presetId={presetId}
      onPresetChange={onPresetChange}
      tickSize={v.tickSize ?? 1}
      minTickFromApi={L.minTicks[tabId] ?? 0}
      onTickSizeChange={onTickSizeChange}
      zoomLocked={tab.zoomLock === true}
      onToggleZoomLock={onToggleZoomLock}
      colorOnlyMode={v.clusterValues.showValues === false}
      onToggleColorOnlyMode={onToggleColorOnlyMode}
      indicatorSettings={tab.indicatorSettings as Record<string, unknown> | undefined}
      onIndicatorSettingsChange={onIndicatorSettingsChange}
      symbols={NO_SYMBOLS}
      intervals={TOOLBAR_INTERVALS}
      drawingSettings={tab.drawingSettings as Record<string, unknown> | undefined}
      onDrawingSettingsChange={onDrawingSettingsChange}
      onDrawingPanelOpen={sidePanelAvailable("drawing") ? () => onOpen("drawing") : undefined}
      onIndicatorsOpen={sidePanelAvailable("indicators") ? () => onOpen("indicators") : undefined}
      onAlertsOpen={() => onOpen("alerts")}
      domVisible={domVisible}
      onDomToggle={heatmap ? undefined : onDomToggle}
      onSettingsOpen={() => onOpen("settings")}
      themeId={themeId}
      colorOverrides={v.colorOverrides ?? {}}
      clusterValues={v.clusterValues}
      crosshair={v.crosshair}
      candleStyle={v.candleStyle}
      domVisual={v.domVisual}
      onThemeChange={look.onThemeChange}
      onColorOverridesChange={look.onColorOverridesChange}
      onResetColorOverrides={look.onResetColorOverrides}
      onClusterValuesChange={look.onClusterValuesChange}
      onCrosshairChange={look.onCrosshairChange}
      onCandleStyleChange={look.onCandleStyleChange}
      onDomVisualChange={look.onDomVisualChange}
      onApplyAppearanceToAll={look.onApplyToAllCharts}
      visualTemplates={L.config.visualTemplates ?? NONE}
      onSaveVisualTemplate={look.onSaveVisualTemplate}
      onApplyVisualTemplate={look.onApplyVisualTemplate}
      onApplyVisualTemplateToAll={look.onApplyVisualTemplateToAll}
      onDeleteVisualTemplate={look.onDeleteVisualTemplate}
      onRefresh={onRefresh}
      refreshing={wa.refreshingTabId === tabId}
      capabilities={capabilities}
    />
  );
});

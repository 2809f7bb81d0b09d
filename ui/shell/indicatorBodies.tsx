// The indicator panel list over a chart tab and the body of the indicator widget tab, which shows a symbol's
// sub-chart panes only. Every change writes the tab's settings map.

import { useCallback, useMemo } from "react";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import { getConnectorDescriptor } from "../connectors/descriptors";
import { ChartTabHost } from "../chart/host/ChartTabHost";
import { IndicatorPanelList, IndicatorWidgetControls } from "../indicators/editing/IndicatorLists";
import { widgetChartSettings, type SettingsMap } from "../indicators/editing/listModel";
import { renderVolumeProfileForm } from "../layout/sidePanels/volumeProfileForm";
import type { TabConfig } from "../config/schema";
import type { TabBodyProps } from "../layout/TabBody";
import { isObject, type Json } from "../platform/values";

const settingsOf = (tab: TabConfig): SettingsMap => (isObject(tab.indicatorSettings) ? (tab.indicatorSettings as SettingsMap) : {});

/** A writer of the tab's indicator map. */
function useWriteSettings(onTabUpdate: TabBodyProps["onTabUpdate"], tabId: string) {
  return useCallback((next: SettingsMap) => onTabUpdate(tabId, { indicatorSettings: next as TabConfig["indicatorSettings"] }), [onTabUpdate, tabId]);
}

/** The panel list in the chart's top left corner; the drawer opens in the pane's side panel from the toolbar. */
export function ChartIndicatorLists({ tab, themeId, onTabUpdate }: { tab: TabConfig; themeId: string; onTabUpdate: TabBodyProps["onTabUpdate"] }) {
  const settings = settingsOf(tab);
  const onChange = useWriteSettings(onTabUpdate, tab.id);
  if (tab.hideAllIndicators === true) return null;
  return <IndicatorPanelList settings={settings} onChange={onChange} themeId={themeId} renderVolumeProfile={renderVolumeProfileForm} />;
}

const NO_TOOLS: unknown[] = [];

/** The indicator widget tab: header, toggle row and a chart showing the panes only. */
export function IndicatorWidgetBody(p: TabBodyProps & { themeId: string; appTheme: string; onIndicatorAlert: (e: Json) => void; onDrawingAlert: (shape: unknown) => void }) {
  const { tab } = p;
  const { symbolValues } = useConnectorContext();
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const limit = getConnectorDescriptor(connector)?.maxHistoryDays ?? 89;
  const settings = settingsOf(tab);
  const onChange = useWriteSettings(p.onTabUpdate, tab.id);
  const chartTab = useMemo(() => ({ ...tab, indicatorSettings: widgetChartSettings(settingsOf(tab)) as TabConfig["indicatorSettings"] }), [tab]);
  const update = p.onTabUpdate;
  const id = tab.id;
  return (
    <IndicatorWidgetControls
      settings={settings}
      onChange={onChange}
      themeId={p.themeId}
      symbol={tab.symbol}
      symbolValues={symbolValues}
      interval={tab.interval}
      historyDays={typeof tab.historyDays === "number" ? tab.historyDays : undefined}
      historyLimit={limit}
      onSymbol={(symbol) => update(id, { symbol })}
      onInterval={(interval) => update(id, { interval, chartVisibleRange: undefined })}
      onHistoryDays={(historyDays) => update(id, { historyDays })}
      onRefresh={p.onRefreshData}
    >
      <ChartTabHost
        tab={chartTab}
        appTheme={p.appTheme}
        themeId={p.themeId}
        showGrid={false}
        showFractionalData={p.config.showFractionalData === true}
        chartFontSize={p.config.chartFontSize as number | undefined}
        chartFontFamily={p.config.appFontFamily as string | undefined}
        startMs={p.startMs}
        endMs={p.endMs}
        refreshTrigger={p.refreshTrigger}
        onTabUpdate={p.onTabUpdate}
        onRefreshData={p.onRefreshData}
        onPriceChange={p.visible ? p.onPriceChange : undefined}
        onMinTickFromApi={p.onMinTickFromApi}
        onIndicatorAlert={p.onIndicatorAlert}
        onDrawingAlert={p.onDrawingAlert}
        drawingStyleTemplates={(p.config.drawingStyleTemplates as unknown[] | undefined) ?? NO_TOOLS}
        visible={p.visible}
        indicatorOnlyMode
        chartId={`${tab.id}-widget`}
      />
    </IndicatorWidgetControls>
  );
}

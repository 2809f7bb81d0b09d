// The indicator lists of a chart tab (the panel list over the chart and the drawer
// with its opener) and the body of the indicator widget tab, which shows a symbol's
// sub-chart panes only. Every change writes the tab's settings map.

import { useCallback, useMemo, useState } from "react";
import { Layers } from "lucide-react";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import { getConnectorDescriptor } from "../connectors/descriptors";
import { ChartTabHost } from "../chart/host/ChartTabHost";
import { IndicatorDrawer, IndicatorPanelList, IndicatorWidgetControls } from "../indicators/editing/IndicatorLists";
import { widgetChartSettings, type SettingsMap } from "../indicators/editing/listModel";
import { useI18n } from "../platform/i18n/I18nProvider";
import type { TabConfig } from "../config/schema";
import type { TabBodyProps } from "../layout/TabBody";
import { isObject, type Json } from "../platform/values";

const settingsOf = (tab: TabConfig): SettingsMap => (isObject(tab.indicatorSettings) ? (tab.indicatorSettings as SettingsMap) : {});

/** A writer of the tab's indicator map. */
function useWriteSettings(onTabUpdate: TabBodyProps["onTabUpdate"], tabId: string) {
  return useCallback((next: SettingsMap) => onTabUpdate(tabId, { indicatorSettings: next as TabConfig["indicatorSettings"] }), [onTabUpdate, tabId]);
}

/** The panel list in the chart's top left corner, and a small opener of the indicator drawer. */
export function ChartIndicatorLists({ tab, themeId, onTabUpdate }: { tab: TabConfig; themeId: string; onTabUpdate: TabBodyProps["onTabUpdate"] }) {
  const { t } = useI18n();
  const [drawer, setDrawer] = useState(false);
  const settings = settingsOf(tab);
  const onChange = useWriteSettings(onTabUpdate, tab.id);
  return (
    <>
      {tab.hideAllIndicators !== true && <IndicatorPanelList settings={settings} onChange={onChange} themeId={themeId} />}
      <button
        type="button"
        className="open-indicator-drawer absolute flex h-6 w-6 items-center justify-center rounded bg-black/30 text-[var(--text-dim)] hover:bg-white/10 hover:text-[var(--text)]"
        style={{ top: 6, right: 128, zIndex: 40 }}
        title={t("ind.title")}
        aria-label={t("ind.title")}
        onClick={() => setDrawer(true)}
      >
        <Layers size={13} />
      </button>
      <IndicatorDrawer open={drawer} onClose={() => setDrawer(false)} embedded settings={settings} onChange={onChange} themeId={themeId} />
    </>
  );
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

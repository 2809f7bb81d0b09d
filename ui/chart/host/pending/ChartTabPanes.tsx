// The chart tabs of the working area, until the dock layout mounts them: one host
// per chart tab from the moment it is first in front, kept mounted (hidden) while
// another tab is in front, with the tab's history span, refresh counter and the
// tab update that every change of the chart ends in.

import { useCallback, useMemo, useRef, useState } from "react";
import type { Json, TabConfig } from "../../chart/services";
import { chartThemeForAppTheme, normalizeAppTheme } from "../../chart/services";
import { ChartTabHost } from "../ChartTabHost";
import { historyDaysOf, historySpan, patchTab } from "./layoutServices";

interface Config extends Json {
  tabs: TabConfig[];
}

export interface ChartTabPanesProps<C extends Config> {
  config: C;
  activeId: string | null;
  onConfigChange: (next: C) => void;
  refreshByTab: Record<string, number>;
  onRefresh: (tabId: string) => void;
  onPriceUpdate?: (symbol: string, price: number) => void;
  onIndicatorAlert?: (event: Json) => void;
  onDrawingAlert?: (shape: unknown, tabId: string) => void;
  economicEvents?: unknown[];
}

const DEFAULT_WATERMARK = { enabled: true, showSymbol: true, showInterval: true, showExchange: true, showDate: false, position: "center", opacity: 0.06, color: "#ffffff", fontSize: 48 };

export function ChartTabPanes<C extends Config>(p: ChartTabPanesProps<C>) {
  const { config, activeId } = p;
  const [seen, setSeen] = useState<ReadonlySet<string>>(() => new Set(activeId ? [activeId] : []));
  if (activeId && !seen.has(activeId)) setSeen(new Set([...seen, activeId]));
  const configRef = useRef(config);
  configRef.current = config;
  const onChange = useRef(p.onConfigChange);
  onChange.current = p.onConfigChange;
  const onTabUpdate = useCallback((tabId: string, patch: Partial<TabConfig>) => {
    const c = configRef.current;
    if (!c.tabs.some((t) => t.id === tabId)) return;
    const next = { ...c, tabs: c.tabs.map((t) => (t.id === tabId ? patchTab(t, patch) : t)) } as C;
    configRef.current = next;
    onChange.current(next);
  }, []);
  const spans = useRef(new Map<string, { key: string; span: { startMs: number; endMs: number } }>());

  const appTheme = normalizeAppTheme(config.appTheme);
  const charts = config.tabs.filter((t) => t.type === "chart" && seen.has(t.id));
  return (
    <>
      {charts.map((tab) => {
        const days = historyDaysOf(tab);
        const key = `${tab.interval}|${days}`;
        let entry = spans.current.get(tab.id);
        if (!entry || entry.key !== key) {
          entry = { key, span: historySpan(days, tab.interval) };
          spans.current.set(tab.id, entry);
        }
        const front = tab.id === activeId;
        const visualTheme = (tab.presetConfig as Json | undefined)?.themeId;
        return (
          <div
            key={tab.id}
            className="chart-tab-pane"
            data-tab-id={tab.id}
            style={front ? { position: "absolute", inset: 0, display: "flex" } : { position: "absolute", inset: 0, visibility: "hidden", pointerEvents: "none" }}
          >
            <TabChart
              tab={tab}
              appTheme={appTheme}
              themeId={chartThemeForAppTheme((typeof visualTheme === "string" && visualTheme) || (config.themeId as string | undefined), appTheme)}
              watermark={(config.watermark as Json | undefined) ?? DEFAULT_WATERMARK}
              showFractionalData={config.showFractionalData === true}
              chartFontSize={config.chartFontSize as number | undefined}
              chartFontFamily={config.appFontFamily as string | undefined}
              span={entry.span}
              refresh={p.refreshByTab[tab.id] ?? 0}
              onTabUpdate={onTabUpdate}
              onRefresh={p.onRefresh}
              front={front}
              onPriceUpdate={p.onPriceUpdate}
              onIndicatorAlert={p.onIndicatorAlert}
              onDrawingAlert={p.onDrawingAlert}
              drawingStyleTemplates={config.drawingStyleTemplates as unknown[] | undefined}
              economicEvents={p.economicEvents}
              calendarSettings={config.calendarSettings as Json | undefined}
            />
          </div>
        );
      })}
    </>
  );
}

const NO_MARKS: never[] = [];

function TabChart(p: {
  tab: TabConfig;
  appTheme: string;
  themeId: string;
  watermark: Json;
  showFractionalData: boolean;
  chartFontSize?: number;
  chartFontFamily?: string;
  span: { startMs: number; endMs: number };
  refresh: number;
  onTabUpdate: (tabId: string, patch: Partial<TabConfig>) => void;
  onRefresh: (tabId: string) => void;
  front: boolean;
  onPriceUpdate?: (symbol: string, price: number) => void;
  onIndicatorAlert?: (event: Json) => void;
  onDrawingAlert?: (shape: unknown, tabId: string) => void;
  drawingStyleTemplates?: unknown[];
  economicEvents?: unknown[];
  calendarSettings?: Json;
}) {
  const { tab, onRefresh, onPriceUpdate, onDrawingAlert, onIndicatorAlert } = p;
  const tabId = tab.id;
  const symbol = tab.symbol;
  const interval = tab.interval;
  const onRefreshData = useCallback(() => onRefresh(tabId), [onRefresh, tabId]);
  const onPriceChange = useMemo(() => (onPriceUpdate ? (price: number) => price !== null && onPriceUpdate(symbol, price) : undefined), [onPriceUpdate, symbol]);
  const onDrawing = useMemo(() => (onDrawingAlert ? (shape: unknown) => onDrawingAlert(shape, tabId) : undefined), [onDrawingAlert, tabId]);
  const onIndicator = useMemo(() => (onIndicatorAlert ? (e: Json) => onIndicatorAlert({ ...e, tabId, interval }) : undefined), [onIndicatorAlert, tabId, interval]);
  const onRequestCreateAlert = useCallback(() => {}, []);
  return (
    <ChartTabHost
      tab={tab}
      appTheme={p.appTheme}
      themeId={p.themeId}
      showGrid={false}
      watermark={p.watermark}
      showFractionalData={p.showFractionalData}
      chartFontSize={p.chartFontSize}
      chartFontFamily={p.chartFontFamily}
      startMs={p.span.startMs}
      endMs={p.span.endMs}
      refreshTrigger={p.refresh}
      onTabUpdate={p.onTabUpdate}
      onRefreshData={onRefreshData}
      onPriceChange={p.front ? onPriceChange : undefined}
      onRequestCreateAlert={onRequestCreateAlert}
      onIndicatorAlert={onIndicator}
      onDrawingAlert={onDrawing}
      useSingleWebGL
      drawingStyleTemplates={p.drawingStyleTemplates}
      visible={p.front}
      icebergAnnotations={NO_MARKS}
      clusterAlerts={tab.clusterAlerts as unknown[] | undefined}
      economicEvents={p.economicEvents}
      calendarSettings={p.calendarSettings}
    />
  );
}

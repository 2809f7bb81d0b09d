// The body component of each tab kind, handed to the workspace by the root (the
// only folder that imports the features). Kinds not listed show the workspace's
// placeholder body.

import { lazy, Suspense, useCallback, useMemo, useState } from "react";
import { NotificationsTab } from "../alerts/NotificationsTab";
import { PriceAlertsPanel, type AlertDraft } from "../alerts/PriceAlertsPanel";
import type { ClusterAlert } from "../alerts/priceAlertForm";
import type { PriceAlert } from "../alerts/priceAlerts";
import { listOf, tabAlertOps, tabClusterAlertOps } from "../alerts/tabAlerts";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { chartThemeForAppTheme } from "../platform/themes/chartThemes";
import { ChartTabHost } from "../chart/host/ChartTabHost";
import type { IcebergMark } from "../chart/chart/chartProps";
import { normalizeChartVisualConfig } from "../chart/presets/chartPresets";
import { readDomSettings, type DomSettings } from "../orderbook/domSettings";
import { DomResizeHandle, OrderBookPanel } from "../orderbook/OrderBookPanel";
import { usePriceStep } from "../orderbook/usePriceStep";
import { ChartPanels } from "../chart/panels/ChartPanels";
import { DrawingControls } from "../drawing/DrawingControls";
import { usePanelTarget } from "../layout/panelStore";
import type { TabConfig } from "../config/schema";
import type { TabBodies, TabBodyProps } from "../layout/TabBody";
import { useWorkingArea } from "../layout/WorkingArea";
import { isObject, randomBase36, type Json } from "../platform/values";

/** The chart theme a tab's appearance chose, if any. */
function tabThemeId(tab: TabConfig): string | undefined {
  const id = isObject(tab.presetConfig) ? tab.presetConfig.themeId : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

function NotificationsBody({ tab, allTabs, appTheme }: TabBodyProps) {
  const { notificationLog } = useWorkingArea();
  return <NotificationsTab tab={tab} allTabs={allTabs} notificationLog={notificationLog} appTheme={appTheme} themeId={tabThemeId(tab)} />;
}

const EconomicCalendarTab = lazy(() => import("../calendar/EconomicCalendarTab"));
const noThemeChange = () => {};

/** The calendar tab: its own week list, writing the configuration's calendar settings. */
function CalendarBody({ tab, config, appTheme, refreshTrigger, onCalendarSettingsChange }: TabBodyProps) {
  const own = tabThemeId(tab);
  const app = normalizeAppTheme(appTheme);
  return (
    <Suspense fallback={<div className="flex h-full w-full items-center justify-center text-[12px] text-[var(--text-dim)]">Loading calendar...</div>}>
      <EconomicCalendarTab
        calendarSettings={config.calendarSettings}
        onCalendarSettingsChange={onCalendarSettingsChange}
        themeId={own ? chartThemeForAppTheme(own, app) : undefined}
        refreshTrigger={refreshTrigger}
        appTheme={app}
        onThemeChange={noThemeChange}
      />
    </Suspense>
  );
}

/** Same marks for the chart: the same sides and prices in the same order. */
const sameMarks = (a: ReadonlyArray<{ side: string; price: number }>, b: ReadonlyArray<{ side: string; price: number }>) =>
  a.length === b.length && a.every((m, i) => m.side === b[i].side && m.price === b[i].price);

/**
 * The order-book panel at the right edge of a chart tab while its settings show it:
 * the tab's exchange and symbol, the chart's cluster price step, its alerts routed
 * as the chart's are, and its confirmed icebergs handed to the chart.
 */
function ChartOrderBook({ tab, themeId, refreshTrigger, onTabUpdate, onAlert, onIcebergs }: {
  tab: TabBodyProps["tab"];
  themeId: string;
  refreshTrigger: number;
  onTabUpdate: TabBodyProps["onTabUpdate"];
  onAlert: (e: Json) => void;
  onIcebergs: (marks: ReadonlyArray<{ side: string; price: number }>) => void;
}) {
  const settings = useMemo(() => readDomSettings(tab.domSettings), [tab.domSettings]);
  const visual = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const step = usePriceStep(connector, tab.symbol, visual.tickSize);
  const tabId = tab.id;
  const onSettingsChange = useCallback((next: DomSettings) => onTabUpdate(tabId, { domSettings: next as unknown as Json }), [onTabUpdate, tabId]);
  const onResize = useCallback((panelWidth: number) => onSettingsChange({ ...settings, panelWidth }), [onSettingsChange, settings]);
  const domVisual = isObject(tab.presetConfig) ? tab.presetConfig.domVisual : undefined;
  const clusterValues = visual.clusterValues as { filterGradientEnabled?: unknown };
  if (!settings.visible) return null;
  return (
    <>
      <DomResizeHandle width={settings.panelWidth} onResize={onResize} />
      <OrderBookPanel
        key={themeId}
        symbol={tab.symbol}
        exchange={typeof tab.exchange === "string" ? tab.exchange : undefined}
        tickSize={step}
        settings={settings}
        onSettingsChange={onSettingsChange}
        onAlert={onAlert as (a: object) => void}
        width={settings.panelWidth}
        chartThemeId={themeId}
        colorOverrides={visual.colorOverrides}
        domVisual={domVisual}
        filterGradientEnabled={clusterValues.filterGradientEnabled === true}
        refreshTrigger={refreshTrigger}
        onIcebergsChange={onIcebergs}
      />
    </>
  );
}

const DEFAULT_WATERMARK = { enabled: true, showSymbol: true, showInterval: true, showExchange: true, showDate: false, position: "center", opacity: 0.06, color: "#ffffff", fontSize: 48 };
const NO_MARKS: IcebergMark[] = [];

/**
 * The price alerts panel of a chart tab, laid over the tab's body while the working area's
 * alerts target is this tab; the chart's crosshair button opens it with a prefill. The
 * panel's requests become new lists of the tab's alerts.
 */
/**
 * Edits one of a tab's lists in the newest configuration. A list taken from the tab as the body
 * last rendered it would undo what was stored in between, such as an alert that just fired.
 */
function editTabList<T>(update: TabBodyProps["onConfigUpdate"], tabId: string, key: "alerts" | "clusterAlerts", edit: (list: T[]) => T[]): void {
  update((cfg) => {
    const i = cfg.tabs.findIndex((t) => t.id === tabId);
    if (i < 0) return cfg;
    const tabs = cfg.tabs.slice();
    tabs[i] = { ...cfg.tabs[i], [key]: edit(listOf<T>(cfg.tabs[i][key])) };
    return { ...cfg, tabs };
  });
}

function useTabAlertsPanel(p: TabBodyProps) {
  const { tab } = p;
  const { panels, lastPriceBySymbol } = useWorkingArea();
  const target = usePanelTarget(panels, "alerts");
  const [draft, setDraft] = useState<AlertDraft | null>(null);
  const update = p.onConfigUpdate;
  const tabId = tab.id;
  const alerts = useCallback((edit: (list: PriceAlert[]) => PriceAlert[]) => editTabList(update, tabId, "alerts", edit), [update, tabId]);
  const clusters = useCallback((edit: (list: ClusterAlert[]) => ClusterAlert[]) => editTabList(update, tabId, "clusterAlerts", edit), [update, tabId]);
  const onOpenAlerts = useCallback(
    (price: number, condition: string) => {
      if (typeof price === "number" && Number.isFinite(price)) setDraft({ price, condition: condition || "above" });
      panels.open("alerts", tabId);
    },
    [panels, tabId],
  );
  const onClose = useCallback(() => {
    setDraft(null);
    panels.close("alerts");
  }, [panels]);
  const open = target === tabId;
  const panel = open ? (
    <PriceAlertsPanel
      key={`alerts-${tabId}`}
      open
      embedded
      onClose={onClose}
      symbol={tab.symbol}
      alerts={listOf<PriceAlert>(tab.alerts)}
      lastPrice={lastPriceBySymbol[tab.symbol]}
      initialDraft={draft}
      onCreate={(fields) => alerts((list) => tabAlertOps.create(list, tab.symbol, fields))}
      onUpdate={(id, fields) => alerts((list) => tabAlertOps.update(list, id, fields))}
      onToggle={(id, enabled) => alerts((list) => tabAlertOps.toggle(list, id, enabled))}
      onRemove={(id) => alerts((list) => tabAlertOps.remove(list, id))}
      clusterAlerts={listOf<ClusterAlert>(tab.clusterAlerts)}
      onCreateClusterAlert={(fields) => clusters((list) => tabClusterAlertOps.create(list, fields))}
      onUpdateClusterAlert={(id, fields) => clusters((list) => tabClusterAlertOps.update(list, id, fields))}
      onRemoveClusterAlert={(id) => clusters((list) => tabClusterAlertOps.remove(list, id))}
    />
  ) : null;
  return { onOpenAlerts, editAlerts: alerts, panel };
}

/** A chart tab: the chart host with the tab's span, refresh counter and the alert routes of the root. */
function ChartBody(p: TabBodyProps) {
  const { tab, config, visible } = p;
  const { onIndicatorAlert, onDrawingAlert, economicEvents, panels } = useWorkingArea();
  const tabId = tab.id;
  const interval = tab.interval;
  const appTheme = normalizeAppTheme(config.appTheme);
  const onDrawing = useCallback((shape: unknown) => onDrawingAlert(shape as Parameters<typeof onDrawingAlert>[0], tabId), [onDrawingAlert, tabId]);
  const onIndicator = useCallback(
    (e: Json) => onIndicatorAlert({ ...e, tabId, interval } as unknown as Parameters<typeof onIndicatorAlert>[0]),
    [onIndicatorAlert, tabId, interval],
  );
  const onRequestCreateAlert = useCallback(() => {}, []);
  const alertsPanel = useTabAlertsPanel(p);
  // a mark made once per mount: whether a chart survived a change of the tree shows on it
  const [mountMark] = useState(() => randomBase36(8));
  const themeId = useMemo(
    () => chartThemeForAppTheme(tabThemeId(tab) ?? (config.themeId as string | undefined), appTheme),
    [tab, config.themeId, appTheme],
  );
  const [icebergs, setIcebergs] = useState<IcebergMark[]>(NO_MARKS);
  const onIcebergs = useCallback(
    (marks: ReadonlyArray<{ side: string; price: number }>) => setIcebergs((cur) => (sameMarks(cur, marks) ? cur : (marks as IcebergMark[]))),
    [],
  );
  const domOffered = tab.type === "chart" && tab.presetId !== "heatmap";
  const domVisible = domOffered && isObject(tab.domSettings) && tab.domSettings.visible === true;
  const settingsOpen = usePanelTarget(panels, "settings") === tabId;
  const openSettings = useCallback(() => panels.open("settings", tabId), [panels, tabId]);
  const closeSettings = useCallback(() => panels.close("settings"), [panels]);
  const drawingOpen = usePanelTarget(panels, "drawing") === tabId;
  const openDrawing = useCallback(() => panels.open("drawing", tabId), [panels, tabId]);
  const closeDrawing = useCallback(() => panels.close("drawing"), [panels]);
  return (
    <div className="flex h-full w-full" style={{ position: "relative" }} data-mount={mountMark} data-visible={visible}>
    <div className="relative flex h-full min-w-0 flex-1">
    <ChartTabHost
      tab={tab}
      appTheme={appTheme}
      themeId={themeId}
      showGrid={false}
      watermark={(config.watermark as Json | undefined) ?? DEFAULT_WATERMARK}
      showFractionalData={config.showFractionalData === true}
      chartFontSize={config.chartFontSize as number | undefined}
      chartFontFamily={config.appFontFamily as string | undefined}
      startMs={p.startMs}
      endMs={p.endMs}
      refreshTrigger={p.refreshTrigger}
      onTabUpdate={p.onTabUpdate}
      onRefreshData={p.onRefreshData}
      onPriceChange={visible ? p.onPriceChange : undefined}
      onMinTickFromApi={p.onMinTickFromApi}
      onRequestCreateAlert={onRequestCreateAlert}
      onOpenAlerts={alertsPanel.onOpenAlerts}
      onTabAlertsEdit={alertsPanel.editAlerts}
      onIndicatorAlert={onIndicator}
      onDrawingAlert={onDrawing}
      useSingleWebGL
      drawingStyleTemplates={config.drawingStyleTemplates as unknown[] | undefined}
      visible={visible}
      icebergAnnotations={domVisible ? icebergs : NO_MARKS}
      clusterAlerts={tab.clusterAlerts as unknown[] | undefined}
      economicEvents={economicEvents as unknown[]}
      calendarSettings={config.calendarSettings as Json | undefined}
    />
    {tab.type === "chart" && (
      <ChartPanels
        tab={tab}
        appTheme={appTheme}
        themeId={themeId}
        tabTemplates={config.tabTemplates}
        visualTemplates={config.visualTemplates}
        onConfigUpdate={p.onConfigUpdate}
        settingsOpen={settingsOpen}
        onOpenSettings={openSettings}
        onCloseSettings={closeSettings}
      />
    )}
    {tab.type === "chart" && (
      <DrawingControls tab={tab} config={config} onConfigUpdate={p.onConfigUpdate} panelOpen={drawingOpen} onOpenPanel={openDrawing} onClosePanel={closeDrawing} />
    )}
    </div>
    {domVisible && (
      <ChartOrderBook tab={tab} themeId={themeId} refreshTrigger={p.refreshTrigger} onTabUpdate={p.onTabUpdate} onAlert={onIndicator} onIcebergs={onIcebergs} />
    )}
    {alertsPanel.panel}
    </div>
  );
}

export const tabBodies: TabBodies = {
  chart: ChartBody,
  "notifications-tab": NotificationsBody,
  "economic-calendar-tab": CalendarBody,
};

// The body component of each tab kind, handed to the workspace by the root (the
// only folder that imports the features). Kinds not listed show the workspace's
// placeholder body.

import { lazy, Suspense, useCallback, useMemo, useState } from "react";
import { NotificationsTab } from "../alerts/NotificationsTab";
import type { PriceAlert } from "../alerts/priceAlerts";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { chartThemeForAppTheme } from "../platform/themes/chartThemes";
import { ChartTabHost } from "../chart/host/ChartTabHost";
import type { IcebergMark } from "../chart/chart/chartProps";
import { useIcebergMarks } from "../layout/panelStore";
import { editTabList } from "../layout/sidePanels/AlertsSidePanel";
import type { TabConfig } from "../config/schema";
import type { TabBodies, TabBodyProps } from "../layout/TabBody";
import { useWorkingArea } from "../layout/WorkingArea";
import { LiquidationMapsTab } from "../layout/liqmaps/LiquidationMapsTab";
import { isObject, randomBase36, type Json } from "../platform/values";
import { chartHostProps, useTabAlertRoutes } from "./chartHostProps";
import { ProfilesBody } from "./ProfilesBody";
import { ChartIndicatorLists, IndicatorWidgetBody } from "./indicatorBodies";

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

const NO_MARKS: IcebergMark[] = [];

/** A chart tab: the chart host with the tab's span, refresh counter and the alert routes of the root. */
function ChartBody(p: TabBodyProps) {
  const { tab, config, visible } = p;
  const { economicEvents, panels } = useWorkingArea();
  const tabId = tab.id;
  const appTheme = normalizeAppTheme(config.appTheme);
  const { onIndicator, onDrawing } = useTabAlertRoutes(tabId, tab.interval);
  const onRequestCreateAlert = useCallback(() => {}, []);
  // the crosshair's button opens the tab's alerts panel (in its pane) with the price it points at
  const onOpenAlerts = useCallback((price: number, condition: string) => panels.open("alerts", tabId, { price, condition }), [panels, tabId]);
  const onConfigUpdate = p.onConfigUpdate;
  const editAlerts = useCallback((edit: (list: PriceAlert[]) => PriceAlert[]) => editTabList(onConfigUpdate, tabId, "alerts", edit), [onConfigUpdate, tabId]);
  // a mark made once per mount: whether a chart survived a change of the tree shows on it
  const [mountMark] = useState(() => randomBase36(8));
  const themeId = useMemo(
    () => chartThemeForAppTheme(tabThemeId(tab) ?? (config.themeId as string | undefined), appTheme),
    [tab, config.themeId, appTheme],
  );
  const icebergs = useIcebergMarks(panels, tabId) as IcebergMark[];
  const domOffered = tab.type === "chart" && tab.presetId !== "heatmap";
  const domVisible = domOffered && isObject(tab.domSettings) && tab.domSettings.visible === true;
  return (
    <div className="relative flex h-full w-full" data-mount={mountMark} data-visible={visible}>
    <ChartTabHost
      {...chartHostProps(p, appTheme)}
      themeId={themeId}
      onMinTickFromApi={p.onMinTickFromApi}
      onRequestCreateAlert={onRequestCreateAlert}
      onOpenAlerts={onOpenAlerts}
      onTabAlertsEdit={editAlerts}
      onIndicatorAlert={onIndicator}
      onDrawingAlert={onDrawing}
      useSingleWebGL
      drawingStyleTemplates={config.drawingStyleTemplates as unknown[] | undefined}
      icebergAnnotations={domVisible ? icebergs : NO_MARKS}
      clusterAlerts={tab.clusterAlerts as unknown[] | undefined}
      economicEvents={economicEvents as unknown[]}
      calendarSettings={config.calendarSettings as Json | undefined}
    />
    {tab.type === "chart" && <ChartIndicatorLists tab={tab} themeId={themeId} onTabUpdate={p.onTabUpdate} />}
    </div>
  );
}

/** The indicator widget tab, with the alert routes of a chart tab. */
function WidgetBody(p: TabBodyProps) {
  const { tab, config } = p;
  const appTheme = normalizeAppTheme(config.appTheme);
  const { onIndicator, onDrawing } = useTabAlertRoutes(tab.id, tab.interval);
  const themeId = chartThemeForAppTheme(tabThemeId(tab) ?? (config.themeId as string | undefined), appTheme);
  return <IndicatorWidgetBody {...p} themeId={themeId} appTheme={appTheme} onIndicatorAlert={onIndicator} onDrawingAlert={onDrawing} />;
}

function LiquidationMapsBody({ tab, onTabUpdate, onExpand, isMaximized }: TabBodyProps) {
  return <LiquidationMapsTab tab={tab} onTabUpdate={onTabUpdate} onExpand={onExpand} isMaximized={isMaximized} />;
}

export const tabBodies: TabBodies = {
  chart: ChartBody,
  "indicator-widget-tab": WidgetBody,
  "notifications-tab": NotificationsBody,
  "economic-calendar-tab": CalendarBody,
  "profiles-tab": ProfilesBody,
  "liquidation-maps-tab": LiquidationMapsBody,
};

// The body component of each tab kind, handed to the workspace by the root (the
// only folder that imports the features). Kinds not listed show the workspace's
// placeholder body.

import { useCallback, useMemo, useState } from "react";
import { NotificationsTab } from "../alerts/NotificationsTab";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { chartThemeForAppTheme } from "../platform/themes/chartThemes";
import { ChartTabHost } from "../chart/host/ChartTabHost";
import { ChartPanels } from "../chart/panels/ChartPanels";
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

const DEFAULT_WATERMARK = { enabled: true, showSymbol: true, showInterval: true, showExchange: true, showDate: false, position: "center", opacity: 0.06, color: "#ffffff", fontSize: 48 };
const NO_MARKS: never[] = [];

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
  // a mark made once per mount: whether a chart survived a change of the tree shows on it
  const [mountMark] = useState(() => randomBase36(8));
  const themeId = useMemo(
    () => chartThemeForAppTheme(tabThemeId(tab) ?? (config.themeId as string | undefined), appTheme),
    [tab, config.themeId, appTheme],
  );
  const settingsOpen = usePanelTarget(panels, "settings") === tabId;
  const openSettings = useCallback(() => panels.open("settings", tabId), [panels, tabId]);
  const closeSettings = useCallback(() => panels.close("settings"), [panels]);
  return (
    <div className="relative flex h-full w-full" data-mount={mountMark} data-visible={visible}>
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
      onIndicatorAlert={onIndicator}
      onDrawingAlert={onDrawing}
      useSingleWebGL
      drawingStyleTemplates={config.drawingStyleTemplates as unknown[] | undefined}
      visible={visible}
      icebergAnnotations={NO_MARKS}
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
    </div>
  );
}

export const tabBodies: TabBodies = {
  chart: ChartBody,
  "notifications-tab": NotificationsBody,
};

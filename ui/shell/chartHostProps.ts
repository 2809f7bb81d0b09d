// What every chart-like tab body hands its host from the tab and the configuration, and
// the alert routes of the root bound to the tab.

import { useCallback } from "react";
import type { TabBodyProps } from "../layout/TabBody";
import { useWorkingArea } from "../layout/WorkingArea";
import type { AppThemeId } from "../platform/themes/appThemes";
import type { Json } from "../platform/values";

const DEFAULT_WATERMARK = { enabled: true, showSymbol: true, showInterval: true, showExchange: true, showDate: false, position: "center", opacity: 0.06, color: "#ffffff", fontSize: 48 };

export function chartHostProps(p: TabBodyProps, appTheme: AppThemeId) {
  const { tab, config, visible } = p;
  return {
    tab,
    appTheme,
    showGrid: false,
    watermark: (config.watermark as Json | undefined) ?? DEFAULT_WATERMARK,
    showFractionalData: config.showFractionalData === true,
    chartFontSize: config.chartFontSize as number | undefined,
    chartFontFamily: config.appFontFamily as string | undefined,
    startMs: p.startMs,
    endMs: p.endMs,
    refreshTrigger: p.refreshTrigger,
    onTabUpdate: p.onTabUpdate,
    onRefreshData: p.onRefreshData,
    // only the shown tab reports its price to the window title
    onPriceChange: visible ? p.onPriceChange : undefined,
    visible,
  };
}

/** The root's indicator and drawing alert routes, stamped with the tab (and its interval). */
export function useTabAlertRoutes(tabId: string, interval: string) {
  const { onIndicatorAlert, onDrawingAlert } = useWorkingArea();
  const onIndicator = useCallback(
    (e: Json) => onIndicatorAlert({ ...e, tabId, interval } as unknown as Parameters<typeof onIndicatorAlert>[0]),
    [onIndicatorAlert, tabId, interval],
  );
  const onDrawing = useCallback((shape: unknown) => onDrawingAlert(shape as Parameters<typeof onDrawingAlert>[0], tabId), [onDrawingAlert, tabId]);
  return { onIndicator, onDrawing };
}

// The chart's writes into its tab, shared by the chart tab and the profiles tab: the
// alert lines (through the stored list when the tab offers that route), indicator
// and drawing settings, shapes, remembered styles and favourite tools.

import { useCallback, type MutableRefObject } from "react";
import type { Json, PriceAlert, TabConfig } from "../chart/services";
import { withAlertPrice, withoutAlert } from "./hostModel";

export function useTabWrites(
  tabRef: MutableRefObject<TabConfig>,
  patch: (fields: Record<string, unknown>) => void,
  onTabAlertsEdit?: (edit: (alerts: PriceAlert[]) => PriceAlert[]) => void,
) {
  const editAlerts = useCallback(
    (edit: (alerts: PriceAlert[]) => PriceAlert[]) => {
      if (onTabAlertsEdit) return onTabAlertsEdit(edit);
      const now = (Array.isArray(tabRef.current.alerts) ? tabRef.current.alerts : []) as unknown as PriceAlert[];
      patch({ alerts: edit(now) });
    },
    [onTabAlertsEdit, patch, tabRef],
  );
  const onAlertPriceChange = useCallback((id: string, price: number) => editAlerts((list) => withAlertPrice(list, id, price)), [editAlerts]);
  const onAlertRemove = useCallback((id: string) => editAlerts((list) => withoutAlert(list, id)), [editAlerts]);
  const onIndicatorSettingsChange = useCallback((settings: Json) => patch({ indicatorSettings: settings }), [patch]);
  const onDrawingShapesChange = useCallback((shapes: unknown[]) => patch({ drawingShapes: shapes }), [patch]);
  const onDrawingSettingsChange = useCallback((settings: Json) => patch({ drawingSettings: settings }), [patch]);
  const onLastAppliedStylesChange = useCallback(
    (styles: Json) => patch({ lastAppliedStylesByTool: { ...(tabRef.current.lastAppliedStylesByTool ?? {}), ...styles } }),
    [patch, tabRef],
  );
  const onFavoriteDrawingToolsChange = useCallback((tools: unknown[]) => patch({ favoriteDrawingTools: tools }), [patch]);
  return { editAlerts, onAlertPriceChange, onAlertRemove, onIndicatorSettingsChange, onDrawingShapesChange, onDrawingSettingsChange, onLastAppliedStylesChange, onFavoriteDrawingToolsChange };
}

// The chart of one chart tab: turns the tab's record and the application settings
// into the chart's properties, resolves its preset and theme, writes what the
// chart reports back into the tab, shows the loading figure while the chart's code
// loads and keeps a chart failure inside its tab.

import { lazy, memo, Suspense, useCallback, useMemo, useRef, type MutableRefObject } from "react";
import type { ChartProps, IcebergMark, WatermarkSettings } from "../chart/chartProps";
import { LoadingFigure } from "../chart/ChartView";
import { appThemeTone, chartThemeForAppTheme, useI18n, type Json, type PriceAlert, type TabConfig } from "../chart/services";
import type { VisibleRange } from "../chart/types";
import { ChartErrorBoundary } from "./ChartErrorBoundary";
import { chartIsLight, crosshairProps, IntervalSwitchGate, newAlert, normalizeChartVisualConfig, presetProps, remountKey } from "./hostModel";
import { useTabWrites } from "./useTabWrites";

const SciCandlestickChart = lazy(() => import("../chart/SciCandlestickChart"));

export interface ChartTabHostProps {
  tab: TabConfig;
  /**
   * Edits the tab's alerts in the newest stored configuration. Without it, edits start from the
   * tab as last rendered, which can undo a firing stored in between.
   */
  onTabAlertsEdit?: (edit: (alerts: PriceAlert[]) => PriceAlert[]) => void;
  appTheme: string;
  themeId: string;
  showGrid?: boolean;
  watermark?: WatermarkSettings;
  showFractionalData?: boolean;
  chartFontSize?: number;
  chartFontFamily?: string;
  startMs: number;
  endMs: number;
  refreshTrigger: number;
  onTabUpdate: (tabId: string, patch: Partial<TabConfig>) => void;
  onRefreshData: () => void;
  onIntegrityReport?: (report: unknown) => void;
  onPriceChange?: (price: number) => void;
  onRequestCreateAlert?: (price: number, condition: string) => void;
  onIndicatorAlert?: (event: Json) => void;
  onOpenAlerts?: (price: number, condition: string) => void;
  onMinTickFromApi?: (multiplier: number) => void;
  useSingleWebGL?: boolean;
  onDrawingAlert?: (shape: unknown) => void;
  drawingStyleTemplates?: unknown[];
  visible?: boolean;
  icebergAnnotations?: IcebergMark[];
  clusterAlerts?: unknown[];
  economicEvents?: unknown[];
  calendarSettings?: Json;
  /** Only the sub-chart panes show (the indicator widget tab); no clusters. */
  indicatorOnlyMode?: boolean;
  /** The chart's id, when it is not the tab's. */
  chartId?: string;
}

const NO_MARKS: IcebergMark[] = [];
const NO_TOOLS: unknown[] = [];

export function ChartLoadingIndicator() {
  const { t } = useI18n();
  return (
    <div className="chart-loading chart-loading-animated" aria-label={t("chart.loading")} data-chart-screen="host-loading">
      <LoadingFigure />
    </div>
  );
}

function Host(p: ChartTabHostProps) {
  const { tab, appTheme } = p;
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const update = p.onTabUpdate;
  // the chart's reports are plain records; the tab's types are the configuration's
  const patch = useCallback((fields: Record<string, unknown>) => update(tabRef.current.id, fields as Partial<TabConfig>), [update]);

  const preset = presetProps(tab.presetId);
  const visual = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const themeId = chartThemeForAppTheme(p.themeId || visual.themeId, appTheme);
  const tone = appThemeTone(appTheme);
  const light = useMemo(() => chartIsLight(themeId, appTheme), [themeId, tone]); // eslint-disable-line react-hooks/exhaustive-deps
  const crosshair = crosshairProps(visual, light);

  // the newest visible range: a report sets it before the tab update comes back
  const rangeRef = useRef<VisibleRange | null | undefined>(undefined) as MutableRefObject<VisibleRange | null | undefined>;
  rangeRef.current = tab.chartVisibleRange as VisibleRange | undefined;
  const gate = useRef(new IntervalSwitchGate()).current;
  gate.see(tab.interval);
  const onVisibleRangeChange = useCallback(
    (r: VisibleRange) => {
      if (!gate.accept(r)) return;
      rangeRef.current = r;
      patch({ chartVisibleRange: r });
    },
    [gate, patch],
  );

  // one list per change of the tab's alerts: a list made anew on every render would redraw the chart each time
  const priceAlerts = useMemo(
    () => ((Array.isArray(tab.alerts) ? tab.alerts : []) as unknown as PriceAlert[]).filter((a) => a.symbol === tab.symbol),
    [tab.alerts, tab.symbol],
  );
  const { editAlerts, onAlertPriceChange, onAlertRemove, onIndicatorSettingsChange, onDrawingShapesChange, onDrawingSettingsChange, onLastAppliedStylesChange, onFavoriteDrawingToolsChange } =
    useTabWrites(tabRef, patch, p.onTabAlertsEdit);
  const hasCreate = !!p.onRequestCreateAlert;
  const onRequestCreateAlert = useCallback(
    (price: number, condition: string, options?: Json) => editAlerts((list) => [...list, newAlert(tabRef.current.symbol, price, condition, options)]),
    [editAlerts],
  );

  const chartProps: ChartProps = {
    connectorId: tab.connectorId as string | undefined,
    exchange: tab.exchange as string | undefined,
    symbol: tab.symbol,
    interval: tab.interval,
    startMs: p.startMs,
    endMs: p.endMs,
    theme: light ? "light" : "dark",
    themeId,
    appTheme: tone,
    presetId: preset.presetId,
    clusterEnabled: p.indicatorOnlyMode ? false : preset.clusterEnabled,
    indicatorOnlyMode: p.indicatorOnlyMode,
    clusterMode: preset.clusterMode,
    heatmapMode: preset.heatmapMode,
    tickSize: visual.tickSize,
    minClusterValue: visual.clusterValues.minValue as number | undefined,
    clusterValues: visual.clusterValues,
    valueFilters: visual.valueFilters,
    candleStyle: visual.candleStyle,
    colorOverrides: visual.colorOverrides,
    indicatorSettings: tab.indicatorSettings as ChartProps["indicatorSettings"],
    hideAllIndicators: tab.hideAllIndicators === true,
    drawingSettings: tab.drawingSettings as Json | undefined,
    drawingShapes: tab.drawingShapes as unknown[] | undefined,
    lastAppliedStylesByTool: tab.lastAppliedStylesByTool as Json | undefined,
    favoriteDrawingTools: (tab.favoriteDrawingTools as unknown[] | undefined) ?? NO_TOOLS,
    priceAlerts,
    chartId: p.chartId ?? tab.id,
    zoomLock: tab.zoomLock === true,
    ...crosshair,
    initialChartVisibleRange: tab.chartVisibleRange as VisibleRange | undefined,
    visibleRangeOverrideRef: rangeRef,
    onVisibleRangeChange,
    showGrid: p.showGrid ?? false,
    watermark: p.watermark,
    showFractionalData: p.showFractionalData ?? false,
    chartFontSize: p.chartFontSize,
    chartFontFamily: p.chartFontFamily,
    refreshTrigger: p.refreshTrigger,
    useSingleWebGL: p.useSingleWebGL ?? false,
    visible: p.visible ?? true,
    icebergAnnotations: p.icebergAnnotations ?? NO_MARKS,
    clusterAlerts: p.clusterAlerts,
    economicEvents: p.economicEvents,
    calendarSettings: p.calendarSettings,
    drawingStyleTemplates: p.drawingStyleTemplates,
    onRefreshData: p.onRefreshData,
    onIntegrityReport: p.onIntegrityReport,
    onPriceChange: p.onPriceChange,
    onIndicatorAlert: p.onIndicatorAlert,
    onOpenAlerts: p.onOpenAlerts,
    onMinTickFromApi: p.onMinTickFromApi,
    onDrawingAlert: p.onDrawingAlert,
    onIndicatorSettingsChange,
    onDrawingShapesChange,
    onDrawingSettingsChange,
    onLastAppliedStylesChange,
    onFavoriteDrawingToolsChange,
    onAlertPriceChange,
    onAlertRemove,
    onRequestCreateAlert: hasCreate ? onRequestCreateAlert : undefined,
  };

  return (
    <div
      className="chart-tab-host"
      data-tab-id={tab.id}
      style={{ display: "flex", flexDirection: "column", width: "100%", height: "100%", background: "var(--bg)", borderRadius: 12, border: "1px solid rgba(255,255,255,0.05)", overflow: "hidden" }}
    >
      <div style={{ position: "relative", flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        <ChartErrorBoundary>
          <Suspense fallback={<ChartLoadingIndicator />}>
            <SciCandlestickChart key={remountKey(tab, preset.mode, p.refreshTrigger)} {...chartProps} />
          </Suspense>
        </ChartErrorBoundary>
      </div>
    </div>
  );
}

/** The chart host; it renders again only when one of its properties changes by identity. */
export const ChartTabHost = memo(Host);

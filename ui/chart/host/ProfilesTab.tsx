// The body of a profiles tab: the chart in TPO mode (no candles, no cluster cells,
// only the TPO overlay on the chart's axes) with the tab's TPO settings turned
// into its `tpoProfile` record, its merge groups and its theme.

import { lazy, memo, Suspense, useCallback, useMemo, useRef, type MutableRefObject } from "react";
import type { ChartProps } from "../chart/chartProps";
import { LoadingFigure } from "../chart/ChartView";
import { appThemeTone, chartThemeForAppTheme, getChartTheme, isObject, useI18n, type Json, type PriceAlert, type TabConfig } from "../chart/services";
import type { VisibleRange } from "../chart/types";
import { tpoSettingsToProfile } from "../../drawing/tpo/tpoSettings";
import type { ChartTabHostProps } from "./ChartTabHost";
import { ChartErrorBoundary } from "./ChartErrorBoundary";
import { crosshairProps, IntervalSwitchGate, isLightChart, normalizeChartVisualConfig } from "./hostModel";
import { useTabWrites } from "./useTabWrites";

const SciCandlestickChart = lazy(() => import("../chart/SciCandlestickChart"));

/** A profiles tab takes the chart tab host's inputs that a TPO chart needs. */
export type ProfilesTabProps = Pick<
  ChartTabHostProps,
  | "tab"
  | "appTheme"
  | "themeId"
  | "showGrid"
  | "watermark"
  | "showFractionalData"
  | "chartFontSize"
  | "chartFontFamily"
  | "startMs"
  | "endMs"
  | "refreshTrigger"
  | "onTabUpdate"
  | "onRefreshData"
  | "onIntegrityReport"
  | "onPriceChange"
  | "visible"
>;

type Rec = Record<string, unknown>;
const NO_GROUPS: unknown[] = [];
const NO_TOOLS: unknown[] = [];
const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);

/** The chart theme of a profiles tab: its TPO theme, else its preset's, else the layout's, valid for the app theme. */
export function profilesThemeId(tab: TabConfig, fallback: string | undefined, appTheme: string): string {
  const tpo = isObject(tab.tpoSettings) ? tab.tpoSettings : {};
  const preset = isObject(tab.presetConfig) ? tab.presetConfig : {};
  return chartThemeForAppTheme(text(tpo.themeId) ?? text(preset.themeId) ?? fallback ?? "dark", appTheme);
}

/** A chart of a profiles tab is made anew for a new tab, symbol, exchange, interval or refresh. */
export function profilesRemountKey(tab: TabConfig, refresh: number): string {
  return [tab.id, "-tpo-", tab.symbol, typeof tab.exchange === "string" ? tab.exchange : "", tab.interval, refresh].join("-");
}

/** The cluster tick multiplier a profiles chart gets: the preset's when within 1..20, else 1. */
export const profilesTickSize = (m: unknown) => (typeof m === "number" && m > 0 && m <= 20 ? m : 1);

function ProfilesLoading() {
  const { t } = useI18n();
  return (
    <div className="chart-loading chart-loading-animated" aria-label={t("misc.loading")} data-chart-screen="host-loading">
      <LoadingFigure />
    </div>
  );
}

function Body(p: ProfilesTabProps) {
  const { tab, appTheme } = p;
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const update = p.onTabUpdate;
  const patch = useCallback((fields: Rec) => update(tabRef.current.id, fields as Partial<TabConfig>), [update]);

  const visual = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const tpo = (isObject(tab.tpoSettings) ? tab.tpoSettings : {}) as Rec;
  const themeId = profilesThemeId(tab, p.themeId, appTheme);
  const light = isLightChart(getChartTheme(themeId)?.colors.background, appTheme);
  const crosshair = crosshairProps(visual, light);
  const colorOverrides = (isObject(tpo.colorOverrides) ? tpo.colorOverrides : visual.colorOverrides) as ChartProps["colorOverrides"];
  const general = isObject(tpo.general) ? tpo.general : {};
  const indicatorSettings = useMemo(() => tpoSettingsToProfile(tab.indicatorSettings, tab.tpoSettings, tab.symbol), [tab.indicatorSettings, tab.tpoSettings, tab.symbol]);
  const mergeGroups = Array.isArray(tpo.mergeGroups) ? (tpo.mergeGroups as unknown[]) : NO_GROUPS;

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

  const themeRef = useRef(themeId);
  themeRef.current = themeId;
  const onTpoMergeChange = useCallback(
    (groups: unknown[]) => {
      const cur = (isObject(tabRef.current.tpoSettings) ? tabRef.current.tpoSettings : {}) as Rec;
      patch({ tpoSettings: { ...cur, mergeGroups: groups, themeId: text(cur.themeId) ?? themeRef.current } });
    },
    [patch],
  );

  const priceAlerts = useMemo(
    () => ((Array.isArray(tab.alerts) ? tab.alerts : []) as unknown as PriceAlert[]).filter((a) => a.symbol === tab.symbol),
    [tab.alerts, tab.symbol],
  );
  const { onAlertPriceChange, onAlertRemove, onIndicatorSettingsChange, onDrawingShapesChange, onDrawingSettingsChange, onLastAppliedStylesChange, onFavoriteDrawingToolsChange } = useTabWrites(tabRef, patch);

  const chartProps: ChartProps = {
    connectorId: tab.connectorId as string | undefined,
    exchange: tab.exchange as string | undefined,
    symbol: tab.symbol,
    interval: tab.interval,
    startMs: p.startMs,
    endMs: p.endMs,
    theme: light ? "light" : "dark",
    themeId,
    appTheme: appThemeTone(appTheme),
    colorOverrides,
    clusterEnabled: false,
    clusterMode: "volume",
    presetId: "volume-profile",
    tickSize: profilesTickSize(visual.tickSize),
    minClusterValue: visual.clusterValues.minValue as number | undefined,
    clusterValues: visual.clusterValues,
    valueFilters: visual.valueFilters,
    candleStyle: visual.candleStyle,
    indicatorSettings: indicatorSettings as ChartProps["indicatorSettings"],
    onIndicatorSettingsChange,
    hideAllIndicators: tab.hideAllIndicators === true,
    drawingSettings: tab.drawingSettings as Json | undefined,
    drawingShapes: tab.drawingShapes as unknown[] | undefined,
    lastAppliedStylesByTool: tab.lastAppliedStylesByTool as Json | undefined,
    favoriteDrawingTools: (tab.favoriteDrawingTools as unknown[] | undefined) ?? NO_TOOLS,
    onDrawingShapesChange,
    onDrawingSettingsChange,
    onLastAppliedStylesChange,
    onFavoriteDrawingToolsChange,
    tpoMergeGroups: mergeGroups,
    onTpoMergeChange,
    priceAlerts,
    onAlertPriceChange,
    onAlertRemove,
    chartId: tab.id,
    zoomLock: tab.zoomLock === true,
    ...crosshair,
    showGrid: p.showGrid ?? false,
    watermark: p.watermark,
    showFractionalData: p.showFractionalData ?? false,
    chartFontSize: p.chartFontSize,
    chartFontFamily: p.chartFontFamily,
    tpoOnly: true,
    hidePriceLine: general.hidePriceLine === true,
    initialChartVisibleRange: tab.chartVisibleRange as VisibleRange | undefined,
    visibleRangeOverrideRef: rangeRef,
    onVisibleRangeChange,
    onRefreshData: p.onRefreshData,
    refreshTrigger: p.refreshTrigger,
    onIntegrityReport: p.onIntegrityReport,
    onPriceChange: p.onPriceChange,
    visible: p.visible ?? true,
  };

  return (
    <div
      className="chart-tab-host profiles-tab"
      data-tab-id={tab.id}
      style={{ display: "flex", flexDirection: "column", width: "100%", height: "100%", background: "var(--bg)", borderRadius: 12, border: "1px solid rgba(255,255,255,0.05)", overflow: "hidden" }}
    >
      <div style={{ position: "relative", flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        <ChartErrorBoundary>
          <Suspense fallback={<ProfilesLoading />}>
            <SciCandlestickChart key={profilesRemountKey(tab, p.refreshTrigger)} {...chartProps} />
          </Suspense>
        </ChartErrorBoundary>
      </div>
    </div>
  );
}

export const ProfilesTab = memo(Body);

// The chart of one chart tab: data assembly, the kit surface, the live merge and
// the surface's dressing, composed into the view: a status screen, or the chart
// column with its layers stacked over the surface.

import { lazy, memo, Suspense, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { NumberRange } from "../../chartkit";
import "./chart.css";
import {
  crosshairAlertCondition,
  drawingKeyPatch,
  resolveChartFont,
  resolveThemeColors,
  type ChartProps,
} from "./chartProps";
import { CrosshairLabels, DataSourceNotice, ErrorBanner, FrameLines, PriceMarker, ProcessingIndicator, ProgressCover, ScrollToPriceButton, StatusScreen, Watermark } from "./ChartView";
import { ClusterOverlay, lastFootprintDraw } from "../footprint/ClusterOverlay";
import { useClusterAlerts } from "../footprint/useClusterAlerts";
import { defaultCalendarSettings } from "./defaults";
import { ChartDrawings } from "./ChartDrawings";
import { TpoLayer, useTpoProfiles } from "./TpoLayer";
import { ChartVolumeProfile } from "./ChartVolumeProfile";
import { exchangeDisplayName } from "./exchanges";
import { clusterPriceStep, getChartTheme, useI18n } from "./services";
import { lastPriceStroke } from "./liveMerge";
import { useChartData } from "./useChartData";
import { useChartSurface, usePublished } from "./useChartSurface";
import { useLiveMerge, type LastPrice } from "./useLiveMerge";
import { useSurfaceDressing } from "./useSurfaceDressing";
import { IndicatorPanes } from "../indicators/IndicatorPanes";
import { buildSubChartPanes, PANE_HEIGHT, paneListKey } from "../indicators/paneCatalogue";
import { IndicatorBarBuilder } from "../indicators/indicatorBars";
import { useIndicatorResults } from "../indicators/useIndicatorResults";
import { usePriceSeries } from "../indicators/usePriceSeries";
import type { PaneData } from "../indicators/paneData";
import { IndicatorCanvasOverlay } from "../indicators/IndicatorCanvasOverlay";
import { candleBars, useOverlayInputs } from "../indicators/useOverlayInputs";
import { DomOnChart } from "../indicators/DomOnChart";
import { useLevelInputs } from "../indicators/useLevelInputs";
import { usePriceAnnotations } from "../indicators/usePriceAnnotations";
import { useIndicatorAlerts } from "../indicators/useIndicatorAlerts";
import { toSeconds } from "./dataAssembly";
import {
  chooseScreen,
  crosshairLabelAt,
  dataSourceNotice,
  hasRealFlowData,
  progressRunning,
  sameLabel,
  scrollToPriceRange,
  showsErrorBanner,
  showsScrollToPrice,
  timeOfDay,
  watermarkLine,
  type CrosshairLabel,
} from "./viewModel";
import type { PriceAlert } from "./services";
import type { IcebergMark } from "./chartProps";
import { useHeatmapLayer } from "../heatmap/useHeatmapLayer";
import { HeatmapScaleSlider, HeatmapTooltip } from "../heatmap/HeatmapViews";
import { sliderProps, withSliderChange, type HeatmapSettings } from "../heatmap/heatmapModel";
import { heatmapSnapshots } from "../heatmap/source";
import { BarStatsTable } from "../stats/BarStatsTable";
import { useBarStatistics } from "../stats/useBarStatistics";

const EconomicCalendarCanvasOverlay = lazy(() => import("./neighbours/EconomicCalendarCanvasOverlay"));

const NO_ALERTS: PriceAlert[] = [];
const NO_MARKS: IcebergMark[] = [];

function Chart(props: ChartProps) {
  const {
    symbol,
    interval,
    exchange,
    appTheme = "dark",
    themeId = "dark",
    colorOverrides,
    clusterEnabled = true,
    zoomLock = false,
    chartId,
    showCrosshair = true,
    chartFontSize,
    chartFontFamily,
    watermark,
    indicatorOnlyMode = false,
    hidePriceLine = false,
    visible = true,
    priceAlerts = NO_ALERTS,
    icebergAnnotations = NO_MARKS,
    drawingSettings,
    onDrawingSettingsChange,
    onPriceChange,
    onOpenAlerts,
    onRequestCreateAlert,
    candleStyle,
  } = props;
  const { t } = useI18n();
  const [published, setPublished] = usePublished();
  const theme = getChartTheme(themeId);
  const themeColors = useMemo(() => resolveThemeColors(theme?.colors, colorOverrides), [theme, colorOverrides]);
  const font = resolveChartFont(chartFontFamily);

  const data = useChartData(props, published, setPublished);
  const tpoProfiles = useTpoProfiles({
    visible,
    bars: data.indicatorBars,
    indicatorSettings: (props.hideAllIndicators ? undefined : props.indicatorSettings) as Record<string, unknown> | undefined,
    tickSize: props.tickSize,
    clusterPriceStep: symbol ? clusterPriceStep(props.connectorId ?? "streaming", symbol, props.tickSize ?? 1) : undefined,
    mergeGroups: props.tpoMergeGroups,
  });
  const sf = useChartSurface({
    props,
    intervalSec: data.ivSec,
    bars: data.bars,
    indicatorBars: data.indicatorBars,
    mergedClusterRows: data.mergedClusterRows,
    bootstrapReady: data.bootstrapReady,
    themeColors,
    published,
    setPublished,
    tpoSessions: tpoProfiles,
  });
  // the bars the indicator overlay paints as candles (none outside candle mode)
  const overlayCandles = candleBars(sf.candleFallback, data.bars);
  const lastPriceRef = useRef<LastPrice | null>(null);
  const indicatorSettings = (props.hideAllIndicators ? undefined : props.indicatorSettings) as Record<string, unknown> | undefined;
  const barBuilder = useRef<IndicatorBarBuilder | null>(null);
  barBuilder.current ??= new IndicatorBarBuilder();
  const candleVolumes = useMemo(() => {
    const m = new Map<number, number>();
    for (const c of data.acceptedCandles) if (typeof c.volume === "number") m.set(toSeconds(c.open_time), c.volume);
    return m;
  }, [data.acceptedCandles]);
  // the buy/sell pane says so when neither the candles nor the volume rows carry real flow
  const realFlow = useMemo(() => hasRealFlowData(data.acceptedCandles, data.mergedClusterRows), [data.acceptedCandles, data.mergedClusterRows]);
  const computeBars = useMemo(
    () => (indicatorSettings ? barBuilder.current!.build(data.bars, candleVolumes, data.mergedClusterRows) : []),
    [indicatorSettings, data.bars, candleVolumes, data.mergedClusterRows],
  );
  const indicatorResults = useIndicatorResults(computeBars, indicatorSettings, {
    tickSize: props.tickSize,
    intervalSec: data.ivSec,
    clusterValues: props.clusterValues as Record<string, unknown> | undefined,
    clusterPriceStep: symbol ? clusterPriceStep(props.connectorId ?? "streaming", symbol, props.tickSize ?? 1) : undefined,
    presetId: props.presetId,
  });
  const paneData = useMemo<PaneData>(
    () => ({
      bars: data.bars,
      candles: data.acceptedCandles,
      oi: data.acceptedOi as PaneData["oi"],
      stats: data.acceptedStats as PaneData["stats"],
      heatmap: data.acceptedHeatmap as PaneData["heatmap"],
      ratios: data.ratios as PaneData["ratios"],
      funding: data.funding as PaneData["funding"],
      liquidations: (data.liquidations ?? []) as PaneData["liquidations"],
      intervalSec: data.ivSec,
    }),
    [data.bars, data.acceptedCandles, data.acceptedOi, data.acceptedStats, data.acceptedHeatmap, data.ratios, data.funding, data.liquidations, data.ivSec],
  );
  const paneKey = paneListKey(buildSubChartPanes(indicatorSettings));
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const subPanes = useMemo(() => buildSubChartPanes(indicatorSettings), [paneKey]);
  useClusterAlerts({
    rules: props.clusterAlerts,
    liveRows: data.wsVolumes,
    bars: data.bars,
    symbol,
    clusterOn: clusterEnabled && props.presetId !== "candles" && props.presetId !== "heatmap" && ["zuv", "streaming"].includes(props.connectorId ?? "streaming"),
    onAlert: props.onIndicatorAlert as ((e: object) => void) | undefined,
  });
  useLiveMerge({ data, interval, clusterEnabled, zoomLock, holder: sf.holder, lastPriceRef, themeColors, requestRedraw: sf.requestRedraw });
  const markerLabel = useRef<HTMLDivElement | null>(null);
  const markerLine = useRef<HTMLDivElement | null>(null);
  const marker = useMemo(() => ({ label: markerLabel, line: markerLine }), []);
  const dressing = useSurfaceDressing({
    surface: sf.surface,
    holder: sf.holder,
    surfaceReady: published.surfaceReady,
    themeColors,
    appTheme,
    alerts: priceAlerts,
    onAlertPriceChange: props.onAlertPriceChange,
    onAlertRemove: props.onAlertRemove,
    icebergs: icebergAnnotations,
    bars: data.bars,
    hidePriceLine,
    visible,
    requestRedraw: sf.requestRedraw,
    lastPriceRef,
    marker,
  });

  // ---- the order-book heatmap behind the candles, and the bar statistics under the chart
  const effective = props.hideAllIndicators ? undefined : props.indicatorSettings;
  const heatmap = useHeatmapLayer({
    holder: sf.holder,
    containerRef: sf.containerRef,
    snapshots: heatmapSnapshots(data.acceptedHeatmap),
    visibleBars: data.visibleBars,
    visibleSignature: data.visibleSignature,
    interval,
    heatmapMode: props.heatmapMode === true,
    settings: effective?.heatmap as HeatmapSettings | undefined,
    surfaceReady: published.surfaceReady,
    requestRedraw: sf.requestRedraw,
  });
  const barStats = useBarStatistics(data.indicatorBars, effective as Record<string, unknown> | undefined);

  const levelInputs = useLevelInputs(indicatorSettings, data.acceptedOi, data.bars, data.acceptedStats);
  usePriceSeries({ surface: sf.surface, wasmContext: sf.holder.current.wasmContext, settings: indicatorSettings, results: indicatorResults, barCount: data.bars.length, extras: levelInputs, requestRedraw: sf.requestRedraw });
  const annotationMaps = usePriceAnnotations({ surface: sf.surface, settings: indicatorSettings, results: indicatorResults, bars: data.bars, fontFamily: font, chartFontSize, requestRedraw: sf.requestRedraw });
  const overlay = useOverlayInputs(indicatorSettings, indicatorResults, interval, data.acceptedHeatmap, data.spotHeatmap, levelInputs.liquidationLevels);
  useIndicatorAlerts({
    results: indicatorResults,
    bars: data.bars,
    symbol,
    exchange,
    settings: indicatorSettings,
    priceStep: symbol ? clusterPriceStep(props.connectorId ?? "streaming", symbol, props.tickSize ?? 1) : undefined,
    oi: data.acceptedOi,
    diamonds: overlay.diamonds?.signals,
    onAlert: props.onIndicatorAlert as ((e: object) => void) | undefined,
  });
  const sc = dressing.surfaceColors;
  const paneColors = useMemo(() => ({ background: sc.background, grid: sc.grid, scale: sc.axisBackground, scaleText: sc.axisText }), [sc]);

  // ---- a handle on the mounted chart for diagnostics and the end-to-end tests
  const handle = useRef({ bars: data.bars, published, themeColors, look: dressing.surfaceColors, candleFallback: sf.candleFallback, heatmap, results: indicatorResults, annotationMaps });
  handle.current = { bars: data.bars, published, themeColors, look: dressing.surfaceColors, candleFallback: sf.candleFallback, heatmap, results: indicatorResults, annotationMaps };
  useEffect(() => {
    if (!chartId || !sf.surface) return;
    const w = window as unknown as { __ordvane_charts?: Record<string, unknown> };
    const charts = (w.__ordvane_charts ??= {});
    const h = handle;
    const entry = {
      surface: sf.surface,
      get bars() {
        return h.current.bars;
      },
      get published() {
        return h.current.published;
      },
      get themeColors() {
        return h.current.themeColors;
      },
      get surfaceColors() {
        return h.current.look;
      },
      get candleFallback() {
        return h.current.candleFallback;
      },
      get panes() {
        return sf.holder.current.panes;
      },
      get indicatorResults() {
        return h.current.results;
      },
      /** The keyed annotation maps of the indicator drawings (gap boxes, swing dots, labels). */
      get annotationMaps() {
        return h.current.annotationMaps;
      },
      get footprint() {
        return h.current.candleFallback ? undefined : lastFootprintDraw(sf.surface);
      },
      get heatmap() {
        const m = h.current.heatmap;
        return { on: m.on, observedPeak: m.observedPeak, colorMax: m.colorMax.current, scheme: m.colorScheme, layout: m.layout.current };
      },
    };
    charts[chartId] = entry;
    return () => {
      if (charts[chartId] === entry) delete charts[chartId];
    };
  }, [chartId, sf.surface]);

  // ---- visibility: a chart brought to the front repaints in the next frame
  const wasVisible = useRef(visible);
  useEffect(() => {
    if (visible && !wasVisible.current) {
      const frame = requestAnimationFrame(() => {
        const h = sf.holder.current;
        for (const s of [h.surface, ...[...h.panes.values()].map((p) => p.sciChartSurface)]) {
          try {
            s?.invalidateElement();
          } catch {
            // ignored
          }
        }
      });
      wasVisible.current = visible;
      return () => cancelAnimationFrame(frame);
    }
    wasVisible.current = visible;
  }, [visible, sf.holder]);

  // ---- the last close goes to the host, once per change
  const lastClose = data.bars.length ? data.bars[data.bars.length - 1].c : null;
  const onPriceRef = useRef(onPriceChange);
  onPriceRef.current = onPriceChange;
  useEffect(() => {
    if (lastClose === null) return;
    const timer = setTimeout(() => onPriceRef.current?.(lastClose), 0);
    return () => clearTimeout(timer);
  }, [lastClose]);

  // ---- drawing-tool keys
  const drawingRef = useRef({ drawingSettings, onDrawingSettingsChange, visible });
  drawingRef.current = { drawingSettings, onDrawingSettingsChange, visible };
  const hasDrawingKeys = !!drawingSettings && !!onDrawingSettingsChange;
  useEffect(() => {
    if (!hasDrawingKeys) return;
    const onKey = (e: KeyboardEvent) => {
      const { drawingSettings: s, onDrawingSettingsChange: change, visible: shown } = drawingRef.current;
      // only the chart in front takes the tool keys
      if (!s || !change || shown === false) return;
      const next = drawingKeyPatch(e, s);
      if (next) change(next);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [hasDrawingKeys]);

  // ---- crosshair labels, at most one change per frame
  const [label, setLabel] = useState<CrosshairLabel | null>(null);
  const labelFrame = useRef(0);
  const geometry = useRef(published);
  geometry.current = published;
  /** the pointer over the chart, in container pixels */
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const onWrapperMove = useCallback(
    (e: MouseEvent) => {
      if (!showCrosshair) return setLabel(null);
      const el = sf.containerRef.current;
      const g = geometry.current;
      if (!el || !g.plotRect || !g.visibleXRange) return;
      const b = el.getBoundingClientRect();
      pointer.current = { x: e.clientX - b.left, y: e.clientY - b.top };
      if (labelFrame.current) return;
      const next = crosshairLabelAt(e.clientX - b.left - g.plotRect.left, e.clientY - b.top - g.plotRect.top, g.plotRect, g.visibleXRange, g.visibleYRange);
      labelFrame.current = requestAnimationFrame(() => {
        labelFrame.current = 0;
        setLabel((cur) => (next === null ? null : sameLabel(cur, next) ? cur : next));
      });
    },
    [showCrosshair, sf.containerRef],
  );
  const onWrapperLeave = useCallback(() => {
    cancelAnimationFrame(labelFrame.current);
    labelFrame.current = 0;
    pointer.current = null;
    setLabel(null);
  }, []);
  // a view that moves under a resting pointer (wheel, keys, a live bar) moves the labels' values with it
  const { visibleXRange: gx, visibleYRange: gy, plotRect: gr } = published;
  useEffect(() => {
    const p = pointer.current;
    if (!showCrosshair || !p || !gr || !gx) return;
    const next = crosshairLabelAt(p.x - gr.left, p.y - gr.top, gr, gx, gy);
    setLabel((cur) => (next === null ? null : sameLabel(cur, next) ? cur : next));
  }, [showCrosshair, gx, gy, gr]);
  useEffect(() => {
    if (!showCrosshair) setLabel(null);
  }, [showCrosshair]);
  useEffect(() => () => cancelAnimationFrame(labelFrame.current), []);

  const createAlert = useCallback(
    (price: number) => {
      const condition = crosshairAlertCondition(price, lastClose);
      if (onOpenAlerts) onOpenAlerts(price, condition);
      else onRequestCreateAlert?.(price, condition);
    },
    [lastClose, onOpenAlerts, onRequestCreateAlert],
  );

  const scrollToPrice = useCallback(() => {
    const s = sf.holder.current.surface;
    const last = data.bars[data.bars.length - 1];
    if (!s || !last) return;
    try {
      const axis = s.xAxes.get(0);
      const r = scrollToPriceRange(axis.visibleRange, last.x, data.ivSec);
      axis.visibleRange = new NumberRange(r.min, r.max);
    } catch {
      // the view stays
    }
  }, [sf.holder, data.bars, data.ivSec]);

  const retry = useCallback(() => data.candles.refetch(), [data.candles]);

  // ---- screens
  const screenInputs = {
    bars: data.bars.length,
    loading: data.candles.loading,
    isTfSwitching: data.isTfSwitching,
    hasCandleAnswer: data.candles.klinesMeta !== null,
    error: data.candles.error,
  };
  const screen = chooseScreen(screenInputs);
  if (screen === "loading") return <StatusScreen kind="loading" label={t("chart.loading")} />;
  if (screen === "error") return <StatusScreen kind="error" label="" error={data.candles.error} onRetry={retry} />;
  if (screen === "waiting") return <StatusScreen kind="waiting" label={t("chart.waitingData")} />;

  const { plotRect, visibleXRange, visibleYRange, containerSize, surfaceReady, surfaceSettled } = published;
  const last = data.bars[data.bars.length - 1];
  const lastColor = lastPriceStroke(last, themeColors.candleUpBg, themeColors.candleDownBg);
  const settings = props.hideAllIndicators ? undefined : props.indicatorSettings;
  const notice = indicatorOnlyMode ? "" : dataSourceNotice(settings as never, data.connector, data.oiError, data.statsError);
  const running = progressRunning(data.volumesProgress);
  const processing = clusterEnabled && !data.bootstrapReady && data.isCandlesCurrent && data.acceptedCandles.length > 0 && !running;
  const paneHeight = subPanes.length * PANE_HEIGHT;
  const chartBg = dressing.surfaceColors.background;
  const divider = dressing.surfaceColors.divider;
  const labelLook = {
    background: props.crosshairScaleMarkerColor || themeColors.candleUpBg || "#22c55e",
    color: props.crosshairScaleMarkerTextColor || themeColors.scaleText || themeColors.text || "#e8e8ed",
    fontFamily: font,
    fontSize: chartFontSize ?? 13,
  };
  const wm = watermark;
  const today = new Date().toLocaleDateString();

  return (
    <div className="chart-container">
      <div
        className="chart-wrapper"
        style={{
          position: "relative",
          display: "flex",
          flexDirection: "column",
          width: "100%",
          background: chartBg,
          flexGrow: indicatorOnlyMode ? 0 : 1,
          minHeight: indicatorOnlyMode && paneHeight > 0 ? paneHeight : undefined,
        }}
        onMouseMove={onWrapperMove}
        onMouseLeave={onWrapperLeave}
      >
        {notice && <DataSourceNotice text={notice} />}
        {processing && <ProcessingIndicator text={t("misc.processingClusters")} />}
        {running && data.volumesProgress && <ProgressCover progress={data.volumesProgress} symbol={symbol} />}
        {showsErrorBanner(screenInputs) && data.candles.error && <ErrorBanner error={data.candles.error} onRetry={retry} />}
        <div
          className="chart-main-column"
          style={
            indicatorOnlyMode
              ? { position: "relative", display: "flex", flexDirection: "column", flexGrow: 0, height: 1, minHeight: 1, maxHeight: 1, opacity: 0, pointerEvents: "none", overflow: "hidden" }
              : { position: "relative", display: "flex", flexDirection: "column", flexGrow: 1, minHeight: 0, overflow: "hidden" }
          }
        >
          {lastClose !== null && surfaceReady && (
            <PriceMarker lineRef={markerLine} labelRef={markerLabel} color={lastColor} price={lastClose} timeLabel={timeOfDay(last.x)} fontSize={chartFontSize ?? 12} fontFamily={font} />
          )}
          {heatmap.on && heatmap.tooltip && <HeatmapTooltip state={heatmap.tooltip} colorMax={heatmap.colorMax.current} scheme={heatmap.colorScheme} fontFamily={font} />}
          {clusterEnabled && !sf.candleFallback && !props.tpoOnly && surfaceSettled && sf.surface && visibleXRange && data.bootstrapReady && (
            <ClusterOverlay
              key={`cluster-${((props.clusterValues as { pocBasis?: string } | undefined)?.pocBasis) ?? "volume"}`}
              surface={sf.surface}
              containerRef={sf.containerRef}
              bars={data.bars}
              visibleBars={data.visibleBars}
              interval={interval}
              candleStyle={candleStyle}
              themeColors={themeColors}
              chartFontFamily={font}
              trades={data.visibleTrades}
              tradesRef={data.stream.aggUpdatesRef}
              volumeProfile={data.mergedClusterRows}
              step={clusterPriceStep(props.connectorId ?? "streaming", symbol, props.tickSize ?? 1)}
              presetId={props.presetId}
              minValue={props.minClusterValue}
              theme={(props.theme ?? "dark") === "light" ? "light" : "dark"}
              clusterValues={props.clusterValues as Record<string, unknown> | undefined}
              pocBasis={(props.clusterValues as { pocBasis?: string } | undefined)?.pocBasis}
              valueFilters={props.valueFilters as never}
              chartFontSize={chartFontSize}
              showFractionalData={props.showFractionalData}
            />
          )}
          {sf.surface && surfaceReady && surfaceSettled && (props.economicEvents?.length ?? 0) > 0 && props.calendarSettings?.showOnChart !== false && (
            <Suspense fallback={null}>
              <EconomicCalendarCanvasOverlay surface={sf.surface} containerRef={sf.containerRef} events={props.economicEvents ?? []} settings={props.calendarSettings ?? defaultCalendarSettings} />
            </Suspense>
          )}
          <div
            className="chart-plot-area"
            style={{
              position: "relative",
              flexGrow: 1,
              minHeight: 0,
              width: "100%",
              background: themeColors.background || "#0d0d0f",
              opacity: surfaceSettled ? 1 : 0,
              transition: "opacity 60ms ease-in",
            }}
          >
            <div
              ref={sf.attachContainer}
              id={chartId ? `scichart-main-${chartId}` : undefined}
              className="chart-surface"
              style={{ position: "absolute", inset: 0, zIndex: 1, pointerEvents: "auto", touchAction: "none" }}
            />
            {sf.surface && (overlayCandles.length > 0 || overlay.shown) && (
              <IndicatorCanvasOverlay
                surface={sf.surface}
                containerRef={sf.containerRef}
                ohlcData={overlayCandles}
                interval={interval}
                candleStyle={sf.candleFallback ? candleStyle : undefined}
                themeColors={themeColors}
                lineSets={overlay.lineSets}
                obDepth={overlay.obDepth}
                diamonds={overlay.diamonds}
                clouds={overlay.clouds}
                absorption={overlay.absorption}
                fontFamily={font}
              />
            )}
            {!indicatorOnlyMode && (
              <DomOnChart
                surface={surfaceReady ? sf.surface : null}
                settings={indicatorSettings?.domOnChart as Record<string, unknown> | undefined}
                symbol={symbol}
                exchange={exchange}
                connectorId={props.connectorId ?? "streaming"}
                tickMultiplier={props.tickSize ?? 1}
                plot={plotRect}
                settled={surfaceSettled}
                onAlert={props.onIndicatorAlert as ((e: object) => void) | undefined}
              />
            )}
            <TpoLayer
              surface={sf.surface}
              profiles={tpoProfiles}
              settings={(props.hideAllIndicators ? undefined : props.indicatorSettings)?.tpoProfile as Record<string, unknown> | undefined}
              ready={surfaceSettled}
              plotRect={plotRect}
              xRange={visibleXRange}
              yRange={visibleYRange}
              containerSize={containerSize}
              bars={data.bars}
              themeColors={themeColors}
              props={props}
            />
            <ChartVolumeProfile
              surface={sf.surface}
              wasmContext={sf.holder.current.wasmContext}
              settings={indicatorSettings}
              results={indicatorResults}
              bars={data.bars}
              published={published}
              waitingForClusters={clusterEnabled && !sf.candleFallback && !props.tpoOnly && data.mergedClusterRows.length === 0}
              symbol={symbol}
              interval={interval}
              tickSize={props.tickSize}
              chartFontSize={chartFontSize}
              fontFamily={font}
              requestRedraw={sf.requestRedraw}
            />
            {sf.surface && surfaceReady && containerSize && !indicatorOnlyMode && (
              <ChartDrawings
                surface={sf.surface}
                width={containerSize.width}
                height={containerSize.height}
                plotRect={plotRect}
                xRange={visibleXRange}
                yRange={visibleYRange}
                bars={data.bars}
                indicatorBars={computeBars.length > 0 ? computeBars : data.indicatorBars}
                volumeProfileSettings={indicatorSettings?.volumeProfile as Record<string, unknown> | undefined}
                clusterPriceStep={symbol ? clusterPriceStep(props.connectorId ?? "streaming", symbol, props.tickSize ?? 1) : undefined}
                tickSize={props.tickSize ?? 1}
                props={props}
                fontFamily={font}
              />
            )}
            {wm?.enabled && plotRect && <Watermark plot={plotRect} w={wm} line={watermarkLine(wm, symbol, interval, exchangeDisplayName(exchange), today)} />}
            {plotRect && <FrameLines plot={plotRect} color={divider} />}
            {showCrosshair && label && (
              <CrosshairLabels label={label} plot={plotRect} container={containerSize} look={labelLook} themeColors={themeColors} createTitle={t("chart.createAlert")} onCreate={onOpenAlerts || onRequestCreateAlert ? createAlert : undefined} />
            )}
            {plotRect && containerSize && visibleXRange && showsScrollToPrice(visibleXRange, last.x, data.ivSec) && (
              <ScrollToPriceButton plot={plotRect} container={containerSize} lastClose={last.c} title={t("chart.scrollToPrice")} onClick={scrollToPrice} />
            )}
          </div>
        </div>
        {!indicatorOnlyMode && props.heatmapMode && props.indicatorSettings && props.onIndicatorSettingsChange && (
          <HeatmapSliderBar settings={props.indicatorSettings} observedPeak={heatmap.observedPeak} onChange={props.onIndicatorSettingsChange} />
        )}
        <IndicatorPanes
          chartId={chartId}
          panes={subPanes}
          settings={indicatorSettings}
          results={indicatorResults}
          data={paneData}
          surface={sf.surface}
          group={sf.holder.current.group}
          paneMap={sf.holder.current.panes}
          intervalSec={data.ivSec}
          theme={(props.theme ?? "dark") === "light" ? "light" : "dark"}
          colors={paneColors}
          showGrid={props.showGrid ?? false}
          zoomLock={zoomLock}
          requestRedraw={sf.requestRedraw}
          noFlowData={realFlow ? undefined : "No real flow data"}
        />
      </div>
      {barStats.data && visibleXRange && plotRect && (
        <BarStatsTable data={barStats.data} visibleRange={visibleXRange} settings={barStats.settings} plotWidth={plotRect.width} plotLeft={plotRect.left} surface={sf.surface} />
      )}
    </div>
  );
}

/** The bar under the chart with the heatmap's low/peak control; it reads the tab's own settings. */
function HeatmapSliderBar({ settings, observedPeak, onChange }: { settings: NonNullable<ChartProps["indicatorSettings"]>; observedPeak: number; onChange: NonNullable<ChartProps["onIndicatorSettingsChange"]> }) {
  const sp = sliderProps(settings.heatmap as HeatmapSettings | undefined, observedPeak);
  const peakRef = useRef(observedPeak);
  peakRef.current = observedPeak;
  const latest = useRef(settings);
  latest.current = settings;
  const change = useCallback((low: number, peak: number) => onChange(withSliderChange(latest.current as Record<string, unknown>, low, peak, peakRef.current) as never), [onChange]);
  return (
    <div className="heatmap-slider-bar" style={{ flexShrink: 0, padding: "8px 12px", borderTop: "1px solid rgba(255,255,255,0.08)", background: "rgba(0,0,0,0.2)" }}>
      <HeatmapScaleSlider low={sp.low} peak={sp.peak} max={sp.max} colorScheme={sp.colorScheme} onChange={change} />
    </div>
  );
}

/** The chart component; it renders again only when a property changes by identity. */
export const SciCandlestickChart = memo(Chart);
export default SciCandlestickChart;

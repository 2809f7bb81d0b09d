// The chart's kit surface: built once bars exist and the container has a size,
// with the time, price and hidden volume axes, the candle and volume series and
// the navigation modifiers; the first or restored range; range reports; the zoom
// lock; the resize rule; the publication of ranges and plot rectangle; settling;
// the display decision; and the feeds that keep the kit series in step.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import {
  ChartSurface,
  ChartVerticalGroup,
  CursorModifier,
  DateTimeNumericAxis,
  EAutoRange,
  EAxisAlignment,
  EXyDirection,
  FastCandlestickRenderableSeries,
  FastColumnRenderableSeries,
  MouseWheelZoomModifier,
  NumberRange,
  NumericAxis,
  NumericLabelProvider,
  OhlcDataSeries,
  PinchZoomModifier,
  RepaintLevel,
  SmartDateLabelProvider,
  XyDataSeries,
  ZoomExtentsModifier,
  ZoomPanModifier,
  ChartJSDarkTheme,
  ChartJSLightTheme,
  type AxisBase2D,
  type ChartModifierBase2D,
  type TChartContext,
} from "../../chartkit";
import { AxisDragModifier } from "../kit/AxisDragModifier";
import type { ChartProps } from "./chartProps";
import { formatPrice } from "./services";
import type { ThemeColors } from "./priceLines";
import {
  PublicationGuard,
  RangeReporter,
  candleFallbackFor,
  compactBarsFor,
  crosshairDash,
  firstVisibleRange,
  resizedRange,
  tpoPriceFit,
  ZoomLock,
  volumeColumns,
  volumeFills,
  volumeGrowBy,
  type TpoSession,
  type VolumeBarsSettings,
} from "./surfaceModel";
import type { ChartBar, ClusterRow, IndicatorBar, PlotRect, ValueRange, VisibleRange } from "./types";

export interface VolumeColumns {
  axis: NumericAxis;
  up: XyDataSeries;
  down: XyDataSeries;
  upSeries: FastColumnRenderableSeries;
  downSeries: FastColumnRenderableSeries;
}

export interface SurfaceHolder {
  surface: ChartSurface | null;
  wasmContext: TChartContext | null;
  group: ChartVerticalGroup | null;
  candleData: OhlcDataSeries | null;
  candleSeries: FastCandlestickRenderableSeries | null;
  volume: VolumeColumns | null;
  /** Sub-chart pane surfaces by pane id. */
  panes: Map<string, { sciChartSurface: ChartSurface }>;
}

/** The geometry the surface publishes, owned by the chart component. */
export interface Published {
  visibleXRange: ValueRange | null;
  visibleYRange: ValueRange | null;
  plotRect: PlotRect | null;
  containerSize: { width: number; height: number } | null;
  surfaceReady: boolean;
  surfaceSettled: boolean;
}

export interface PublishedSetters {
  set(patch: Partial<Published>): void;
}

export function usePublished(): [Published, PublishedSetters] {
  const [state, setState] = useState<Published>({
    visibleXRange: null,
    visibleYRange: null,
    plotRect: null,
    containerSize: null,
    surfaceReady: false,
    surfaceSettled: false,
  });
  const setters = useMemo<PublishedSetters>(
    () => ({
      set: (patch) =>
        setState((s) => {
          let changed = false;
          for (const k of Object.keys(patch) as (keyof Published)[]) if (s[k] !== patch[k]) changed = true;
          return changed ? { ...s, ...patch } : s;
        }),
    }),
    [],
  );
  return [state, setters];
}

const validRange = (r: { min: number; max: number } | undefined | null): r is NumberRange =>
  !!r && Number.isFinite(r.min) && Number.isFinite(r.max);
const plain = (r: { min: number; max: number }): ValueRange => ({ min: r.min, max: r.max });
const differs = (a: ValueRange | null, b: ValueRange) => !a || a.min !== b.min || a.max !== b.max;

const guard = (fn: () => void) => {
  try {
    fn();
  } catch {
    // the previous state stays
  }
};

function waitForSize(el: HTMLElement, cancelled: () => boolean): Promise<boolean> {
  return new Promise((resolve) => {
    let n = 0;
    const step = () => {
      if (cancelled()) return resolve(false);
      if (el.clientWidth > 0 && el.clientHeight > 0) return resolve(true);
      if (++n >= 30) return resolve(false);
      requestAnimationFrame(step);
    };
    step();
  });
}

export interface SurfaceInputs {
  props: ChartProps;
  intervalSec: number;
  bars: ChartBar[];
  indicatorBars: IndicatorBar[];
  mergedClusterRows: ClusterRow[];
  bootstrapReady: boolean;
  themeColors: ThemeColors;
  published: Published;
  setPublished: PublishedSetters;
  tpoSessions?: TpoSession[];
}

export function useChartSurface(inp: SurfaceInputs) {
  const { props, intervalSec, bars, published, setPublished } = inp;
  const {
    symbol,
    interval,
    useSingleWebGL = false,
    chartId,
    theme = "dark",
    appTheme = "dark",
    showGrid = false,
    showCrosshair = true,
    crosshairStroke,
    crosshairStrokeThickness,
    crosshairLineType = "solid",
    crosshairScaleMarkerColor,
    zoomLock = false,
    tpoOnly = false,
    clusterEnabled = true,
    presetId = "bid-ask",
    clusterValues,
    hideAllIndicators = false,
    onVisibleRangeChange,
  } = props;
  const volumeBars = (hideAllIndicators ? undefined : props.indicatorSettings?.volumeBars) as VolumeBarsSettings | undefined;

  const holder = useRef<SurfaceHolder>({ surface: null, wasmContext: null, group: null, candleData: null, candleSeries: null, volume: null, panes: new Map() });
  const [surface, setSurface] = useState<ChartSurface | null>(null);
  const [containerEl, setContainerEl] = useState<HTMLDivElement | null>(null);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const attachContainer = useCallback((el: HTMLDivElement | null) => {
    containerRef.current = el;
    setContainerEl(el);
  }, []);

  // the newest values, for kit callbacks and timers
  const live = useRef({ props, bars, intervalSec, zoomLock, themeColors: inp.themeColors, indicatorBars: inp.indicatorBars });
  live.current = { props, bars, intervalSec, zoomLock, themeColors: inp.themeColors, indicatorBars: inp.indicatorBars };

  const builtCrosshair = useRef("");
  const lastX = useRef<ValueRange | null>(null);
  const lastY = useRef<ValueRange | null>(null);
  const lock = useRef(new ZoomLock());

  // ---- redraw requests: one invalidation per surface per frame, at the highest level asked for
  // (a live tick asks only for the live layer)
  const redrawFrame = useRef(0);
  const redrawLevel = useRef<RepaintLevel>(RepaintLevel.None);
  const requestRedraw = useCallback((level: RepaintLevel = RepaintLevel.Full) => {
    if (level > redrawLevel.current) redrawLevel.current = level;
    if (redrawFrame.current) return;
    redrawFrame.current = requestAnimationFrame(() => {
      redrawFrame.current = 0;
      const l = redrawLevel.current;
      redrawLevel.current = RepaintLevel.None;
      const h = holder.current;
      guard(() => h.surface?.invalidate(l));
      for (const p of h.panes.values()) guard(() => p.sciChartSurface.invalidate(l));
    });
  }, []);
  useEffect(() => () => cancelAnimationFrame(redrawFrame.current), []);

  // ---- range reports
  const reportRef = useRef(onVisibleRangeChange);
  reportRef.current = onVisibleRangeChange;
  const reporter = useMemo(
    () =>
      new RangeReporter(
        () => {
          const s = holder.current.surface;
          const x = s?.xAxes.get(0)?.visibleRange;
          const y = s?.yAxes.get(0)?.visibleRange;
          return validRange(x) && validRange(y) ? { x: plain(x), y: plain(y) } : null;
        },
        (r) => reportRef.current?.(r),
      ),
    [],
  );
  const knownRanges = (): VisibleRange | null => (lastX.current && lastY.current ? { x: lastX.current, y: lastY.current } : null);
  useEffect(() => {
    const onUnload = () => {
      const s = holder.current.surface;
      const x = s?.xAxes.get(0)?.visibleRange;
      const y = s?.yAxes.get(0)?.visibleRange;
      reporter.flush(validRange(x) && validRange(y) ? { x: plain(x), y: plain(y) } : null);
    };
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, [reporter]);

  const applyLocked = useCallback(() => {
    const h = holder.current;
    const s = h.surface;
    const L = lock.current;
    if (!s) return;
    L.reverting = true;
    guard(() => {
      if (L.x) s.xAxes.get(0).visibleRange = new NumberRange(L.x.min, L.x.max);
      if (L.y) s.yAxes.get(0).visibleRange = new NumberRange(L.y.min, L.y.max);
      for (const p of h.panes.values()) if (L.x) p.sciChartSurface.xAxes.get(0).visibleRange = new NumberRange(L.x.min, L.x.max);
    });
    requestRedraw();
    requestAnimationFrame(() => (L.reverting = false));
  }, [requestRedraw]);

  /** The axis change handler: judged by the zoom lock, then remembered and reported. */
  const onAxisChange = useCallback(
    (which: "x" | "y", axis: AxisBase2D, r: NumberRange) => {
      if (!validRange(r)) return;
      const L = lock.current;
      if (L.reverting) return;
      const next = plain(r);
      if (live.current.zoomLock) {
        const locked = which === "x" ? L.x : L.y;
        if (L.judge(which, next) === "revert" && locked) {
          L.reverting = true;
          guard(() => (axis.visibleRange = new NumberRange(locked.min, locked.max)));
          requestAnimationFrame(() => (L.reverting = false));
          return;
        }
      }
      const known = which === "x" ? lastX : lastY;
      if (!differs(known.current, next)) return;
      known.current = next;
      if (reportRef.current) reporter.schedule();
    },
    [reporter],
  );

  // ---- construction, and tear-down when the container goes or the series changes
  useEffect(() => {
    const el = containerEl;
    if (!el) return;
    let cancelled = false;
    const h = holder.current;
    const attempt = async () => {
      if (h.surface) return;
      if (!(await waitForSize(el, () => cancelled))) return;
      const list = live.current.bars;
      if (list.length === 0 || cancelled) return;
      const p = live.current.props;
      const kitTheme = (p.theme ?? "dark") === "light" ? new ChartJSLightTheme() : new ChartJSDarkTheme();
      let created;
      try {
        created = await (p.useSingleWebGL ? ChartSurface.createSingle : ChartSurface.create)(el, { theme: kitTheme, disableAspect: true });
      } catch (e) {
        console.error("[chart-init] surface creation failed:", e);
        return;
      }
      const s = created.sciChartSurface;
      const ctx = created.wasmContext;
      if (cancelled) {
        guard(() => s.delete());
        return;
      }
      const group = new ChartVerticalGroup();
      requestAnimationFrame(() => !cancelled && guard(() => group.addSurfaceToGroup(s)));
      h.surface = s;
      h.wasmContext = ctx;
      h.group = group;
      const grid = (p.appTheme ?? "dark") === "light" ? "#e5e5e7" : "#2a2a2e";
      const gridOn = p.showGrid ?? false;
      const gridStyle = { color: grid, strokeThickness: 1 };
      const localOffset = -new Date().getTimezoneOffset() * 60;
      const xAxis = new DateTimeNumericAxis(ctx, {
        axisTitle: "",
        autoRange: EAutoRange.Never,
        growBy: new NumberRange(0, 0),
        drawLabels: true,
        drawMajorGridLines: gridOn,
        drawMinorGridLines: gridOn,
        majorGridLineStyle: gridStyle,
        minorGridLineStyle: gridStyle,
        axisBandsFill: "#00000000",
        labelProvider: new SmartDateLabelProvider({ dateOffset: localOffset }),
      });
      s.xAxes.add(xAxis);
      xAxis.visibleRangeChanged.subscribe((a) => onAxisChange("x", xAxis, a.visibleRange));
      const priceLabels = new NumericLabelProvider();
      priceLabels.formatLabel = formatPrice;
      priceLabels.formatCursorLabel = formatPrice;
      const yAxis = new NumericAxis(ctx, {
        axisTitle: "",
        growBy: new NumberRange(0.05, 0.05),
        autoRange: EAutoRange.Once,
        drawMajorGridLines: gridOn,
        drawMinorGridLines: gridOn,
        majorGridLineStyle: gridStyle,
        minorGridLineStyle: gridStyle,
        axisBandsFill: "#00000000",
        labelProvider: priceLabels,
      });
      s.yAxes.add(yAxis);
      yAxis.visibleRangeChanged.subscribe((a) => onAxisChange("y", yAxis, a.visibleRange));

      const candleData = new OhlcDataSeries(ctx, { containsNaN: false, isSorted: true });
      candleData.appendRange(list.map((b) => b.x), list.map((b) => b.o), list.map((b) => b.h), list.map((b) => b.l), list.map((b) => b.c));
      h.candleData = candleData;

      const vb = (p.hideAllIndicators ? undefined : p.indicatorSettings?.volumeBars) as VolumeBarsSettings | undefined;
      const volumeAxis = new NumericAxis(ctx, {
        id: "volumeAxis",
        isVisible: false,
        autoRange: EAutoRange.Always,
        growBy: new NumberRange(0, volumeGrowBy(vb?.heightPercent)),
        drawMajorGridLines: false,
        drawMinorGridLines: false,
        axisBandsFill: "#00000000",
        axisAlignment: EAxisAlignment.Right,
      });
      s.yAxes.add(volumeAxis);
      const fills = volumeFills(vb, live.current.themeColors.candleUpBg, live.current.themeColors.candleDownBg);
      const up = new XyDataSeries(ctx, { containsNaN: false, isSorted: true });
      const down = new XyDataSeries(ctx, { containsNaN: false, isSorted: true });
      const column = (ds: XyDataSeries, fill: string) =>
        new FastColumnRenderableSeries(ctx, { dataSeries: ds, fill, strokeThickness: 0, dataPointWidth: 0.7, yAxisId: "volumeAxis", isVisible: vb?.enabled === true });
      const upSeries = column(up, fills.up);
      const downSeries = column(down, fills.down);
      s.renderableSeries.add(upSeries, downSeries);
      h.volume = { axis: volumeAxis, up, down, upSeries, downSeries };
      fillVolumes(h.volume, live.current.indicatorBars);

      const colors = live.current.themeColors;
      const candleSeries = new FastCandlestickRenderableSeries(ctx, {
        dataSeries: candleData,
        strokeUp: colors.candleUpBg || "#22c55e",
        brushUp: colors.candleUpBg || "#22c55e",
        strokeDown: colors.candleDownBg || "#ef4444",
        brushDown: colors.candleDownBg || "#ef4444",
        dataPointWidth: 0.7,
        isVisible: !(p.tpoOnly ?? false) && !(p.clusterEnabled ?? true),
      });
      s.renderableSeries.add(candleSeries);
      h.candleSeries = candleSeries;

      const locked = live.current.zoomLock;
      s.chartModifiers.add(
        new ZoomExtentsModifier({ isEnabled: !locked }),
        Object.assign(new AxisDragModifier(), { isEnabled: !locked }),
        new MouseWheelZoomModifier({ xyDirection: EXyDirection.XyDirection, isEnabled: !locked }),
        new PinchZoomModifier({ xyDirection: EXyDirection.XyDirection, isEnabled: !locked }),
        new ZoomPanModifier({ enableZoom: true, xyDirection: EXyDirection.XyDirection }),
        makeCursor(p, live.current.themeColors),
      );
      builtCrosshair.current = "";

      const saved = p.visibleRangeOverrideRef?.current ?? p.initialChartVisibleRange;
      const first = firstVisibleRange(list, live.current.intervalSec, saved, p.tpoOnly ?? false);
      yAxis.visibleRange = new NumberRange(first.y.min, first.y.max);
      xAxis.visibleRange = new NumberRange(first.x.min, first.x.max);
      lastX.current = first.x;
      lastY.current = first.y;
      if (p.tpoOnly) xAxis.zoomExtentsRange = new NumberRange(first.x.min, first.x.max);
      console.info(
        `[chart-init] ${p.interval} bars=${list.length} span=${list[0].x}..${list[list.length - 1].x} saved=${saved ? "yes" : "no"} reused=${first.reused} x=${first.x.min}..${first.x.max} barsInView=${((first.x.max - first.x.min) / (live.current.intervalSec || 900)).toFixed(1)}`,
      );
      queueMicrotask(() => {
        if (cancelled) return;
        setPublished.set({ visibleYRange: first.y });
        setPublished.set({ visibleXRange: first.x });
      });
      setSurface(s);
      setPublished.set({ surfaceReady: true });
    };
    void attempt();
    return () => {
      cancelled = true;
      reporter.flush(knownRanges());
      const s = h.surface;
      if (s) {
        guard(() => s.delete());
        h.surface = null;
        h.wasmContext = null;
        h.group = null;
        h.candleData = null;
        h.candleSeries = null;
        h.volume = null;
        h.panes.clear();
      }
      cancelAnimationFrame(redrawFrame.current);
      redrawFrame.current = 0;
      setSurface(null);
      setPublished.set({ surfaceReady: false, surfaceSettled: false, plotRect: null, visibleXRange: null, visibleYRange: null });
    };
    // a new container element (or series) builds a fresh surface
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [containerEl, symbol, interval]);

  // ---- zoom lock: taking, applying, modifiers, release
  const ready = published.surfaceReady;
  useEffect(() => {
    const h = holder.current;
    const s = h.surface;
    const L = lock.current;
    if (!ready || !s) return;
    if (zoomLock) {
      const x = s.xAxes.get(0)?.visibleRange;
      const y = s.yAxes.get(0)?.visibleRange;
      L.take(validRange(x) ? plain(x) : lastX.current, validRange(y) ? plain(y) : lastY.current);
      applyLocked();
    } else {
      L.release();
    }
    const surfaces = [s, ...[...h.panes.values()].map((p) => p.sciChartSurface)];
    for (const sf of surfaces) {
      for (const m of sf.chartModifiers.asArray() as ChartModifierBase2D[]) {
        if (m instanceof ZoomPanModifier) m.enableZoom = true;
        else if (m instanceof MouseWheelZoomModifier || m instanceof PinchZoomModifier || m instanceof AxisDragModifier || m instanceof ZoomExtentsModifier) m.isEnabled = !zoomLock;
      }
    }
    requestRedraw();
  }, [zoomLock, ready, applyLocked, requestRedraw]);

  // ---- resize: the right edge stays and bars keep their width
  useEffect(() => {
    const el = containerEl;
    if (!ready || !el) return;
    let w = el.clientWidth;
    let hgt = el.clientHeight;
    setPublished.set({ containerSize: { width: w, height: hgt } });
    const ro = new ResizeObserver(() => {
      const nw = el.clientWidth;
      const nh = el.clientHeight;
      if (nw === w && nh === hgt) return;
      setPublished.set({ containerSize: { width: nw, height: nh } });
      const s = holder.current.surface;
      if (w > 0 && nw > 0 && nw !== w && s) {
        guard(() => {
          const axis = s.xAxes.get(0);
          const r = axis.visibleRange;
          const next = resizedRange(r, w, nw);
          axis.visibleRange = new NumberRange(next.min, next.max);
          if (!lock.current.reverting) lastX.current = plain(axis.visibleRange);
        });
      }
      w = nw;
      hgt = nh;
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, [ready, containerEl, setPublished]);

  // ---- publication of the ranges and the plot rectangle
  useEffect(() => {
    const s = surface;
    const el = containerEl;
    if (!s || !el) return;
    const g = new PublicationGuard<PlotRect>((changed) => {
      const patch: Partial<Published> = {};
      if (changed.x) patch.visibleXRange = changed.x;
      if (changed.y) patch.visibleYRange = changed.y;
      if (changed.rect) patch.plotRect = changed.rect;
      setPublished.set(patch);
    });
    const onRendered = () => {
      const r = s.seriesViewRect;
      if (!r || !(r.width > 0) || !(r.height > 0)) return;
      const x = s.xAxes.get(0)?.visibleRange;
      const y = s.yAxes.get(0)?.visibleRange;
      if (!validRange(x) || !validRange(y)) return;
      const rect = { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
      const px = plain(x);
      const py = plain(y);
      if (g.observe({ x: px, y: py, rect })) {
        if (!lock.current.reverting) {
          lastX.current = px;
          lastY.current = py;
        }
      }
    };
    const onInput = () => g.reset();
    s.rendered.subscribe(onRendered);
    queueMicrotask(onRendered);
    el.addEventListener("pointerdown", onInput);
    el.addEventListener("pointermove", onInput);
    el.addEventListener("wheel", onInput, { passive: true });
    return () => {
      s.rendered.unsubscribe(onRendered);
      el.removeEventListener("pointerdown", onInput);
      el.removeEventListener("pointermove", onInput);
      el.removeEventListener("wheel", onInput);
      g.dispose();
    };
  }, [surface, containerEl, symbol, interval, setPublished]);

  // ---- settling: 120 ms and one frame after the plot first reaches 20 x 20
  const settledFor = useRef<ChartSurface | null>(null);
  const plotBigEnough = !!published.plotRect && published.plotRect.width >= 20 && published.plotRect.height >= 20;
  useEffect(() => {
    setPublished.set({ surfaceSettled: false });
    settledFor.current = null;
  }, [ready, symbol, interval, setPublished]);
  useEffect(() => {
    if (!ready || !plotBigEnough || !surface || settledFor.current === surface) return;
    let frame = 0;
    const timer = setTimeout(() => {
      frame = requestAnimationFrame(() => {
        settledFor.current = surface;
        setPublished.set({ surfaceSettled: true });
      });
    }, 120);
    return () => {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  }, [ready, plotBigEnough, surface, setPublished]);

  // ---- display decision
  const mbw = (clusterValues as { minBarWidth?: unknown } | undefined)?.minBarWidth;
  const minBarWidth = typeof mbw === "number" ? mbw : undefined;
  let compactBars = compactBarsFor({
    presetId,
    clusterEnabled,
    visibleXRange: published.visibleXRange,
    plotWidth: published.plotRect?.width,
    containerWidth: published.containerSize?.width,
    intervalSec,
    minBarWidth,
  });
  if (zoomLock) {
    if (lock.current.compact === null && published.visibleXRange) lock.current.compact = compactBars;
    if (lock.current.compact !== null) compactBars = lock.current.compact;
  }
  const hasRows = !!published.visibleXRange && inp.mergedClusterRows.some((r) => r.p && r.p.length > 0);
  const candleFallback = candleFallbackFor({
    surfaceReady: ready,
    tpoOnly,
    compactBars,
    presetId,
    clusterEnabled,
    hasClusterRows: hasRows,
    bootstrapReady: inp.bootstrapReady,
  });

  // ---- the kit candle series: visible only where nothing else draws the bars (in
  // candle mode the indicator canvas overlay paints them)
  useEffect(() => {
    const cs = holder.current.candleSeries;
    if (!cs) return;
    guard(() => (cs.isVisible = !(clusterEnabled && !tpoOnly) && !candleFallback));
    requestRedraw();
  }, [clusterEnabled, tpoOnly, candleFallback, surface, requestRedraw]);
  useEffect(() => {
    const cs = holder.current.candleSeries;
    if (!cs) return;
    const c = live.current.themeColors;
    guard(() => {
      cs.isVisible = compactBars && !candleFallback && !tpoOnly;
      cs.brushUp = cs.strokeUp = c.candleUpBg || "#22c55e";
      cs.brushDown = cs.strokeDown = c.candleDownBg || "#ef4444";
    });
    requestRedraw();
  }, [compactBars, candleFallback, tpoOnly, surface, requestRedraw]);

  // ---- crosshair
  const crosshairKey = `${showCrosshair}|${crosshairStroke}|${crosshairStrokeThickness}|${crosshairLineType}|${crosshairScaleMarkerColor}|${chartId}`;
  useEffect(() => {
    const s = surface;
    if (!s) return;
    const key = `${crosshairKey}|${s.id}`;
    if (builtCrosshair.current === "") builtCrosshair.current = key;
    if (builtCrosshair.current === key) return;
    builtCrosshair.current = key;
    guard(() => {
      for (const m of s.chartModifiers.asArray().slice()) if (m instanceof CursorModifier) s.chartModifiers.remove(m, true);
      s.chartModifiers.add(makeCursor(live.current.props, live.current.themeColors));
    });
    requestRedraw();
  }, [crosshairKey, surface, requestRedraw]);

  // ---- grid lines
  useEffect(() => {
    const h = holder.current;
    if (!h.surface) return;
    const all = [h.surface, ...[...h.panes.values()].map((p) => p.sciChartSurface)];
    guard(() => {
      for (const sf of all)
        for (const a of [...sf.xAxes.asArray(), ...sf.yAxes.asArray()]) {
          if (a.id === "volumeAxis") continue;
          a.drawMajorGridLines = showGrid;
          a.drawMinorGridLines = showGrid;
        }
    });
    requestRedraw();
  }, [showGrid, surface, requestRedraw]);

  // ---- volume columns: options and data
  const vbKey = `${volumeBars?.enabled}|${volumeBars?.upColor}|${volumeBars?.downColor}|${volumeBars?.opacity}|${volumeBars?.heightPercent}|${volumeBars?.useThemeColors}`;
  useEffect(() => {
    const v = holder.current.volume;
    if (!v) return;
    guard(() => {
      const on = volumeBars?.enabled === true;
      v.upSeries.isVisible = on;
      v.downSeries.isVisible = on;
      if (on) {
        const f = volumeFills(volumeBars, inp.themeColors.candleUpBg, inp.themeColors.candleDownBg);
        v.upSeries.fill = f.up;
        v.downSeries.fill = f.down;
        v.axis.growBy = new NumberRange(0, volumeGrowBy(volumeBars?.heightPercent));
      }
    });
    requestRedraw();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [vbKey, inp.themeColors, surface, requestRedraw]);
  useEffect(() => {
    const v = holder.current.volume;
    if (v) fillVolumes(v, inp.indicatorBars);
  }, [inp.indicatorBars, surface]);

  // ---- candle data feed: the live cases change one point in place
  useLayoutEffect(() => {
    const ds = holder.current.candleData;
    if (!ds || bars.length === 0) return;
    guard(() => {
      const c = ds.count();
      const n = bars.length;
      const last = bars[n - 1];
      if (c === n && c !== 0) ds.update(c - 1, last.o, last.h, last.l, last.c);
      else if (n === c + 1 && c !== 0) {
        const b = bars[c - 1];
        ds.update(c - 1, b.o, b.h, b.l, b.c);
        ds.append(last.x, last.o, last.h, last.l, last.c);
      } else {
        ds.clear();
        ds.appendRange(bars.map((b) => b.x), bars.map((b) => b.o), bars.map((b) => b.h), bars.map((b) => b.l), bars.map((b) => b.c));
      }
    });
  }, [bars, surface]);

  // ---- TPO price fit, once while the TPO mode stays on
  const fitted = useRef(false);
  useEffect(() => {
    if (!tpoOnly) {
      fitted.current = false;
      return;
    }
    const s = holder.current.surface;
    const sessions = inp.tpoSessions ?? [];
    const pr = published.plotRect;
    if (fitted.current || !ready || !s || sessions.length === 0 || bars.length === 0 || props.initialChartVisibleRange || !pr || !(pr.width > 0 && pr.height > 0)) return;
    const r = tpoPriceFit(bars, sessions, pr);
    if (!r) return;
    fitted.current = true;
    guard(() => (s.yAxes.get(0).visibleRange = new NumberRange(r.min, r.max)));
  }, [tpoOnly, ready, inp.tpoSessions, bars, published.plotRect, props.initialChartVisibleRange]);

  // the crosshair position of the view is cleared when the crosshair turns off (by the view)
  return {
    holder,
    surface,
    containerRef,
    attachContainer,
    containerEl,
    requestRedraw,
    compactBars,
    candleFallback,
  };
}

function makeCursor(p: ChartProps, colors: ThemeColors): CursorModifier {
  const show = p.showCrosshair ?? true;
  return new CursorModifier({
    modifierGroup: p.chartId ? `cursor-${p.chartId}` : `cursor-${p.symbol}-${p.interval}`,
    showXLine: show,
    showYLine: show,
    showTooltip: false,
    showAxisLabels: false,
    crosshairStroke: p.crosshairStroke || colors.text || "#e8e8ed",
    crosshairStrokeThickness: p.crosshairStrokeThickness ?? 1,
    crosshairStrokeDashArray: crosshairDash(p.crosshairLineType),
  });
}

/**
 * Keeps both column series equal to the bars' volumes. The live cases change the
 * last point in place or append one, so a live tick repaints no more than it must;
 * any other change rebuilds both.
 */
export function fillVolumes(v: VolumeColumns, bars: readonly IndicatorBar[]): void {
  guard(() => {
    const { up, down } = volumeColumns(bars);
    const n = up.x.length;
    const c = v.up.count();
    // the live cases: every point but the series' last is unchanged
    const xs = v.up.getNativeXValues();
    const uy = v.up.getNativeYValues();
    const dy = v.down.getNativeYValues();
    let same = c > 0 && (n === c || n === c + 1);
    for (let i = 0; same && i < c - 1; i++) same = xs[i] === up.x[i] && uy[i] === up.y[i] && dy[i] === down.y[i];
    if (same) same = xs[c - 1] === up.x[c - 1];
    if (same && c === n) {
      v.up.update(n - 1, up.y[n - 1]);
      v.down.update(n - 1, down.y[n - 1]);
    } else if (same && n === c + 1) {
      v.up.update(c - 1, up.y[c - 1]);
      v.down.update(c - 1, down.y[c - 1]);
      v.up.append(up.x[n - 1], up.y[n - 1]);
      v.down.append(down.x[n - 1], down.y[n - 1]);
    } else {
      v.up.clear();
      v.down.clear();
      if (n) {
        v.up.appendRange(up.x, up.y);
        v.down.appendRange(down.x, down.y);
      }
    }
  });
}

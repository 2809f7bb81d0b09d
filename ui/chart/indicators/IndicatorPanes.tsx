// The indicator panes under the price pane: one 120-pixel block per pane with its
// own kit surface, whose time axis follows the price pane's (and leads it when the
// user pans or zooms a pane), filled from the indicator results after each change.
// The panes paint on one canvas laid over them all, each in its own band.

import { memo, useEffect, useMemo, useRef } from "react";
import {
  BoxAnnotation,
  ChartJSDarkTheme,
  ChartJSLightTheme,
  ChartSurface,
  DateTimeNumericAxis,
  EAutoRange,
  ECoordinateMode,
  EXyDirection,
  FastCandlestickRenderableSeries,
  FastColumnRenderableSeries,
  FastLineRenderableSeries,
  HorizontalLineAnnotation,
  MouseWheelZoomModifier,
  NumberRange,
  NumericAxis,
  OhlcDataSeries,
  PinchZoomModifier,
  SharedCanvas,
  SmartDateLabelProvider,
  XyDataSeries,
  ZoomExtentsModifier,
  ZoomPanModifier,
  type AnnotationBase,
  type AxisBase2D,
  type BaseRenderableSeries,
  type ChartVerticalGroup,
} from "../../chartkit";
import type { IndicatorResults } from "../../indicators";
import { AxisDragModifier } from "../kit/AxisDragModifier";
import { createColumnPalette, createSignPalette, toIndexSet } from "../kit/palettes";
import {
  anomalyBoxFill,
  fixedRange,
  PANE_HEIGHT,
  paneAnomaliesFromResults,
  paneDisplayMode,
  paneFillFromResults,
  paneSettingsKey,
  referenceLines,
  valuesToCandles,
  type PaneFill,
  type PaneMode,
  type SubChartPane,
} from "./paneCatalogue";
import { dataPaneUpdate, type PaneData, type RatioFill } from "./paneData";
import { drawsTwoLines, hexAlpha, paneStyle } from "./paneStyle";

type Rec = Record<string, unknown>;

/** A data series with the glow copies drawn under its line. */
interface Role {
  ds: XyDataSeries;
  glows: XyDataSeries[];
}

export interface PaneHandle {
  sciChartSurface: ChartSurface;
  type: string;
  displayMode?: PaneMode;
  candleSeries?: OhlcDataSeries;
  ratioSeries?: Role;
  buySeries?: Role;
  sellSeries?: Role;
  macdLineSeries?: Role;
  signalLineSeries?: Role;
  anomalyAnnotations: AnnotationBase[];
}

export interface PaneColors {
  background: string;
  grid: string;
  scale: string;
  scaleText: string;
}

export interface IndicatorPanesProps {
  chartId?: string;
  panes: readonly SubChartPane[];
  settings: Rec | undefined;
  results: IndicatorResults | undefined;
  /** The loaded series of the panes that do not draw computation results. */
  data: PaneData;
  /** The price surface, its vertical group and the map the chart repaints and locks with the price pane. */
  surface: ChartSurface | null;
  group: ChartVerticalGroup | null;
  paneMap: Map<string, { sciChartSurface: ChartSurface }>;
  intervalSec: number;
  theme: "light" | "dark";
  colors: PaneColors;
  showGrid: boolean;
  zoomLock: boolean;
  requestRedraw: () => void;
  /** The caption tag of the buy/sell pane when the chart has no real flow data. */
  noFlowData?: string;
}

const guard = (fn: () => void) => {
  try {
    fn();
  } catch {
    // the kit object is gone
  }
};

const sameRange = (a: NumberRange | undefined, min: number, max: number) => !!a && a.min === min && a.max === max;

/** The record fields whose change rebuilds the panes (the values follow in place). */
function rebuildKey(panes: readonly SubChartPane[], settings: Rec | undefined): string {
  const parts: unknown[] = [];
  for (const p of panes) {
    const r = settings?.[paneSettingsKey(p.type)] as Rec | undefined;
    parts.push(p.id, r ? JSON.stringify(r, (k, v) => (k === "alertRules" ? undefined : v)) : "");
  }
  return JSON.stringify(parts);
}

/**
 * The panes; rendered again only when a property changes by identity, not on every render of the
 * chart (which renders again in each frame of a pan, as the visible range it publishes moves).
 */
export const IndicatorPanes = memo(function IndicatorPanes(props: IndicatorPanesProps) {
  const { chartId, panes, settings, results, data, surface, group, paneMap, intervalSec, theme, colors, showGrid, zoomLock, requestRedraw } = props;
  const handles = useRef(new Map<string, PaneHandle>());
  const column = useRef<HTMLDivElement>(null);
  const sharedCanvas = useRef<SharedCanvas | null>(null);
  const live = useRef({ results, data, settings, intervalSec, zoomLock, colors, showGrid, theme });
  live.current = { results, data, settings, intervalSec, zoomLock, colors, showGrid, theme };
  const key = useMemo(() => rebuildKey(panes, settings), [panes, settings]);
  const [paneList, builtKey] = useMemo(() => [panes, key] as const, [key]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- construction: torn down and rebuilt when the pane set or a pane's style changes
  useEffect(() => {
    if (!surface || paneList.length === 0) return;
    let cancelled = false;
    const unsubs: (() => void)[] = [];
    const built = handles.current;
    const priceAxis = surface.xAxes.get(0) as AxisBase2D | undefined;
    // Every pane paints into its band of one canvas, so that the browser records, rasterises and
    // composites one canvas a frame for the panes; it is made anew with the pane set.
    const host = column.current;
    const shared = host ? new SharedCanvas(host, (ctx, dpr) => paintSeparators(ctx, dpr, host, live.current.colors.background)) : undefined;
    sharedCanvas.current = shared ?? null;
    const frame = requestAnimationFrame(async () => {
      for (const pane of paneList) {
        if (cancelled) return;
        const el = document.getElementById(chartId ? `scichart-subchart-${chartId}-${pane.id}` : `scichart-subchart-${pane.id}`);
        if (!el || built.has(pane.id)) continue;
        // A pane is refilled in full on every data change and its annotations follow the view,
        // so its band holds everything but the crosshair.
        const created = await ChartSurface.create(el, { theme: kitTheme(live.current.theme), disableAspect: true, singleLayer: true, band: shared });
        const s = created.sciChartSurface;
        if (cancelled) {
          guard(() => s.delete());
          return;
        }
        const handle = buildPane(s, created.wasmContext, pane, live.current);
        built.set(pane.id, handle);
        paneMap.set(pane.id, handle);
        if (group) guard(() => group.addSurfaceToGroup(s));
        const x = s.xAxes.get(0);
        if (priceAxis && priceAxis.visibleRange) x.visibleRange = new NumberRange(priceAxis.visibleRange.min, priceAxis.visibleRange.max);
        // A pane's pan or zoom leads the price pane; the price pane carries it to the others.
        const sub = (a: { visibleRange: NumberRange }) => {
          const r = a.visibleRange;
          if (cancelled || !priceAxis || !r) return;
          const pr = priceAxis.visibleRange;
          if (live.current.zoomLock && pr) {
            const span = pr.max - pr.min;
            if (Math.abs(r.max - r.min - span) > Math.max(1e-9, 1e-6 * Math.abs(span))) {
              if (!sameRange(x.visibleRange, pr.min, pr.max)) x.visibleRange = new NumberRange(pr.min, pr.max);
              return;
            }
          }
          if (sameRange(pr, r.min, r.max)) return;
          priceAxis.visibleRange = new NumberRange(r.min, r.max);
        };
        x.visibleRangeChanged.subscribe(sub);
        unsubs.push(() => guard(() => x.visibleRangeChanged.unsubscribe(sub)));
        fillPane(handle, pane, live.current);
      }
      if (cancelled) return;
      requestAnimationFrame(() => requestAnimationFrame(() => !cancelled && requestRedraw()));
    });
    // The price pane's time range carries every pane along.
    const follow = (a: { visibleRange: NumberRange }) => {
      const r = a.visibleRange;
      if (cancelled || !r || !Number.isFinite(r.min) || !Number.isFinite(r.max)) return;
      for (const h of built.values()) {
        const x = h.sciChartSurface.xAxes.get(0);
        if (!sameRange(x.visibleRange, r.min, r.max)) guard(() => (x.visibleRange = new NumberRange(r.min, r.max)));
      }
    };
    priceAxis?.visibleRangeChanged.subscribe(follow);
    return () => {
      cancelled = true;
      cancelAnimationFrame(frame);
      guard(() => priceAxis?.visibleRangeChanged.unsubscribe(follow));
      for (const u of unsubs) u();
      for (const [id, h] of built) {
        if (group) guard(() => group.removeSurface(h.sciChartSurface));
        guard(() => h.sciChartSurface.delete());
        paneMap.delete(id);
      }
      built.clear();
      shared?.remove();
      sharedCanvas.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [surface, builtKey]);

  // ---- values: every built pane refilled after each change of the results
  useEffect(() => {
    if (handles.current.size === 0) return;
    for (const pane of panes) {
      const h = handles.current.get(pane.id);
      if (h) fillPane(h, pane, live.current);
    }
    requestRedraw();
  }, [results, data, panes, requestRedraw]);

  // ---- colours, grid and the zoom lock follow in place; a pane keeps the kit theme it was built with until it is rebuilt
  useEffect(() => {
    if (handles.current.size === 0) return;
    for (const h of handles.current.values()) {
      const s = h.sciChartSurface;
      styleAxes(s, colors, showGrid);
    }
    sharedCanvas.current?.repaintAll();
    requestRedraw();
  }, [theme, colors, showGrid, builtKey, requestRedraw]);
  useEffect(() => {
    for (const h of handles.current.values()) {
      for (const m of h.sciChartSurface.chartModifiers.asArray()) {
        if (m instanceof ZoomPanModifier) m.enableZoom = true;
        else if (m instanceof MouseWheelZoomModifier || m instanceof PinchZoomModifier || m instanceof AxisDragModifier || m instanceof ZoomExtentsModifier) m.isEnabled = !zoomLock;
      }
    }
  }, [zoomLock, builtKey]);

  if (panes.length === 0) return null;
  return (
    <div ref={column} className="indicator-panes" style={{ position: "relative", display: "flex", flexDirection: "column", flexShrink: 0 }}>
      {panes.map((p) => (
        <div key={p.id} className="indicator-pane" data-pane-type={p.type} style={{ position: "relative", display: "flex", flexDirection: "column", flexShrink: 0, height: PANE_HEIGHT, minHeight: PANE_HEIGHT, borderTop: "1px solid var(--border)" }}>
          <div id={chartId ? `scichart-subchart-${chartId}-${p.id}` : `scichart-subchart-${p.id}`} style={{ flex: 1, minHeight: PANE_HEIGHT, width: "100%" }} />
          <div style={{ position: "absolute", top: 4, left: 8, fontSize: 12, fontWeight: 500, color: "var(--text-muted)", pointerEvents: "none", zIndex: 5 }}>
            {p.label}
            {p.type === "activebuysell" && props.noFlowData && <span style={{ marginLeft: 8, fontSize: 11, fontWeight: 500, color: "#fca5a5" }}>{props.noFlowData}</span>}
          </div>
        </div>
      ))}
    </div>
  );
});

/**
 * What the panes' shared canvas shows between the panes' bands, where it covers the host: the
 * chart's background with each pane's top border over it, on the device rows the border spans.
 */
function paintSeparators(ctx: CanvasRenderingContext2D, dpr: number, host: HTMLElement, background: string): void {
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  const top = host.getBoundingClientRect().top + host.clientTop;
  for (const el of host.children) {
    if (!(el instanceof HTMLElement) || !el.classList.contains("indicator-pane")) continue;
    const st = getComputedStyle(el);
    const w = parseFloat(st.borderTopWidth) || 0;
    if (w <= 0) continue;
    const y = el.getBoundingClientRect().top - top;
    const y0 = Math.round(y * dpr);
    ctx.fillStyle = st.borderTopColor;
    // a border drawn by the page keeps whole device pixels of its width (at least one)
    ctx.fillRect(0, y0, ctx.canvas.width, Math.max(1, Math.floor(w * dpr + 1e-6)));
  }
}

const kitTheme = (t: "light" | "dark") => (t === "light" ? new ChartJSLightTheme() : new ChartJSDarkTheme());

function styleAxes(s: ChartSurface, c: PaneColors, grid: boolean): void {
  guard(() => (s.background = c.background));
  for (const a of [...s.xAxes.asArray(), ...s.yAxes.asArray()]) {
    guard(() => {
      a.drawMajorGridLines = grid;
      a.drawMinorGridLines = grid;
      a.majorGridLineStyle = { color: c.grid, strokeThickness: 1 };
      a.minorGridLineStyle = { color: c.grid, strokeThickness: 1 };
      a.axisBandsFill = "#00000000";
      a.backgroundColor = c.scale;
      a.labelStyle = { ...a.labelStyle, color: c.scaleText };
    });
  }
}

interface BuildInputs {
  settings: Rec | undefined;
  results: IndicatorResults | undefined;
  data: PaneData;
  intervalSec: number;
  zoomLock: boolean;
  colors: PaneColors;
  showGrid: boolean;
}

function buildPane(s: ChartSurface, ctx: ChartSurface["wasmContext"], pane: SubChartPane, inp: BuildInputs): PaneHandle {
  const record = inp.settings?.[paneSettingsKey(pane.type)] as Rec | undefined;
  const mode = paneDisplayMode(pane.type, record);
  const st = paneStyle(pane.type, record);
  const gridStyle = { color: inp.colors.grid, strokeThickness: 1 };
  const axisLook = {
    axisTitle: "",
    drawMajorGridLines: inp.showGrid,
    drawMinorGridLines: inp.showGrid,
    majorGridLineStyle: gridStyle,
    minorGridLineStyle: gridStyle,
    axisBandsFill: "#00000000",
  };
  s.xAxes.add(new DateTimeNumericAxis(ctx, { ...axisLook, autoRange: EAutoRange.Never, growBy: new NumberRange(0, 0), drawLabels: false, labelProvider: new SmartDateLabelProvider({ dateOffset: -new Date().getTimezoneOffset() * 60 }) }));
  const fixed = fixedRange(pane.type);
  const y = new NumericAxis(ctx, {
    ...axisLook,
    growBy: new NumberRange(0.05, 0.05),
    autoRange: fixed ? EAutoRange.Never : EAutoRange.Always,
    ...(pane.type === "funding" ? { labelPrecision: 4, labelPostfix: "%" } : {}),
  });
  if (fixed) y.visibleRange = new NumberRange(fixed[0], fixed[1]);
  s.yAxes.add(y);
  styleAxes(s, inp.colors, inp.showGrid);
  if (!inp.zoomLock) {
    s.chartModifiers.add(
      new ZoomExtentsModifier({ xyDirection: EXyDirection.XDirection }),
      new AxisDragModifier(),
      new MouseWheelZoomModifier({ xyDirection: EXyDirection.XDirection }),
      new PinchZoomModifier({ xyDirection: EXyDirection.XDirection }),
    );
  }
  s.chartModifiers.add(new ZoomPanModifier({ enableZoom: true, xyDirection: EXyDirection.XDirection }));

  const h: PaneHandle = { sciChartSurface: s, type: pane.type, displayMode: mode, anomalyAnnotations: [] };
  const add = (...rs: BaseRenderableSeries[]) => s.renderableSeries.add(...rs);
  const xy = (nan = false) => new XyDataSeries(ctx, { containsNaN: nan, isSorted: true });
  const anomalies = toIndexSet(anomalyIndicesOf(pane.type, inp.results));
  const columns = (color: string, anomalyColor?: string): FastColumnRenderableSeries => {
    const ds = xy();
    return new FastColumnRenderableSeries(ctx, {
      dataSeries: ds,
      fill: color,
      strokeThickness: 0,
      dataPointWidth: st.barWidth,
      paletteProvider: st.gradient
        ? createColumnPalette({ color, minAlpha: st.minAlpha, maxAlpha: 230, anomalyIndices: pane.type === "rsi" || pane.type === "obimbalance" ? undefined : anomalies, anomalyColor })
        : undefined,
    });
  };
  /** A line with its glow under it (sign palettes as asked). */
  const line = (stroke: string, width: number, sign: boolean, glowWidth = st.glowWidth, nan = false, visible = true): Role => {
    const ds = xy(nan);
    const glows: XyDataSeries[] = [];
    if (st.glow) {
      const g = xy(nan);
      glows.push(g);
      add(new FastLineRenderableSeries(ctx, {
        dataSeries: g, stroke: hexAlpha(stroke, st.glowAlpha), strokeThickness: glowWidth, isVisible: visible,
        paletteProvider: sign ? createSignPalette({ posColor: hexAlpha(st.pos, "25"), negColor: hexAlpha(st.neg, "25") }) : undefined,
      }));
    }
    add(new FastLineRenderableSeries(ctx, { dataSeries: ds, stroke, strokeThickness: width, isVisible: visible, paletteProvider: sign ? createSignPalette({ posColor: st.pos, negColor: st.neg }) : undefined }));
    return { ds, glows };
  };
  const colRole = (rs: FastColumnRenderableSeries): Role => {
    add(rs);
    return { ds: rs.dataSeries as XyDataSeries, glows: [] };
  };

  if (pane.type === "longshortratio") {
    const r = record ?? {};
    const w = typeof r.lineWidth === "number" ? r.lineWidth : 1.5;
    h.ratioSeries = line(typeof r.globalColor === "string" ? r.globalColor : "#3b82f6", w, false, w + 3, false, r.showGlobal !== false);
    h.buySeries = line(typeof r.topPositionColor === "string" ? r.topPositionColor : "#f59e0b", w, false, w + 3, false, r.showTopPosition !== false);
    h.sellSeries = line(typeof r.topAccountColor === "string" ? r.topAccountColor : "#a855f7", w, false, w + 3, false, r.showTopAccount !== false);
  } else if (mode === "candles") {
    const ds = new OhlcDataSeries(ctx, { containsNaN: false, isSorted: true });
    const one = st.pos === st.neg;
    add(new FastCandlestickRenderableSeries(ctx, {
      dataSeries: ds, brushUp: hexAlpha(st.pos, "90"), brushDown: hexAlpha(st.neg, one ? st.candleDownAlpha : "90"), strokeUp: st.pos, strokeDown: st.neg, dataPointWidth: st.barWidth,
    }));
    h.candleSeries = ds;
  } else if (mode === "columns") {
    if (pane.type === "oi") h.buySeries = colRole(columns(st.pos));
    else if (st.single) h.ratioSeries = colRole(columns(st.pos));
    else {
      h.buySeries = colRole(columns(st.pos, st.anomalyPos));
      h.sellSeries = colRole(columns(st.neg, st.anomalyNeg));
    }
  } else if (drawsTwoLines(pane.type)) {
    const sign = pane.type === "macd" && st.gradient;
    h.buySeries = line(st.pos, st.lineWidth, sign, 4);
    h.sellSeries = line(st.neg, st.lineWidth, sign, 4);
    if (pane.type === "macd") h.buySeries.glows.length = h.sellSeries.glows.length = 0;
  } else {
    h.ratioSeries = line(st.stroke, st.lineWidth, st.signLine);
  }
  if (pane.type === "macd") {
    const r = record ?? {};
    const mc = typeof r.macdColor === "string" ? r.macdColor : "#3b82f6";
    const sc = typeof r.signalColor === "string" ? r.signalColor : "#f59e0b";
    const glow = st.glow;
    const mg = xy(true);
    const sg = xy(true);
    if (glow) add(new FastLineRenderableSeries(ctx, { dataSeries: mg, stroke: hexAlpha(mc, "25"), strokeThickness: 4 }), new FastLineRenderableSeries(ctx, { dataSeries: sg, stroke: hexAlpha(sc, "25"), strokeThickness: 4 }));
    const m = xy(true);
    const sgl = xy(true);
    add(new FastLineRenderableSeries(ctx, { dataSeries: m, stroke: mc, strokeThickness: 1.2 }), new FastLineRenderableSeries(ctx, { dataSeries: sgl, stroke: sc, strokeThickness: 1.2 }));
    h.macdLineSeries = { ds: m, glows: glow ? [mg] : [] };
    h.signalLineSeries = { ds: sgl, glows: glow ? [sg] : [] };
  }
  for (const ref of referenceLines(pane.type)) {
    s.annotations.add(new HorizontalLineAnnotation({ y1: ref.y, stroke: ref.color, strokeThickness: 1, strokeDashArray: ref.dash, isEditable: false, showLabel: false }));
  }
  return h;
}

function anomalyIndicesOf(type: string, results: IndicatorResults | undefined): number[] | undefined {
  const key: Record<string, string> = {
    cvd: "cvd", deltaVolume: "deltaVolume", macd: "macd", activebuysell: "activeBuySellSubchart", tradecounter: "tradeCounterSubchart",
    volumeratio: "volumeRatio", tradecountratio: "tradeCountRatio", marketorderavg: "marketOrderAvgSize", anchoredcvd: "anchoredCvd",
  };
  const r = key[type] ? (results?.[key[type]] as { anomalyIndices?: number[] } | undefined) : undefined;
  return r?.anomalyIndices;
}

const refill = (role: Role | undefined, x: readonly number[], y: readonly number[]) => {
  if (!role) return;
  for (const ds of [role.ds, ...role.glows]) {
    ds.clear();
    if (x.length > 0) ds.appendRange(x, y);
  }
};

const DATA_PANES = new Set([
  "oi", "liquidations", "funding", "netlongs", "netshorts", "netls", "participationratio", "transferofcontracts", "anchoredoi",
  "obimbalance", "longshortratio", "whaleretaildelta", "enhancedliquidations",
]);

/** Puts one update's values and anomaly boxes into a built pane. */
export function fillPane(h: PaneHandle, pane: SubChartPane, inp: { results: IndicatorResults | undefined; data: PaneData; settings: Rec | undefined; intervalSec: number }): void {
  let anomalies;
  if (DATA_PANES.has(pane.type)) {
    const u = dataPaneUpdate(pane.type, inp.settings?.[paneSettingsKey(pane.type)] as Rec | undefined, inp.data, pane.depth);
    if (u.fill?.kind === "three") applyRatios(h, u.fill);
    else if (u.fill) applyFill(h, pane.type, u.fill);
    anomalies = u.anomalies;
  } else {
    const fill = paneFillFromResults(pane.type, inp.results);
    if (fill) applyFill(h, pane.type, fill);
    anomalies = paneAnomaliesFromResults(pane.type, inp.results);
  }
  for (const a of h.anomalyAnnotations) guard(() => h.sciChartSurface.annotations.remove(a));
  h.anomalyAnnotations = [];
  const half = 0.45 * (inp.intervalSec || 60);
  for (const a of anomalies) {
    const box = new BoxAnnotation({
      x1: a.x - half, x2: a.x + half, y1: 0, y2: 1, yCoordinateMode: ECoordinateMode.Relative, fill: anomalyBoxFill(a.value), strokeThickness: 0, isEditable: false,
    });
    h.sciChartSurface.annotations.add(box);
    h.anomalyAnnotations.push(box);
  }
}

function applyRatios(h: PaneHandle, f: RatioFill): void {
  refill(h.ratioSeries, f.global.x, f.global.y);
  refill(h.buySeries, f.top.x, f.top.y);
  refill(h.sellSeries, f.account.x, f.account.y);
}

function applyFill(h: PaneHandle, type: string, f: PaneFill): void {
  if (f.kind === "one") {
    if (h.candleSeries) {
      h.candleSeries.clear();
      if (f.x.length > 0) {
        const c = valuesToCandles(f.x, f.values);
        h.candleSeries.appendRange(c.x, c.open, c.high, c.low, c.close);
      }
    } else if (h.ratioSeries) refill(h.ratioSeries, f.x, f.values);
    else if (h.buySeries && h.sellSeries) {
      refill(h.buySeries, f.x, f.values.map((v) => (type === "funding" ? (v >= 0 ? v : 0) : v > 0 ? v : 0)));
      refill(h.sellSeries, f.x, f.values.map((v) => (v < 0 ? v : 0)));
    } else refill(h.buySeries, f.x, f.values);
    return;
  }
  if (h.candleSeries) {
    h.candleSeries.clear();
    if (f.x.length > 0) {
      const c = valuesToCandles(f.x, f.up.map((u, i) => u + (f.down[i] ?? 0)));
      h.candleSeries.appendRange(c.x, c.open, c.high, c.low, c.close);
    }
  } else if (h.buySeries && h.sellSeries) {
    refill(h.buySeries, f.x, f.up);
    refill(h.sellSeries, f.x, f.down);
  }
  if (f.macd) refill(h.macdLineSeries, f.x, f.macd);
  if (f.signal) refill(h.signalLineSeries, f.x, f.signal);
}

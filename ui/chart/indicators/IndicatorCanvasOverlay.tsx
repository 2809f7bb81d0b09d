// Canvases over the price pane's plot area for what the kit series do not draw: the
// glowing level lines (neon, gradient, chrome); the chart's candles in candle mode, in
// the tab's candle style (rounded bodies with a soft glow), with the book depth bands
// beneath them and the diamond markers of the perpetual-versus-spot signal above; the
// cloud objects and the Absorption Alpha lines and signals. Repainted once per frame
// when the visible range or an input changes, right after the surface's own paint.

import { useEffect, useRef, useState, type RefObject } from "react";
import type { ChartSurface, NumberRange } from "../../chartkit";
import type { ChartBar } from "../chart/types";
import type { ThemeColors } from "../chart/priceLines";
import type { CandleStyle } from "../presets/chartPresets";
import { absorptionPainted, layoutCloudObjects, paintCloudObjects, paintSignals, type AbsorptionOverlay, type CloudsOverlay } from "./overlayObjects";
import { darkenRgb, intervalLength, lightenRgb, overlayAlpha, parseColor, pixelScale, type DiamondSignal, type ObDepthBands, type OverlayLineSet } from "./overlayModel";
import { bodyRadius, candleGeometry, candleLook, diagnosticLine, logsPaint, type CandleGeometry, type CandleLook } from "./candleModel";

const LABEL_FONT = '"Exo 2", "Segoe UI", system-ui, sans-serif';

export interface DiamondMarkers {
  signals: DiamondSignal[];
  longColor: string;
  shortColor: string;
  markerSize: number;
  markerOpacity: number;
}

export interface IndicatorCanvasOverlayProps {
  surface: ChartSurface;
  /** the chart's host element */
  containerRef: RefObject<HTMLElement | null>;
  /** the bars to paint as candles, ascending; empty outside candle mode */
  ohlcData: readonly ChartBar[];
  interval: string;
  candleStyle?: Partial<CandleStyle>;
  themeColors: ThemeColors;
  lineSets: readonly (OverlayLineSet | undefined)[];
  obDepth?: ObDepthBands;
  diamonds?: DiamondMarkers;
  clouds?: CloudsOverlay;
  absorption?: AbsorptionOverlay;
  fontFamily?: string;
}

type Ctx = CanvasRenderingContext2D;

/** Sizes the backing store for the plot and clears it; drawing then goes in CSS pixels. */
function prepareCanvas(canvas: HTMLCanvasElement, width: number, height: number): Ctx | null {
  const s = pixelScale(window.devicePixelRatio || 1);
  const w = Math.max(1, Math.round(width * s));
  const h = Math.max(1, Math.round(height * s));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, w, h);
  ctx.scale(s, s);
  return ctx;
}

const rgba = (c: [number, number, number], a: number) => `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${a})`;

function stroke(ctx: Ctx, x1: number, x2: number, y: number, color: string, width: number): void {
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(x1, y);
  ctx.lineTo(x2, y);
  ctx.stroke();
}

/** One horizontal segment in a line visual; other visuals draw nothing. */
export function drawLineVisual(ctx: Ctx, visual: string, x1: number, x2: number, y: number, color: string, w: number, o: number): void {
  const [r, g, b] = parseColor(color);
  const base: [number, number, number] = [r, g, b];
  ctx.save();
  if (visual === "neon") {
    ctx.globalAlpha = o;
    [[14, 0.04], [10, 0.07], [6, 0.12], [3, 0.22], [1, 0.45]].forEach(([d, a]) => stroke(ctx, x1, x2, y, rgba(base, a), w + d));
    stroke(ctx, x1, x2, y, rgba(base, 0.9), w);
    stroke(ctx, x1, x2, y, rgba(lightenRgb(r, g, b, 0.7), 0.8), Math.max(0.5, w * 0.5));
  } else if (visual === "gradient") {
    ctx.globalAlpha = 1;
    const band = Math.max(8, w + 12);
    const grad = ctx.createLinearGradient(0, y - band / 2, 0, y + band / 2);
    [[0, 0], [0.25, o * 0.15], [0.45, o * 0.5], [0.5, o * 0.85], [0.55, o * 0.5], [0.75, o * 0.15], [1, 0]].forEach(([at, a]) => grad.addColorStop(at, rgba(base, a)));
    ctx.fillStyle = grad;
    ctx.fillRect(x1, y - band / 2, x2 - x1, band);
    stroke(ctx, x1, x2, y, rgba(lightenRgb(r, g, b, 0.5), o * 0.9), Math.max(0.8, w * 0.8));
  } else if (visual === "chrome") {
    ctx.globalAlpha = o;
    stroke(ctx, x1, x2, y, rgba(darkenRgb(r, g, b, 0.45), 0.55), w + 4);
    stroke(ctx, x1, x2, y, rgba(base, 0.85), w + 1.5);
    stroke(ctx, x1, x2, y, rgba(lightenRgb(r, g, b, 0.3), 0.95), w);
    stroke(ctx, x1, x2, y - 1, "rgba(255, 255, 255, 0.4)", Math.max(0.5, w * 0.5));
    stroke(ctx, x1, x2, y + 1.5, "rgba(0, 0, 0, 0.2)", Math.max(0.5, w * 0.4));
  }
  ctx.restore();
}

type Calc = { getCoordinate(v: number): number };
interface Frame {
  width: number;
  height: number;
  lo: number;
  hi: number;
  xc: Calc;
  yc: Calc;
}

/** Book depth bands beneath the candles: the configurations from the last to the first, so the first ends on top. */
function paintDepthBands(ctx: Ctx, depth: ObDepthBands, list: readonly ChartBar[], f: Frame, g: CandleGeometry): void {
  const at = new Map(depth.timestamps.map((t, i) => [t, i]));
  const k = Math.min(1, Math.max(0, depth.opacityCap / 100));
  const box = (X: number, p1: number, p2: number, color: string, ratio: number) => {
    const a = (ratio / 100) * k;
    if (a <= 0.01) return;
    const y1 = Math.round(f.yc.getCoordinate(p1));
    const y2 = Math.round(f.yc.getCoordinate(p2));
    ctx.fillStyle = overlayAlpha(color, a);
    ctx.fillRect(X - g.half, Math.min(y1, y2), g.width, Math.max(1, Math.abs(y2 - y1)));
  };
  for (let ci = depth.bandConfigs.length - 1; ci >= 0; ci--) {
    const cfg = depth.bandConfigs[ci];
    for (const b of list) {
      if (!Number.isFinite(b.x) || b.x < f.lo || b.x > f.hi) continue;
      const i = at.get(b.x);
      const rec = i === undefined ? undefined : depth.bands[i]?.[ci];
      if (!rec) continue;
      const X = Math.round(f.xc.getCoordinate(b.x));
      if (cfg.bidEnabled && rec.bidRatio >= depth.ratioMinBids) box(X, b.c * (1 - cfg.fromPct / 100), b.c * (1 - cfg.toPct / 100), cfg.bidColor, rec.bidRatio);
      if (cfg.askEnabled && rec.askRatio >= depth.ratioMinAsks) box(X, b.c * (1 + cfg.fromPct / 100), b.c * (1 + cfg.toPct / 100), cfg.askColor, rec.askRatio);
    }
  }
}

/** Diamond markers of the book signal, below the low of a long bar and above the high of a short one. */
function paintDiamonds(ctx: Ctx, marks: DiamondMarkers, list: readonly ChartBar[], f: Frame): void {
  const byTime = new Map(list.map((b) => [b.x, b]));
  const q = Math.min(1, Math.max(0, marks.markerOpacity / 100));
  const m = marks.markerSize / 2;
  for (const s of marks.signals) {
    const b = byTime.get(s.candleTime);
    if (!b || s.candleTime < f.lo || s.candleTime > f.hi) continue;
    const X = Math.round(f.xc.getCoordinate(b.x));
    const Y = s.type === "long" ? Math.round(f.yc.getCoordinate(b.l)) + m + 4 : Math.round(f.yc.getCoordinate(b.h)) - (m + 4);
    const d = s.isDouble ? m * 1.35 : m;
    const color = s.type === "long" ? marks.longColor : marks.shortColor;
    const diamond = (r: number) => {
      ctx.beginPath();
      ctx.moveTo(X, Y - r);
      ctx.lineTo(X + r, Y);
      ctx.lineTo(X, Y + r);
      ctx.lineTo(X - r, Y);
      ctx.closePath();
    };
    diamond(d);
    ctx.fillStyle = overlayAlpha(color, q);
    ctx.fill();
    if (s.isDouble) {
      diamond(d + 3);
      ctx.strokeStyle = overlayAlpha(color, q * 0.8);
      ctx.lineWidth = 1.5;
      ctx.stroke();
    }
  }
}

/** The bars in view as candles: each wick, then its rounded body with the glow, filled and outlined. */
function paintCandles(ctx: Ctx, list: readonly ChartBar[], f: Frame, g: CandleGeometry, look: CandleLook): number {
  const c = g.width;
  const rounded = typeof ctx.roundRect === "function";
  const outline = look.borderWidth > 0.001;
  let drawn = 0;
  ctx.lineCap = "butt";
  for (const b of list) {
    if (!Number.isFinite(b.x) || b.x < f.lo || b.x > f.hi) continue;
    const x = f.xc.getCoordinate(b.x);
    if (x < -c || x > f.width + c) continue;
    const side = b.c >= b.o ? look.up : look.down;
    const X = Math.round(x) + 0.5;
    const yh = Math.round(f.yc.getCoordinate(b.h)) + 0.5;
    const yl = Math.round(f.yc.getCoordinate(b.l)) + 0.5;
    const yo = f.yc.getCoordinate(b.o);
    const yc = f.yc.getCoordinate(b.c);
    const top = Math.min(yo, yc);
    const height = Math.max(1, Math.abs(yc - yo));
    ctx.shadowColor = "transparent";
    ctx.shadowBlur = 0;
    ctx.strokeStyle = side.wick;
    ctx.lineWidth = g.wick;
    ctx.beginPath();
    ctx.moveTo(X, yh);
    ctx.lineTo(X, top);
    ctx.moveTo(X, top + height);
    ctx.lineTo(X, yl);
    ctx.stroke();
    if (look.blur > 0) {
      ctx.shadowColor = side.glow;
      ctx.shadowBlur = look.blur;
      ctx.shadowOffsetX = 0;
      ctx.shadowOffsetY = 0;
    }
    const left = Math.round(x - g.half);
    ctx.beginPath();
    if (rounded) ctx.roundRect(left, top, c, height, bodyRadius(look.radius, c, height));
    else ctx.rect(left, top, c, height);
    ctx.fillStyle = side.fill;
    ctx.fill();
    if (outline) {
      ctx.strokeStyle = side.border;
      ctx.lineWidth = look.borderWidth;
      ctx.stroke();
    }
    drawn++;
  }
  ctx.shadowColor = "transparent";
  ctx.shadowBlur = 0;
  return drawn;
}

type Rect = { left: number; top: number; width: number; height: number };

export function IndicatorCanvasOverlay(props: IndicatorCanvasOverlayProps) {
  const { surface, containerRef, ohlcData, interval, candleStyle, themeColors, lineSets, obDepth, diamonds, clouds, absorption, fontFamily } = props;
  const lineCanvas = useRef<HTMLCanvasElement | null>(null);
  const candleCanvas = useRef<HTMLCanvasElement | null>(null);
  const cloudCanvas = useRef<HTMLCanvasElement | null>(null);
  const absorptionCanvas = useRef<HTMLCanvasElement | null>(null);
  const [rect, setRect] = useState<Rect | null>(null);
  const [ready, setReady] = useState<ChartSurface | null>(null);
  const paints = useRef(0);
  const inputs = useRef(props);
  inputs.current = props;
  const hasLines = lineSets.some((s) => s && s.visual !== "flat" && s.lines.length > 0);
  const hasCandles = ohlcData.length > 0;
  const hasClouds = !!clouds && clouds.points.length > 0;
  const hasAbsorption = absorptionPainted(absorption);
  const isReady = ready === surface;

  // ready at once when the plot has a size, else 50 ms later
  useEffect(() => {
    const r = surface.seriesViewRect;
    if (r.width > 0 && r.height > 0) {
      setReady(surface);
      return;
    }
    const timer = setTimeout(() => setReady(surface), 50);
    return () => clearTimeout(timer);
  }, [surface]);

  useEffect(() => {
    if (!isReady || !(hasLines || hasCandles || hasClouds || hasAbsorption)) return;
    let frame = 0;
    let range: NumberRange | undefined;
    let painted = "";
    const paint = () => {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      const cur = inputs.current;
      const xAxis = surface.xAxes.get(0);
      const yAxis = surface.yAxes.get(0);
      if (!xAxis || !yAxis) return;
      const r = surface.seriesViewRect;
      const sized = r.width > 0 && r.height > 0;
      const host = cur.containerRef.current;
      const plot = sized
        ? { left: Math.round(r.left), top: Math.round(r.top), width: Math.max(1, Math.round(r.width)), height: Math.max(1, Math.round(r.height)) }
        : { left: 0, top: 0, width: 1, height: 1 };
      const box = sized || !host ? plot : { left: 0, top: 0, width: Math.max(1, host.clientWidth), height: Math.max(1, host.clientHeight) };
      painted = `${r.left},${r.top},${r.width},${r.height}`;
      setRect((was) => (was && was.left === box.left && was.top === box.top && was.width === box.width && was.height === box.height ? was : box));
      const xc = xAxis.getCurrentCoordinateCalculator();
      const yc = yAxis.getCurrentCoordinateCalculator();
      const L = intervalLength(cur.interval);
      const vr = range ?? xAxis.visibleRange;
      range = undefined;
      const min = vr?.min ?? 0;
      const max = vr?.max ?? 0;
      const f: Frame = { width: plot.width, height: plot.height, lo: min - L, hi: max + L, xc, yc };
      const lc = lineCanvas.current && prepareCanvas(lineCanvas.current, plot.width, plot.height);
      if (lc) {
        for (const set of cur.lineSets) {
          if (!set || set.visual === "flat") continue;
          for (const l of set.lines) {
            if (l.endX < f.lo || l.startX > f.hi) continue;
            const x1 = Math.max(-2, xc.getCoordinate(l.startX));
            const x2 = Math.min(plot.width + 2, xc.getCoordinate(l.endX));
            const y = yc.getCoordinate(l.price);
            if (y < -40 || y > plot.height + 40) continue;
            drawLineVisual(lc, set.visual, x1, x2, y, l.color, l.width, l.opacity);
          }
        }
      }
      const list = cur.ohlcData;
      const bc = candleCanvas.current && prepareCanvas(candleCanvas.current, plot.width, plot.height);
      if (bc && list.length > 0) {
        const g = candleGeometry(plot.width, max - min, L);
        if (cur.obDepth && cur.obDepth.timestamps.length > 0) paintDepthBands(bc, cur.obDepth, list, f, g);
        const drawn = paintCandles(bc, list, f, g, candleLook(cur.candleStyle, cur.themeColors));
        if (cur.diamonds && cur.diamonds.signals.length > 0) paintDiamonds(bc, cur.diamonds, list, f);
        candleCanvas.current!.dataset.candles = String(drawn);
        const count = ++paints.current;
        if (logsPaint(count)) console.log(diagnosticLine({ interval: cur.interval, count, width: plot.width, height: plot.height, min, max, geometry: g, candles: list.length }));
      }
      const toPx = (x: number, y: number): [number, number] => [xc.getCoordinate(x), yc.getCoordinate(y)];
      const cc = cloudCanvas.current && prepareCanvas(cloudCanvas.current, plot.width, plot.height);
      if (cc && cur.clouds) {
        const objects = layoutCloudObjects(cur.clouds, toPx, plot);
        paintCloudObjects(cc, objects, cur.fontFamily ?? LABEL_FONT);
        cloudCanvas.current!.dataset.objects = String(objects.length);
      }
      const abs = cur.absorption;
      const ac = absorptionCanvas.current && prepareCanvas(absorptionCanvas.current, plot.width, plot.height);
      if (ac && abs && absorptionPainted(abs)) {
        const r = abs.settings;
        if (r.showAbsorptionLines !== false) {
          const visual = typeof r.absorptionLineStyle === "string" ? r.absorptionLineStyle : "neon";
          const o = Math.min(1, Math.max(0.01, (typeof r.absorptionLineOpacity === "number" ? r.absorptionLineOpacity : 180) / 255));
          const w = Math.max(0.5, typeof r.absorptionLineWidth === "number" ? r.absorptionLineWidth : 1);
          const pick = (a: unknown, b: unknown, d: string) => (typeof a === "string" && a ? a : typeof b === "string" && b ? b : d);
          for (const l of abs.lines) {
            if (l.endX < f.lo || l.startX > f.hi) continue;
            const y = yc.getCoordinate(l.price);
            if (y < -40 || y > plot.height + 40) continue;
            const x1 = Math.max(-2, xc.getCoordinate(l.startX));
            const x2 = Math.min(plot.width + 2, xc.getCoordinate(l.endX));
            const color = l.isLong ? pick(r.absorptionLineLongColor, r.longColor, "#22c55e") : pick(r.absorptionLineShortColor, r.shortColor, "#ef4444");
            if (visual === "neon" || visual === "gradient" || visual === "chrome") drawLineVisual(ac, visual, x1, x2, y, color, w, o);
            else {
              ac.save();
              ac.globalAlpha = o;
              stroke(ac, x1, x2, y, color, w);
              ac.restore();
            }
          }
        }
        paintSignals(ac, abs, toPx, plot);
      }
    };
    const schedule = (r?: NumberRange) => {
      if (r && Number.isFinite(r.min) && Number.isFinite(r.max)) range = r;
      if (!frame) frame = requestAnimationFrame(paint);
    };
    const onX = (a: { visibleRange: NumberRange }) => schedule(a.visibleRange);
    const onY = () => schedule();
    // A pass waiting for its frame is made as soon as the surface has painted, so that
    // what the overlay shows matches the axes of the same frame (a range the surface
    // changes while it paints, its automatic price range, is not left for the next
    // frame). A pass made before the surface had its layout, or after a resize, is
    // repainted once the plot rectangle it used is out of date.
    const onRendered = () => {
      const r = surface.seriesViewRect;
      if (frame || `${r.left},${r.top},${r.width},${r.height}` !== painted) paint();
    };
    const xAxis = surface.xAxes.get(0);
    const yAxis = surface.yAxes.get(0);
    xAxis?.visibleRangeChanged.subscribe(onX);
    yAxis?.visibleRangeChanged.subscribe(onY);
    surface.rendered.subscribe(onRendered);
    paint();
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      frame = 0;
      xAxis?.visibleRangeChanged.unsubscribe(onX);
      yAxis?.visibleRangeChanged.unsubscribe(onY);
      surface.rendered.unsubscribe(onRendered);
    };
  }, [surface, isReady, ohlcData, interval, candleStyle, themeColors, lineSets, obDepth, diamonds, clouds, absorption, fontFamily, hasLines, hasCandles, hasClouds, hasAbsorption]);

  if (!isReady || !containerRef.current) return null;
  const place = (z: number) =>
    ({ position: "absolute", left: rect?.left ?? 0, top: rect?.top ?? 0, width: rect?.width ?? "100%", height: rect?.height ?? "100%", zIndex: z, pointerEvents: "none" }) as const;
  // The wrapper covers the host element and takes no stacking level of its own, so the
  // canvases' levels stand among those of the footprint canvas and the order-book
  // overlay (10) in the chart's stacking order.
  return (
    <div className="indicator-canvas-overlay" style={{ position: "absolute", inset: 0, pointerEvents: "none", overflow: "hidden" }}>
      {hasLines && <canvas ref={lineCanvas} data-overlay="level-lines" style={place(8)} />}
      {hasCandles && <canvas ref={candleCanvas} data-overlay="candles" style={place(9)} />}
      {hasClouds && <canvas ref={cloudCanvas} data-overlay="clouds" style={place(11)} />}
      {hasAbsorption && <canvas ref={absorptionCanvas} data-overlay="absorption" style={place(12)} />}
    </div>
  );
}

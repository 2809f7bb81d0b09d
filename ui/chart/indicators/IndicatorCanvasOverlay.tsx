// Canvases over the price pane's plot area for what the kit series do not draw: the
// glowing level lines (neon, gradient, chrome) and, on the bar canvas, the book depth
// bands and the diamond markers of the perpetual-versus-spot signal. Repainted once
// per frame when the visible range or an input changes.

import { useEffect, useRef, useState } from "react";
import type { ChartSurface, NumberRange } from "../../chartkit";
import type { ChartBar } from "../chart/types";
import { absorptionPainted, layoutCloudObjects, paintCloudObjects, paintSignals, type AbsorptionOverlay, type CloudsOverlay } from "./overlayObjects";
import { darkenRgb, intervalLength, lightenRgb, overlayAlpha, parseColor, pixelScale, type DiamondSignal, type ObDepthBands, type OverlayLineSet } from "./overlayModel";

export interface DiamondMarkers {
  signals: DiamondSignal[];
  longColor: string;
  shortColor: string;
  markerSize: number;
  markerOpacity: number;
}

export interface IndicatorCanvasOverlayProps {
  surface: ChartSurface;
  bars: readonly ChartBar[];
  interval: string;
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

export function IndicatorCanvasOverlay(props: IndicatorCanvasOverlayProps) {
  const { surface, bars, interval, lineSets, obDepth, diamonds, clouds, absorption, fontFamily } = props;
  const lineCanvas = useRef<HTMLCanvasElement | null>(null);
  const barCanvas = useRef<HTMLCanvasElement | null>(null);
  const cloudCanvas = useRef<HTMLCanvasElement | null>(null);
  const absorptionCanvas = useRef<HTMLCanvasElement | null>(null);
  const [rect, setRect] = useState<{ left: number; top: number; width: number; height: number } | null>(null);
  const inputs = useRef(props);
  inputs.current = props;
  const hasLines = lineSets.some((s) => s && s.visual !== "flat" && s.lines.length > 0);
  const hasBars = bars.length > 0 && (!!obDepth?.timestamps.length || !!diamonds?.signals.length);
  const hasClouds = !!clouds && clouds.points.length > 0;
  const hasAbsorption = absorptionPainted(absorption);

  useEffect(() => {
    let frame = 0;
    let range: NumberRange | undefined;
    let painted = "";
    const paint = () => {
      frame = 0;
      const { bars: list, interval: iv, lineSets: sets, obDepth: depth, diamonds: marks, clouds: cloudSet, absorption: abs, fontFamily: font } = inputs.current;
      const xAxis = surface.xAxes.get(0);
      const yAxis = surface.yAxes.get(0);
      if (!xAxis || !yAxis) return;
      const r = surface.seriesViewRect;
      const plot = { left: Math.round(r.left), top: Math.round(r.top), width: Math.max(1, Math.round(r.width)), height: Math.max(1, Math.round(r.height)) };
      painted = `${plot.left},${plot.top},${plot.width},${plot.height}`;
      setRect((cur) => (cur && cur.left === plot.left && cur.top === plot.top && cur.width === plot.width && cur.height === plot.height ? cur : plot));
      const xc = xAxis.getCurrentCoordinateCalculator();
      const yc = yAxis.getCurrentCoordinateCalculator();
      const L = intervalLength(iv);
      const vr = range ?? xAxis.visibleRange;
      const lo = (vr?.min ?? 0) - L;
      const hi = (vr?.max ?? 0) + L;
      range = undefined;
      const lc = lineCanvas.current && prepareCanvas(lineCanvas.current, plot.width, plot.height);
      if (lc) {
        for (const set of sets) {
          if (!set || set.visual === "flat") continue;
          for (const l of set.lines) {
            if (l.endX < lo || l.startX > hi) continue;
            const x1 = Math.max(-2, xc.getCoordinate(l.startX));
            const x2 = Math.min(plot.width + 2, xc.getCoordinate(l.endX));
            const y = yc.getCoordinate(l.price);
            if (y < -40 || y > plot.height + 40) continue;
            drawLineVisual(lc, set.visual, x1, x2, y, l.color, l.width, l.opacity);
          }
        }
      }
      const toPx = (x: number, y: number): [number, number] => [xc.getCoordinate(x), yc.getCoordinate(y)];
      const cc = cloudCanvas.current && prepareCanvas(cloudCanvas.current, plot.width, plot.height);
      if (cc && cloudSet) {
        const objects = layoutCloudObjects(cloudSet, toPx, plot);
        paintCloudObjects(cc, objects, font ?? "sans-serif");
        cloudCanvas.current!.dataset.objects = String(objects.length);
      }
      const ac = absorptionCanvas.current && prepareCanvas(absorptionCanvas.current, plot.width, plot.height);
      if (ac && abs && absorptionPainted(abs)) {
        const r = abs.settings;
        if (r.showAbsorptionLines !== false) {
          const visual = typeof r.absorptionLineStyle === "string" ? r.absorptionLineStyle : "neon";
          const o = Math.min(1, Math.max(0.01, (typeof r.absorptionLineOpacity === "number" ? r.absorptionLineOpacity : 180) / 255));
          const w = Math.max(0.5, typeof r.absorptionLineWidth === "number" ? r.absorptionLineWidth : 1);
          const pick = (a: unknown, b: unknown, d: string) => (typeof a === "string" && a ? a : typeof b === "string" && b ? b : d);
          for (const l of abs.lines) {
            if (l.endX < lo || l.startX > hi) continue;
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
      const bc = barCanvas.current && prepareCanvas(barCanvas.current, plot.width, plot.height);
      if (!bc) return;
      const span = Math.max(L, (vr?.max ?? 0) - (vr?.min ?? 0));
      const n = Math.max(1, span / L);
      const slot = plot.width / n;
      const share = slot <= 40 ? 0.72 : Math.min(0.92, 0.72 + 0.2 * Math.max(0, 1 - n / 50));
      const c = Math.max(2, Math.min(slot - 1, slot * share));
      const half = c / 2;
      if (depth && depth.timestamps.length > 0) {
        const at = new Map(depth.timestamps.map((t, i) => [t, i]));
        const k = Math.min(1, Math.max(0, depth.opacityCap / 100));
        for (let ci = depth.bandConfigs.length - 1; ci >= 0; ci--) {
          const cfg = depth.bandConfigs[ci];
          for (const b of list) {
            if (!Number.isFinite(b.x) || b.x < lo || b.x > hi) continue;
            const i = at.get(b.x);
            const rec = i === undefined ? undefined : depth.bands[i]?.[ci];
            if (!rec) continue;
            const X = Math.round(xc.getCoordinate(b.x));
            const box = (p1: number, p2: number, color: string, ratio: number) => {
              const a = (ratio / 100) * k;
              if (a <= 0.01) return;
              const y1 = Math.round(yc.getCoordinate(p1));
              const y2 = Math.round(yc.getCoordinate(p2));
              bc.fillStyle = overlayAlpha(color, a);
              bc.fillRect(X - half, Math.min(y1, y2), c, Math.max(1, Math.abs(y2 - y1)));
            };
            if (cfg.bidEnabled && rec.bidRatio >= depth.ratioMinBids) box(b.c * (1 - cfg.fromPct / 100), b.c * (1 - cfg.toPct / 100), cfg.bidColor, rec.bidRatio);
            if (cfg.askEnabled && rec.askRatio >= depth.ratioMinAsks) box(b.c * (1 + cfg.fromPct / 100), b.c * (1 + cfg.toPct / 100), cfg.askColor, rec.askRatio);
          }
        }
      }
      if (marks && marks.signals.length > 0) {
        const byTime = new Map(list.map((b) => [b.x, b]));
        const q = Math.min(1, Math.max(0, marks.markerOpacity / 100));
        const m = marks.markerSize / 2;
        for (const s of marks.signals) {
          const b = byTime.get(s.candleTime);
          if (!b || s.candleTime < lo || s.candleTime > hi) continue;
          const X = Math.round(xc.getCoordinate(b.x));
          const Y = s.type === "long" ? Math.round(yc.getCoordinate(b.l)) + m + 4 : Math.round(yc.getCoordinate(b.h)) - (m + 4);
          const d = s.isDouble ? m * 1.35 : m;
          const color = s.type === "long" ? marks.longColor : marks.shortColor;
          const diamond = (r: number) => {
            bc.beginPath();
            bc.moveTo(X, Y - r);
            bc.lineTo(X + r, Y);
            bc.lineTo(X, Y + r);
            bc.lineTo(X - r, Y);
            bc.closePath();
          };
          diamond(d);
          bc.fillStyle = overlayAlpha(color, q);
          bc.fill();
          if (s.isDouble) {
            diamond(d + 3);
            bc.strokeStyle = overlayAlpha(color, q * 0.8);
            bc.lineWidth = 1.5;
            bc.stroke();
          }
        }
      }
    };
    const schedule = (r?: NumberRange) => {
      if (r && Number.isFinite(r.min) && Number.isFinite(r.max)) range = r;
      if (!frame) frame = requestAnimationFrame(paint);
    };
    const onX = (a: { visibleRange: NumberRange }) => schedule(a.visibleRange);
    const onY = () => schedule();
    // A pass made before the surface had its layout (or after a resize) is repainted
    // once the plot rectangle it used is out of date.
    const onRendered = () => {
      const r = surface.seriesViewRect;
      const now = `${Math.round(r.left)},${Math.round(r.top)},${Math.max(1, Math.round(r.width))},${Math.max(1, Math.round(r.height))}`;
      if (now !== painted) schedule();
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
      xAxis?.visibleRangeChanged.unsubscribe(onX);
      yAxis?.visibleRangeChanged.unsubscribe(onY);
      surface.rendered.unsubscribe(onRendered);
    };
  }, [surface, bars, interval, lineSets, obDepth, diamonds, clouds, absorption, fontFamily, hasLines, hasBars, hasClouds, hasAbsorption]);

  const place = (z: number) =>
    ({ position: "absolute", left: rect?.left ?? 0, top: rect?.top ?? 0, width: rect?.width ?? 1, height: rect?.height ?? 1, zIndex: z, pointerEvents: "none" }) as const;
  return (
    <div className="indicator-canvas-overlay" style={{ position: "absolute", inset: 0, pointerEvents: "none", overflow: "hidden", zIndex: 8 }}>
      {hasLines && <canvas ref={lineCanvas} data-overlay="level-lines" style={place(8)} />}
      {hasBars && <canvas ref={barCanvas} data-overlay="bars" style={place(9)} />}
      {hasClouds && <canvas ref={cloudCanvas} data-overlay="clouds" style={place(11)} />}
      {hasAbsorption && <canvas ref={absorptionCanvas} data-overlay="absorption" style={place(12)} />}
    </div>
  );
}

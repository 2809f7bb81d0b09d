// The current order book drawn over the price pane's plot: one bar, cell or area
// outline per price level, anchored at the pane's right edge, repainted once per frame
// when the snapshot, the settings or a visible range change.

import { useEffect, useRef } from "react";
import type { ChartSurface } from "../../chartkit";
import { blendHex, domAlerts, domColor, domRows, formatDomVolume, pruneAlertTimes, rowHeight, sizeOf, type BookLevel, type BookSnapshot, type DomAlertEvent, type DomRows } from "./domModel";
import { pixelScale } from "./overlayModel";

type Rec = Record<string, unknown>;

export interface DomOnChartOverlayProps {
  surface: ChartSurface;
  snapshot: BookSnapshot | undefined;
  settings: Rec;
  /** The plot rectangle in CSS pixels of the chart's box. */
  left: number;
  top: number;
  width: number;
  height: number;
  /** The chart's price step (exchange tick times the tab's multiplier), used when the record sets no group step. */
  priceStep: number;
  symbol?: string;
  onAlert?: (event: DomAlertEvent) => void;
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const rgba = (c: [number, number, number], a: number) => `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${a})`;

/** Paints one pass and gives the levels it drew from (none when nothing was drawn). */
export function paintDom(ctx: CanvasRenderingContext2D, p: DomOnChartOverlayProps): DomRows | undefined {
  const { surface, snapshot, settings: r, width, height, priceStep } = p;
  const y = surface.yAxes.get(0);
  if (!snapshot || !y) return undefined;
  const calc = y.getCurrentCoordinateCalculator();
  const lo = y.visibleRange?.min ?? 0;
  const hi = y.visibleRange?.max ?? 999999;
  const rows = domRows(snapshot, r, priceStep, lo, hi);
  if (!rows) return undefined;
  const yOf = (price: number) => calc.getCoordinate(price);
  const W = Math.max(20, (width * num(r.widthPercent, 25)) / 100);
  const h = rowHeight(rows, yOf, lo);
  const radius = Math.min(3, h / 3);
  const opacity = num(r.opacity, 0.6);
  const mode = r.displayMode === "cluster" || r.displayMode === "area" ? r.displayMode : "histogram";
  const hl = num(r.filterHighlightVolume, 0);
  const hlColor = blendHex(domColor(r.filterHighlightColor, "#fbbf24"), domColor(r.filterHighlightColor, "#fbbf24"), 0);
  const fontSize = num(r.labelFontSize, 10);
  const side = (levels: BookLevel[], main: string, grad: string) => {
    const mainRgb = blendHex(main, main, 0);
    if (mode === "area") {
      const pts: [number, number][] = [];
      let run = 0;
      for (const l of levels) {
        const s = sizeOf(r, l);
        run += s;
        const v = r.cumulative === true ? run : s;
        const py = yOf(l.price);
        if (py < -50 || py > height + 50) continue;
        pts.push([width - (v / rows.max) * W, py]);
      }
      if (pts.length === 0) return;
      const g = ctx.createLinearGradient(width - W, 0, width, 0);
      g.addColorStop(0, rgba(blendHex(grad, grad, 0), 0.7 * opacity));
      g.addColorStop(1, rgba(mainRgb, 0.12 * opacity));
      ctx.beginPath();
      ctx.moveTo(width, pts[0][1]);
      for (const [px, py] of pts) ctx.lineTo(px, py);
      ctx.lineTo(width, pts[pts.length - 1][1]);
      ctx.closePath();
      ctx.fillStyle = g;
      ctx.fill();
      ctx.save();
      ctx.shadowColor = rgba(mainRgb, 0.3);
      ctx.shadowBlur = 4;
      ctx.beginPath();
      pts.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(px, py) : ctx.lineTo(px, py)));
      ctx.strokeStyle = rgba(mainRgb, 0.8 * opacity);
      ctx.lineWidth = 1.5;
      ctx.stroke();
      ctx.restore();
      return;
    }
    let run = 0;
    let left = width;
    for (const l of levels) {
      const s = sizeOf(r, l);
      run += s;
      const py = yOf(l.price);
      if (py < -h || py > height + h) continue;
      const lit = hl > 0 && s >= hl;
      if (mode === "cluster") {
        const f = Math.min(1, s / rows.max);
        const color = lit ? hlColor : r.useGradient !== false ? blendHex(grad, main, f) : mainRgb;
        const top = py - h / 2;
        ctx.fillStyle = rgba(color, lit ? Math.min(1, opacity + 0.15) : 0.08 + f * opacity * 0.85);
        ctx.fillRect(width - W, top, W, h);
        if (!lit && f > 0.02) {
          ctx.fillStyle = rgba(mainRgb, opacity * 0.2);
          ctx.fillRect(width - W, top, f * W, h);
        }
        if (h >= 3) {
          ctx.fillStyle = "rgba(255, 255, 255, 0.06)";
          ctx.fillRect(width - W, top + h - 0.5, W, 0.5);
        }
        const cellFont = Math.min(fontSize, Math.max(8, h - 2));
        if (h >= 0.8 * cellFont) {
          ctx.font = `bold ${cellFont}px monospace`;
          ctx.textAlign = "center";
          ctx.textBaseline = "middle";
          ctx.fillStyle = lit ? "#000000" : rgba(blendHex(domColor(r.labelColor, "#e2a838"), domColor(r.labelColor, "#e2a838"), 0), 0.5 + f * 0.5);
          ctx.fillText(formatDomVolume(s), width - W / 2, py);
        }
        left = width - W;
        continue;
      }
      const v = r.cumulative === true ? run : s;
      const f = Math.min(1, v / rows.max);
      const L = Math.max(1, f * W);
      const top = Math.round(py) - h / 2;
      const alpha = lit ? Math.min(1, opacity + 0.15) : opacity;
      ctx.fillStyle = rgba(lit ? hlColor : r.useGradient !== false ? blendHex(grad, main, f) : mainRgb, alpha);
      ctx.beginPath();
      if (typeof ctx.roundRect === "function") ctx.roundRect(width - L, top, L, h, radius);
      else ctx.rect(width - L, top, L, h);
      ctx.fill();
      if (h >= 4) {
        const gloss = ctx.createLinearGradient(0, top, 0, top + h);
        gloss.addColorStop(0, `rgba(255, 255, 255, ${0.15 * alpha})`);
        gloss.addColorStop(0.35, `rgba(255, 255, 255, ${0.03 * alpha})`);
        gloss.addColorStop(1, `rgba(0, 0, 0, ${0.1 * alpha})`);
        ctx.fillStyle = gloss;
        ctx.fill();
      }
      if (lit && L > 4) {
        ctx.save();
        ctx.shadowColor = rgba(hlColor, 0.5);
        ctx.shadowBlur = 6;
        ctx.fillStyle = rgba(hlColor, 1);
        ctx.fillRect(width - L, top + radius, 1, Math.max(0, h - 2 * radius));
        ctx.restore();
      }
      if (r.showLabels !== false && h >= 0.75 * fontSize) {
        ctx.font = `bold ${fontSize}px monospace`;
        const text = formatDomVolume(s);
        if (L > ctx.measureText(text).width + 8) {
          ctx.textAlign = "right";
          ctx.textBaseline = "middle";
          ctx.fillStyle = lit ? "#000000" : domColor(r.labelColor, "#e2a838");
          ctx.fillText(text, width - 4, Math.round(py));
        }
      }
    }
    if (mode === "cluster" && left < width) {
      ctx.fillStyle = "rgba(255, 255, 255, 0.1)";
      ctx.fillRect(left, 0, 1, height);
    }
  };
  side(rows.bids, domColor(r.bidColor, "#3b82f6"), domColor(r.bidGradientColor, "#1e3a5f"));
  side(rows.asks, domColor(r.askColor, "#ef4444"), domColor(r.askGradientColor, "#5f1e1e"));
  return rows;
}

export function DomOnChartOverlay(props: DomOnChartOverlayProps) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const live = useRef(props);
  live.current = props;
  const { surface, snapshot, settings, width, height, priceStep, symbol, onAlert } = props;
  // When each alert key last fired; lives as long as the overlay.
  const fired = useRef(new Map<string, number>());
  useEffect(() => {
    const timer = setInterval(() => pruneAlertTimes(fired.current, Date.now()), 30000);
    return () => clearInterval(timer);
  }, []);
  useEffect(() => {
    let frame = 0;
    const paint = () => {
      frame = 0;
      const el = canvas.current;
      const p = live.current;
      if (!el) return;
      const s = pixelScale(window.devicePixelRatio || 1);
      const w = Math.max(1, Math.round(p.width * s));
      const h = Math.max(1, Math.round(p.height * s));
      if (el.width !== w) el.width = w;
      if (el.height !== h) el.height = h;
      const ctx = el.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, w, h);
      if (!(p.width > 0 && p.height > 0)) return;
      ctx.scale(s, s);
      const rows = paintDom(ctx, p);
      el.dataset.rows = String(rows ? rows.bids.length + rows.asks.length : 0);
      if (!rows || !p.snapshot) return;
      const events = domAlerts(rows, p.settings, { symbol: p.symbol, lastPrice: p.snapshot.lastPrice, now: Date.now(), fired: fired.current, hasCallback: !!p.onAlert });
      for (const e of events) p.onAlert?.(e);
    };
    const schedule = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(paint);
    };
    const axes = [surface.yAxes.get(0), surface.xAxes.get(0)].filter(Boolean);
    for (const a of axes) a.visibleRangeChanged.subscribe(schedule);
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      for (const a of axes) a.visibleRangeChanged.unsubscribe(schedule);
    };
  }, [surface, snapshot, settings, width, height, priceStep, symbol, onAlert]);
  if (settings.enabled !== true || !snapshot) return null;
  return <canvas ref={canvas} data-overlay="dom" data-mode={String(settings.displayMode ?? "histogram")} style={{ position: "absolute", left: props.left, top: props.top, width: props.width, height: props.height, zIndex: 10, pointerEvents: "none" }} />;
}

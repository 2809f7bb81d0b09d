// The footprint layer: one transparent canvas over the plot of the chart surface,
// repainted whole from the cell model on the next animation frame after a range
// change or a render of the surface, at once when its data changes, and when the
// live trade list grows.

import { memo, useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { ChartSurface } from "../../chartkit";
import type { ChartBar, ClusterRow, ListRef, TradeList, ValueRange } from "../chart/types";
import { buildFootprint, FootprintCaches, type ClusterValueSettings, type FootprintModel, type ValueFilter } from "./cellModel";
import { cellWidth, paintFootprint } from "./paint";
import { TextSprites } from "./textSprites";
import { clusterModeFor } from "./presetFamily";

// one empty list each, so that a repaint without rows or trades finds the last model in the caches
const NO_ROWS: readonly ClusterRow[] = [];
const NO_TRADES: TradeList = [];

export interface ClusterOverlayProps {
  surface: ChartSurface;
  containerRef: RefObject<HTMLElement | null>;
  bars: ChartBar[];
  visibleBars?: ChartBar[];
  interval: string;
  step?: number;
  presetId?: string;
  minValue?: number;
  theme?: "dark" | "light";
  clusterValues?: ClusterValueSettings;
  pocBasis?: string;
  valueFilters?: ValueFilter[];
  candleStyle?: { cornerRadius?: unknown };
  trades?: TradeList;
  tradesRef?: ListRef;
  volumeProfile?: readonly ClusterRow[];
  themeColors: Record<string, string | undefined>;
  chartFontSize?: number;
  chartFontFamily?: string;
  chartFontWeight?: number;
  showFractionalData?: boolean;
  [input: string]: unknown;
}

/** What the overlay of a surface painted last: its model and the width of a cell, for diagnostics and tests. */
export interface FootprintDraw {
  model: FootprintModel;
  cellWidth: number;
  plot: { width: number; height: number };
  /** The axis ranges the painted pass used. */
  ranges: { xMin: number; xMax: number; yMin: number; yMax: number };
}
const lastDraws = new WeakMap<ChartSurface, FootprintDraw>();
export function lastFootprintDraw(surface: ChartSurface | null | undefined): FootprintDraw | undefined {
  return surface ? lastDraws.get(surface) : undefined;
}

const DEFAULT_VALUES: ClusterValueSettings = { showValues: true, minimizeValues: false, roundValues: 0, fontSize: 0, showMaximum: true, minValue: 0 };

function ClusterOverlayInner(p: ClusterOverlayProps) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const props = useRef(p);
  props.current = p;
  const caches = useRef(new FootprintCaches());
  const sprites = useRef(new TextSprites());
  const drawCount = useRef(0);
  const [ready, setReady] = useState(false);
  const [rect, setRect] = useState<{ left: number; top: number; width: number; height: number } | null>(null);

  useEffect(() => {
    const t = setTimeout(() => setReady(true), 50);
    return () => clearTimeout(t);
  }, []);

  const draw = useCallback((xRange?: ValueRange) => {
    const q = props.current;
    const canvas = canvasRef.current;
    const xa = q.surface?.xAxes.get(0);
    const ya = q.surface?.yAxes.get(0);
    const ctx = canvas?.getContext("2d");
    if (!canvas || !xa || !ya || !ctx) return;
    const r = q.surface.seriesViewRect;
    if (!(r.width > 0 && r.height > 0)) return;
    try {
      const W = Math.max(1, Math.round(r.width)), H = Math.max(1, Math.round(r.height));
      setRect((old) => (old && old.left === Math.round(r.left) && old.top === Math.round(r.top) && old.width === W && old.height === H ? old : { left: Math.round(r.left), top: Math.round(r.top), width: W, height: H }));
      const dpr = window.devicePixelRatio || 1;
      const bw = Math.max(1, Math.round(W * dpr)), bh = Math.max(1, Math.round(H * dpr));
      if (canvas.width !== bw) canvas.width = bw;
      if (canvas.height !== bh) canvas.height = bh;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, W, H);
      const xr = xRange ?? xa.visibleRange;
      const yr = ya.visibleRange;
      const presetId = q.presetId ?? "bid-ask";
      const settings = { ...DEFAULT_VALUES, ...(q.clusterValues ?? {}) };
      const model = buildFootprint({
        xMin: xr.min, xMax: xr.max, yMin: yr.min, yMax: yr.max,
        bars: q.bars, rows: q.volumeProfile ?? NO_ROWS, trades: q.tradesRef?.current ?? q.trades ?? NO_TRADES,
        interval: q.interval, step: q.step && q.step > 0 ? q.step : 1, presetId,
        clusterMode: clusterModeFor(presetId), settings, filters: q.valueFilters, pocBasis: q.pocBasis,
        minValue: q.minValue, caches: caches.current,
      });
      if (drawCount.current < 3) {
        drawCount.current += 1;
        const span = Math.max(model.intervalSec, xa.visibleRange.max - xa.visibleRange.min) / model.intervalSec;
        const w = Math.max(2, W / Math.max(1, span) - 1);
        console.log(`[cluster-draw] interval=${model.intervalSec}s draw=${drawCount.current} plot=${W}x${H} x=${xr.min.toFixed(1)}..${xr.max.toFixed(1)} bars=${span.toFixed(1)} cellW=${w.toFixed(1)} drawnBars=${model.bars.length}`);
      }
      const xc = xa.getCurrentCoordinateCalculator();
      const yc = ya.getCurrentCoordinateCalculator();
      const cur = xa.visibleRange;
      paintFootprint(ctx, model, { W, H, spanSec: cur.max - cur.min, x: (v) => xc.getCoordinate(v), y: (v) => yc.getCoordinate(v) }, {
        theme: q.theme === "light" ? "light" : "dark",
        colors: q.themeColors,
        settings,
        candleCornerRadius: typeof q.candleStyle?.cornerRadius === "number" ? q.candleStyle.cornerRadius : undefined,
        chartFontSize: q.chartFontSize,
        chartFontFamily: q.chartFontFamily,
        chartFontWeight: q.chartFontWeight,
        showFractionalData: q.showFractionalData,
        sprites: sprites.current,
        cleared: true,
      });
      lastDraws.set(q.surface, { model, cellWidth: cellWidth(W, cur.max - cur.min, model.intervalSec), plot: { width: W, height: H }, ranges: { xMin: cur.min, xMax: cur.max, yMin: yr.min, yMax: yr.max } });
    } catch {
      // a failed draw leaves what was painted; the next one starts afresh
    }
  }, []);

  // Range changes and renders of the surface: one draw per animation frame, with the last X range handed.
  useEffect(() => {
    if (!ready) return;
    const s = p.surface;
    let frame = 0;
    let pendingRange: ValueRange | undefined;
    const request = (range?: ValueRange) => {
      if (range) pendingRange = range;
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const r = pendingRange;
        pendingRange = undefined;
        draw(r);
      });
    };
    const xa = s.xAxes.get(0), ya = s.yAxes.get(0);
    const onX = (e?: { visibleRange: ValueRange }) => request(e?.visibleRange);
    const onOther = () => request();
    xa?.visibleRangeChanged.subscribe(onX);
    ya?.visibleRangeChanged.subscribe(onOther);
    s.rendered.subscribe(onOther);
    request();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      xa?.visibleRangeChanged.unsubscribe(onX);
      ya?.visibleRangeChanged.unsubscribe(onOther);
      s.rendered.unsubscribe(onOther);
    };
  }, [ready, p.surface, draw]);

  // Data changes draw at once.
  useEffect(() => {
    if (ready) draw();
  }, [ready, draw, p.trades, p.volumeProfile, p.visibleBars, p.bars, p.clusterValues, p.pocBasis, p.valueFilters, p.presetId, p.themeColors]);

  // The live trade list is read through its holder: draw when its length moves.
  useEffect(() => {
    if (!ready || !p.tradesRef) return;
    const holder = p.tradesRef;
    let seen = holder.current.length;
    const t = setInterval(() => {
      const n = holder.current.length;
      if (n !== seen) { seen = n; draw(); }
    }, 200);
    return () => clearInterval(t);
  }, [ready, p.tradesRef, draw]);

  const container = p.containerRef.current;
  if (!ready || !container) return null;
  const cw = Math.max(1, container.clientWidth), ch = Math.max(1, container.clientHeight);
  return (
    <div className="cluster-overlay" style={{ position: "absolute", left: 0, top: 0, width: cw, height: ch, pointerEvents: "none" }}>
      <canvas
        ref={canvasRef}
        data-testid="cluster-canvas"
        style={{ position: "absolute", left: rect?.left ?? 0, top: rect?.top ?? 0, width: rect?.width ?? cw, height: rect?.height ?? ch, display: "block", zIndex: 10 }}
      />
    </div>
  );
}

export const ClusterOverlay = memo(ClusterOverlayInner);

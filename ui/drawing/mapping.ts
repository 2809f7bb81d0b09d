// Chart units (time in seconds, price) to layer pixels and back.
import type { ChartPoint } from "./types";

export interface Range {
  min: number;
  max: number;
}

export interface PlotRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Mapping {
  x(t: number): number;
  y(p: number): number;
  time(px: number): number;
  price(py: number): number;
  xRange: Range;
  yRange: Range;
  /** The layer's own size. */
  width: number;
  height: number;
}

/**
 * The layer's mapping over the plot rectangle (or the whole layer when the rectangle is
 * empty); null while a range is missing or the size is zero, so no point can be mapped.
 */
export function makeMapping(
  xRange: Range | null | undefined,
  yRange: Range | null | undefined,
  width: number,
  height: number,
  plot?: PlotRect | null,
): Mapping | null {
  if (!xRange || !yRange || !(width > 0) || !(height > 0)) return null;
  const usePlot = !!plot && plot.width > 0 && plot.height > 0;
  const left = usePlot ? plot!.left : 0;
  const top = usePlot ? plot!.top : 0;
  const w = usePlot ? plot!.width : width;
  const h = usePlot ? plot!.height : height;
  const xs = Math.max(1e-9, xRange.max - xRange.min);
  const ys = Math.max(1e-9, yRange.max - yRange.min);
  return {
    x: (t) => left + ((t - xRange.min) / xs) * w,
    y: (p) => top + (1 - (p - yRange.min) / ys) * h,
    time: (px) => xRange.min + ((px - left) / w) * xs,
    price: (py) => yRange.min + (1 - (py - top) / h) * ys,
    xRange,
    yRange,
    width,
    height,
  };
}

export const toPx = (m: Mapping, p: ChartPoint) => ({ x: m.x(p.x), y: m.y(p.y) });
export const fromPx = (m: Mapping, px: number, py: number): ChartPoint => ({ x: m.time(px), y: m.price(py) });

/**
 * The transform that keeps the drawn group on the chart while the chart's live ranges run
 * ahead of the ranges the layer was painted with; null when none is needed or it cannot be
 * worked out.
 */
export function groupTransform(
  painted: { x: Range; y: Range } | null,
  live: { x: Range; y: Range } | null,
  width: number,
  height: number,
): [number, number, number, number, number, number] | null {
  if (!painted || !live || !(width > 0) || !(height > 0)) return null;
  const lx = live.x.max - live.x.min;
  const ly = live.y.max - live.y.min;
  const px = painted.x.max - painted.x.min;
  const py = painted.y.max - painted.y.min;
  if (!(lx > 0) || !(ly > 0) || !(px > 0) || !(py > 0)) return null;
  const sx = px / lx;
  const sy = py / ly;
  const tx = ((painted.x.min - live.x.min) / lx) * width;
  const ty = ((live.y.max - painted.y.max) / ly) * height;
  if (Math.abs(sx - 1) < 1e-6 && Math.abs(sy - 1) < 1e-6 && Math.abs(tx) < 0.5 && Math.abs(ty) < 0.5) return null;
  return [sx, 0, 0, sy, tx, ty];
}

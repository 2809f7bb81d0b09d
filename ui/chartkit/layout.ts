// Surface layout: where the plot and each axis go, from the surface size, its padding and the axes'
// thicknesses. Pure arithmetic; measuring the axes is the caller's part.
import { EAxisAlignment, Rect } from "./core";

export interface Padding {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** An axis as the layout sees it: the side it sits on and how thick it is (0 when hidden). */
export interface AxisSlot {
  alignment: EAxisAlignment;
  thickness: number;
}

/** Total thickness of the x axes above and below the plot (an x axis not on top goes below). */
export function xSides(slots: readonly AxisSlot[]): { top: number; bottom: number } {
  let top = 0;
  let bottom = 0;
  for (const s of slots) {
    if (s.alignment === EAxisAlignment.Top) top += s.thickness;
    else bottom += s.thickness;
  }
  return { top, bottom };
}

/** Total thickness of the y axes left and right of the plot (a y axis not on the left goes right). */
export function ySides(slots: readonly AxisSlot[]): { left: number; right: number } {
  let left = 0;
  let right = 0;
  for (const s of slots) {
    if (s.alignment === EAxisAlignment.Left) left += s.thickness;
    else right += s.thickness;
  }
  return { left, right };
}

/** Height left for the plot once padding and the x axes take theirs (the y axes are measured at it). */
export function plotHeight(height: number, padding: Padding, xAxes: readonly AxisSlot[]): number {
  const t = xSides(xAxes);
  return Math.max(0, height - padding.top - padding.bottom - t.top - t.bottom);
}

export interface LayoutInput {
  width: number;
  height: number;
  padding: Padding;
  xAxes: readonly AxisSlot[];
  yAxes: readonly AxisSlot[];
  /** Widths of the y-axis sides that a vertical group agreed on (else the axes' own). */
  yWidths?: { left: number; right: number };
}

export interface SurfaceLayout {
  plot: Rect;
  /** One rectangle per x axis, in order: stacked outwards from the plot. */
  xAxisRects: Rect[];
  yAxisRects: Rect[];
}

export function layoutSurface(input: LayoutInput): SurfaceLayout {
  const { width, height, padding: p } = input;
  const x = xSides(input.xAxes);
  const own = ySides(input.yAxes);
  const left = input.yWidths?.left ?? own.left;
  const right = input.yWidths?.right ?? own.right;
  const plotH = Math.max(0, height - p.top - p.bottom - x.top - x.bottom);
  const plot = new Rect(p.left + left, p.top + x.top, Math.max(0, width - p.left - p.right - left - right), plotH);
  const off = { top: 0, bottom: 0, left: 0, right: 0 };
  const xAxisRects = input.xAxes.map((a) => {
    const t = a.thickness;
    if (a.alignment === EAxisAlignment.Top) {
      off.top += t;
      return new Rect(plot.left, plot.top - off.top, plot.width, t);
    }
    const r = new Rect(plot.left, plot.bottom + off.bottom, plot.width, t);
    off.bottom += t;
    return r;
  });
  const yAxisRects = input.yAxes.map((a) => {
    const t = a.thickness;
    if (a.alignment === EAxisAlignment.Left) {
      off.left += t;
      return new Rect(plot.left - off.left, plot.top, t, plot.height);
    }
    const r = new Rect(plot.right + off.right, plot.top, t, plot.height);
    off.right += t;
    return r;
  });
  return { plot, xAxisRects, yAxisRects };
}

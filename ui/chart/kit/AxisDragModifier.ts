// Dragging an axis rescales it: on the time axis the right edge stays and the span
// follows the pointer's distance from the plot's right edge; on the price axis the
// range grows or shrinks around its centre. Every move works from the ranges taken
// at mouse down, so a drag is not cumulative.

import { ChartModifierBase2D, EChart2DModifierType, NumberRange, type ModifierMouseArgs } from "../../chartkit";

interface Drag {
  target: "x" | "y";
  startX: number;
  startY: number;
  xRange: { min: number; max: number };
  yRange: { min: number; max: number };
  chartRight: number;
  axisHeight: number;
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
  right?: number;
  bottom?: number;
}

const inside = (r: Box, x: number, y: number) =>
  r.left <= x && x <= (r.right ?? r.left + r.width) && r.top <= y && y <= (r.bottom ?? r.top + r.height);

const validRange = (r: { min: number; max: number } | undefined): r is { min: number; max: number } =>
  !!r && Number.isFinite(r.min) && Number.isFinite(r.max);

/** The x span after a drag from `startX` to `x`, with the right edge at `chartRight`. */
export function draggedXSpan(span0: number, chartRight: number, startX: number, x: number): number {
  const a = Math.max(1, chartRight - startX);
  const b = Math.max(1, chartRight - x);
  return Math.min(100 * span0, Math.max(1e-6, (span0 * b) / a));
}

/** The y range after a drag from `startY` to `y` over an axis `axisHeight` high. */
export function draggedYRange(range: { min: number; max: number }, startY: number, y: number, axisHeight: number, sensitivity: number) {
  const d = (y - startY) / Math.max(1, axisHeight);
  const factor = Math.min(10, Math.max(0.1, 1 - sensitivity * d));
  const centre = (range.min + range.max) / 2;
  const half = (range.max - range.min) / 2 / factor;
  return { min: centre - half, max: centre + half };
}

export class AxisDragModifier extends ChartModifierBase2D {
  type = EChart2DModifierType.Custom;
  sensitivity = 2.5;
  drag: Drag | null = null;

  constructor() {
    super();
  }

  modifierMouseDown(args: ModifierMouseArgs): void {
    super.modifierMouseDown(args);
    if (this.drag) return;
    const s = this.host;
    if (!s) return;
    const { x, y } = args.mousePoint;
    let target: "x" | "y" | null = null;
    if (s.yAxes.some((a) => inside(a.viewRect, x, y))) target = "y";
    else if (s.xAxes.some((a) => inside(a.viewRect, x, y))) target = "x";
    if (!target) return;
    const xr = s.xAxes[0]?.visibleRange;
    const yr = s.yAxes[0]?.visibleRange;
    if (!validRange(xr) || !validRange(yr)) return;
    const rect = s.seriesViewRect as Box | undefined;
    this.drag = {
      target,
      startX: x,
      startY: y,
      xRange: { min: xr.min, max: xr.max },
      yRange: { min: yr.min, max: yr.max },
      chartRight: rect ? (rect.right ?? rect.left + rect.width) : 0,
      axisHeight: rect ? rect.height : 0,
    };
    args.handled = true;
  }

  modifierMouseMove(args: ModifierMouseArgs): void {
    super.modifierMouseMove(args);
    const d = this.drag;
    const s = this.host;
    if (!d || !s) return;
    if (d.target === "x") {
      const axis = s.xAxes[0];
      const span = draggedXSpan(d.xRange.max - d.xRange.min, d.chartRight, d.startX, args.mousePoint.x);
      if (axis) axis.visibleRange = new NumberRange(d.xRange.max - span, d.xRange.max);
    } else {
      const axis = s.yAxes[0];
      const r = draggedYRange(d.yRange, d.startY, args.mousePoint.y, d.axisHeight, this.sensitivity);
      if (axis) axis.visibleRange = new NumberRange(r.min, r.max);
    }
    args.handled = true;
  }

  modifierMouseUp(args: ModifierMouseArgs): void {
    super.modifierMouseUp(args);
    this.drag = null;
  }

  modifierMouseLeave(args: ModifierMouseArgs): void {
    super.modifierMouseLeave(args);
    this.drag = null;
  }
}

// The grid painter: major bands and grid lines of every visible axis, inside the plot.
import type { AxisBase2D, LineStyle } from "../axes";
import { Rect } from "../core";
import type { CoordinateCalculator } from "../coords";
import type { ThemeProvider } from "../theme";
import { isVisibleColor } from "./color";

const NO_DASH: number[] = [];

function gridLines(
  ctx: CanvasRenderingContext2D,
  rect: Rect,
  calc: CoordinateCalculator,
  vertical: boolean,
  values: readonly number[],
  style: LineStyle,
  fallback: string,
): void {
  if (values.length === 0) return;
  const lw = style.strokeThickness ?? 1;
  const dash = style.strokeDashArray ?? NO_DASH;
  const color = style.color ?? fallback;
  // solid lines are whole-pixel rectangles, filled without antialiasing
  const solid = dash.length === 0;
  const w = Math.max(1, Math.round(lw));
  if (solid) ctx.fillStyle = color;
  else {
    ctx.setLineDash(dash);
    ctx.beginPath();
  }
  for (const v of values) {
    const p0 = Math.round(calc.getCoordinate(v) - w / 2);
    if (vertical) {
      if (p0 < -w || p0 > rect.width) continue;
      if (solid) ctx.fillRect(rect.left + p0, rect.top, w, rect.height);
      else {
        ctx.moveTo(rect.left + p0 + w / 2, rect.top);
        ctx.lineTo(rect.left + p0 + w / 2, rect.bottom);
      }
    } else {
      if (p0 < -w || p0 > rect.height) continue;
      if (solid) ctx.fillRect(rect.left, rect.top + p0, rect.width, w);
      else {
        ctx.moveTo(rect.left, rect.top + p0 + w / 2);
        ctx.lineTo(rect.right, rect.top + p0 + w / 2);
      }
    }
  }
  if (!solid) {
    ctx.lineWidth = lw;
    ctx.strokeStyle = color;
    ctx.stroke();
    ctx.setLineDash(NO_DASH);
  }
}

/** Whether lines at `values` in a style show at all. */
const linesShow = (values: readonly number[], style: LineStyle, fallback: string) => values.length > 0 && isVisibleColor(style.color ?? fallback);

/** Whether the axes' bands and grid lines may paint anything into the plot (what drawGrid returns, without drawing). */
export function gridPaints(rect: Rect, axes: readonly AxisBase2D[], theme: ThemeProvider): boolean {
  if (rect.width <= 0 || rect.height <= 0) return false;
  for (const a of axes) {
    if (!a.isVisible) continue;
    if (a.drawMajorBands && isVisibleColor(a.axisBandsFill)) return true;
    if (a.drawMinorGridLines && linesShow(a.ticks.minor, a.minorGridLineStyle, theme.minorGridLineColor)) return true;
    if (a.drawMajorGridLines && linesShow(a.ticks.major, a.majorGridLineStyle, theme.majorGridLineColor)) return true;
  }
  return false;
}

/** Paints the bands and grid lines of the axes (surface coordinates; `rect` is the plot); `gridPaints` says beforehand whether any show. */
export function drawGrid(ctx: CanvasRenderingContext2D, rect: Rect, axes: readonly AxisBase2D[], theme: ThemeProvider): void {
  if (rect.width <= 0 || rect.height <= 0) return;
  for (const a of axes) {
    if (!a.isVisible) continue;
    const calc = a.getCurrentCoordinateCalculator();
    const vertical = a.isXAxis;
    if (a.drawMajorBands && isVisibleColor(a.axisBandsFill)) {
      ctx.fillStyle = a.axisBandsFill;
      const t = a.ticks.major;
      for (let i = 0; i + 1 < t.length; i += 2) {
        const p0 = calc.getCoordinate(t[i]);
        const p1 = calc.getCoordinate(t[i + 1]);
        if (vertical) ctx.fillRect(rect.left + p0, rect.top, p1 - p0, rect.height);
        else ctx.fillRect(rect.left, rect.top + p1, rect.width, p0 - p1);
      }
    }
    if (a.drawMinorGridLines) gridLines(ctx, rect, calc, vertical, a.ticks.minor, a.minorGridLineStyle, theme.minorGridLineColor);
    if (a.drawMajorGridLines) gridLines(ctx, rect, calc, vertical, a.ticks.major, a.majorGridLineStyle, theme.majorGridLineColor);
  }
}

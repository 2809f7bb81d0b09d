// Pure steps of placing: the Shift constraint, point merging and the Wyckoff builder.
import { WYCKOFF_TEMPLATES } from "./catalogue";
import type { ChartPoint, DrawingShape, DrawingStyle } from "./types";

const SQUARE_TOOLS = new Set([
  "rectangle", "rotatedRectangle", "gannBox", "dateRange", "datePriceRange", "priceRange",
  "fixedRangeVolumeProfile", "anchoredVolumeProfile", "circle", "ellipse",
]);
const ANGLE_TOOLS = new Set(["trendline", "ray", "arrow", "fibRetracement"]);

/** The end point of a two-click tool while Shift is held, in chart units. */
export function shiftConstrain(start: ChartPoint, end: ChartPoint, tool: string): ChartPoint {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  if (SQUARE_TOOLS.has(tool)) {
    const d = Math.max(Math.abs(dx), Math.abs(dy));
    return { x: start.x + Math.sign(dx) * d, y: start.y + Math.sign(dy) * d };
  }
  if (ANGLE_TOOLS.has(tool)) {
    const step = Math.PI / 4;
    const a = Math.round(Math.atan2(dy, dx) / step) * step;
    const r = Math.hypot(dx, dy);
    return { x: start.x + r * Math.cos(a), y: start.y + r * Math.sin(a) };
  }
  return end;
}

export const samePoint = (a: ChartPoint, b: ChartPoint) => Math.abs(a.x - b.x) <= 1e-8 && Math.abs(a.y - b.y) <= 1e-8;

/** Consecutive points equal within 1e-8 in both coordinates merged into one. */
export function mergePoints(points: ChartPoint[]): ChartPoint[] {
  const out: ChartPoint[] = [];
  for (const p of points) if (out.length === 0 || !samePoint(out[out.length - 1], p)) out.push({ x: p.x, y: p.y });
  return out;
}

/** The points of a Wyckoff template from its box corner, the box's other price and its end time. */
export function wyckoffPoints(tool: string, first: ChartPoint, second: ChartPoint, end: ChartPoint): ChartPoint[] {
  const tpl = WYCKOFF_TEMPLATES[tool] ?? WYCKOFF_TEMPLATES.wyckoffAccum1;
  const left = first.x;
  const right = end.x;
  const high = Math.max(first.y, second.y);
  const low = Math.min(first.y, second.y);
  const pts: ChartPoint[] = [{ x: left, y: high }, { x: right, y: low }];
  for (const [rx, ry] of tpl.events) pts.push({ x: left + rx * (right - left), y: high - ry * (high - low) });
  if (pts.length > 2) pts[2] = { ...first };
  if (pts.length > 3) pts[3] = { ...second };
  return pts;
}

export function buildWyckoffShape(tool: string, first: ChartPoint, second: ChartPoint, end: ChartPoint, style: DrawingStyle, id: string): DrawingShape {
  return { id, type: tool, points: wyckoffPoints(tool, first, second, end), style };
}

export const newShapeId = (now = Date.now()) => `d-${now}`;
export const pastedShapeId = (now = Date.now(), rnd = Math.random()) => `d-${now}-${rnd.toString(36).slice(2, 6).padEnd(4, "0")}`;

// Line alerts of the drawing layer: armed horizontal lines, trend lines and rays fire
// when the chart's last price crosses their level at the last bar. The layer keeps the
// previous price; the first price it sees is only the baseline.
import type { DrawingShape } from "./types";

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isPoint = (p: unknown): p is { x: number; y: number } =>
  typeof p === "object" && p !== null && finite((p as { x?: unknown }).x) && finite((p as { y?: unknown }).y);

/** The types that can carry a line alert. */
export const ALERTABLE_TYPES: ReadonlySet<string> = new Set(["hline-shape", "trendline", "ray", "hline"]);

/** The level of `shape` at time `x` (seconds), or null when the shape cannot alert. */
export function lineLevelAt(shape: DrawingShape, x: number): number | null {
  if (shape.type === "hline-shape") return finite(shape.y) ? shape.y : null;
  if (shape.type !== "trendline" && shape.type !== "ray" && shape.type !== "hline") return null;
  const { p1, p2 } = shape;
  if (!isPoint(p1) || !isPoint(p2)) return null;
  const dx = p2.x - p1.x;
  // the infinite line through both points, whatever the painted length
  if (Math.abs(dx) < 1e-9) return p1.y;
  return p1.y + ((p2.y - p1.y) * (x - p1.x)) / dx;
}

/** Whether a move from `prev` to `cur` meets `condition` at `level`; a price standing on the level fires nothing when it leaves. */
export function lineConditionHolds(condition: unknown, prev: number, cur: number, level: number): boolean {
  const up = prev < level && cur >= level;
  const down = prev > level && cur <= level;
  if (condition === "above") return up;
  if (condition === "below") return down;
  return up || down;
}

export interface LineAlertResult {
  /** The fired shapes as they stood before the evaluation, in list order. */
  fired: DrawingShape[];
  /** The list with the fired once-alerts disarmed, or null when none was. */
  disarmed: DrawingShape[] | null;
}

/** One evaluation of the armed lines of `shapes` for a move from `prev` to `cur` at bar time `x`. */
export function evaluateLineAlerts(shapes: readonly DrawingShape[], prev: number, cur: number, x: number, now: number): LineAlertResult {
  const fired: DrawingShape[] = [];
  const once = new Set<string>();
  for (const s of shapes) {
    if (s.style?.alertEnabled !== true) continue;
    const level = lineLevelAt(s, x);
    if (level === null || !lineConditionHolds(s.style.alertCondition, prev, cur, level)) continue;
    fired.push(s);
    if (s.style.alertMode !== "repeat") once.add(s.id);
  }
  if (once.size === 0) return { fired, disarmed: null };
  const disarmed = shapes.map((s) => (once.has(s.id) ? { ...s, style: { ...s.style, alertEnabled: false, alertTriggeredAt: now } } : s));
  return { fired, disarmed };
}

/** The layer's memory of the previous price, fed once per change of its inputs. */
export class LineAlertWatch {
  private prev: number | null = null;

  /**
   * Takes the newest inputs; answers what fired. Without a price, a bar time or an alert
   * callback nothing changes; the first price only sets the baseline.
   */
  see(price: number | null | undefined, x: number | null | undefined, shapes: readonly DrawingShape[], canAlert: boolean, now: number): LineAlertResult | null {
    if (!finite(price) || !finite(x) || !canAlert) return null;
    const prev = this.prev;
    this.prev = price;
    if (prev === null) return null;
    return evaluateLineAlerts(shapes, prev, price, x, now);
  }
}

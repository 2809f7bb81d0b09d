// The live candle merged into the bar list: it updates the bar it belongs to or
// appends the next one; the view follows a new bar when it shows the end.

import { alignBarTime, dedupeBarsByTime } from "./helpers";
import type { ChartBar, StreamCandle, ValueRange } from "./types";

export interface MergeResult {
  bars: ChartBar[];
  /** Index of the updated bar, or -1 when a bar was appended. */
  index: number;
  bar: ChartBar;
  /** The last bar's time before an append (NaN when there was none or nothing was appended). */
  previousLastX: number;
}

export function liveBarTime(update: StreamCandle, interval: string): number {
  const t = update.open_time >= 1e12 ? Math.round(update.open_time / 1000) : update.open_time;
  return alignBarTime(t, interval);
}

export function mergeLiveCandle(bars: ChartBar[], update: StreamCandle, interval: string): MergeResult {
  const x = liveBarTime(update, interval);
  const i = bars.findIndex((b) => Math.abs(b.x - x) < 1);
  if (i >= 0) {
    const bar: ChartBar = { x: bars[i].x, o: update.open, h: update.high, l: update.low, c: update.close, vb: update.vb, vs: update.vs };
    const next = bars.slice();
    next[i] = bar;
    return { bars: next, index: i, bar, previousLastX: NaN };
  }
  const bar: ChartBar = { x, o: update.open, h: update.high, l: update.low, c: update.close, vb: update.vb, vs: update.vs };
  const previousLastX = bars.length > 0 ? bars[bars.length - 1].x : NaN;
  return { bars: dedupeBarsByTime([...bars, bar]), index: -1, bar, previousLastX };
}

/** The visible range after a bar was appended: extended to the new bar's end when the view showed the end. */
export function followRange(view: ValueRange, previousLastX: number, newX: number, intervalSec: number): ValueRange | null {
  if (!Number.isFinite(previousLastX)) return null;
  if (Math.abs(view.max - previousLastX) >= 2 * intervalSec) return null;
  return { min: view.min, max: newX + intervalSec };
}

export const lastPriceStroke = (bar: { o: number; c: number }, up: string | undefined, down: string | undefined) =>
  bar.c >= bar.o ? up || "#22c55e" : down || "#ef4444";

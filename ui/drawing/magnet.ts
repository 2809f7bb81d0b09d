// The magnet: a pointer's point snapped to the nearest visible bar's time and, within the
// radius, to its nearest price of high, body top, body bottom and low.
import type { Mapping } from "./mapping";
import type { ChartPoint } from "./types";

export interface MagnetBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
}

export function magnetActive(magnetOn: boolean, ctrl: boolean): boolean {
  return magnetOn !== ctrl;
}

export const clampRadius = (r: unknown) => Math.min(80, Math.max(10, typeof r === "number" && Number.isFinite(r) ? r : 40));

/** First index with bar time >= t in a list sorted by time. */
function lowerBound(bars: MagnetBar[], t: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].x < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The chart point for a pointer position, after the magnet when it is active. */
export function snapPoint(
  m: Mapping,
  px: number,
  py: number,
  bars: MagnetBar[],
  opts: { active: boolean; radiusPx?: number },
): ChartPoint {
  const raw = { x: m.time(px), y: m.price(py) };
  if (!opts.active || bars.length === 0) return raw;
  const first = lowerBound(bars, m.xRange.min);
  let last = lowerBound(bars, m.xRange.max);
  if (last < bars.length && bars[last].x === m.xRange.max) last++;
  const count = last - first;
  if (count <= 0) return raw;
  // nearest by time among the visible bars (the earlier one wins a tie)
  let i = lowerBound(bars, raw.x);
  i = Math.min(Math.max(i, first), last - 1);
  let best = i;
  if (i - 1 >= first && Math.abs(m.x(bars[i - 1].x) - px) <= Math.abs(m.x(bars[i].x) - px)) best = i - 1;
  const bar = bars[best];
  const reach = count >= 2 ? Math.abs(m.x(bars[last - 1].x) - m.x(bars[first].x)) / (count - 1) : 20;
  if (Math.abs(m.x(bar.x) - px) > reach) return raw;
  const cands = [bar.h, Math.max(bar.o, bar.c), Math.min(bar.o, bar.c), bar.l];
  let price = cands[0];
  let dist = Math.abs(m.y(price) - py);
  for (let k = 1; k < cands.length; k++) {
    const d = Math.abs(m.y(cands[k]) - py);
    if (d < dist) {
      dist = d;
      price = cands[k];
    }
  }
  return dist > clampRadius(opts.radiusPx) ? { x: bar.x, y: raw.y } : { x: bar.x, y: price };
}

/** Whether the snapped point differs from the raw one enough to mark it. */
export const snapMoved = (raw: ChartPoint, snapped: ChartPoint) => Math.abs(raw.x - snapped.x) > 1e-9 || Math.abs(raw.y - snapped.y) > 1e-9;

// Small pure helpers of the chart: bar lengths and bar alignment, bar and
// cluster-row merging, heatmap-to-bar alignment and book imbalance, colour
// helpers, price labels and synthetic candles for sub-chart panes.

import { formatPrice } from "../../connectors/tickSizes";

/** One bar; times in seconds. The four flow fields may be absent (live bars carry no trade counts). */
export interface ChartBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
  vb?: number;
  vs?: number;
  tb?: number;
  ts?: number;
}

/** One bar's cluster volumes: parallel price, bought and sold lists. */
export interface ClusterRow {
  t: number;
  p: number[];
  b: number[];
  s: number[];
  pg: number;
}

/** One order-book snapshot: resting size per level from `minp` in steps of `pg`. */
export interface HeatmapRow {
  t: number;
  pg: number;
  s: number[];
  lp: number;
  si: number;
  minp: number;
  maxp: number;
}

const WEEK = 604_800;
/** Monday 00:00 UTC lies 4 days after the epoch (a Thursday). */
const WEEK_ORIGIN = 345_600;

/**
 * The bar length of an interval text in seconds: "{n}m", "{n}h", "{n}d", "{n}w"
 * with n read from the start of the text (the unit alone where n is missing);
 * unit letters are case-sensitive and anything else is 900.
 */
export function intervalSeconds(interval: string): number {
  const text = typeof interval === "string" ? interval : "";
  const n = parseInt(text, 10);
  const has = !Number.isNaN(n);
  if (text.endsWith("m")) return has ? n * 60 : 900;
  if (text.endsWith("h")) return has ? n * 3600 : 3600;
  if (text === "1d") return 86_400;
  if (text.endsWith("d")) return has ? n * 86_400 : 86_400;
  if (text.endsWith("w")) return has ? n * WEEK : WEEK;
  return 900;
}

/** The start of the bar that holds time t (seconds); weeks start on Monday 00:00 UTC. */
export function alignBarTime(t: number, interval: string): number {
  const b = intervalSeconds(interval);
  if (b <= 0) return t;
  if (interval.endsWith("w")) return Math.floor((t - WEEK_ORIGIN) / b) * b + WEEK_ORIGIN;
  return Math.floor(t / b) * b;
}

/** One bar per `x`, the later one winning, ascending; a list of at most one bar comes back as it is. */
export function dedupeBarsByTime<B extends { x: number }>(bars: B[]): B[] {
  if (bars.length <= 1) return bars;
  const byX = new Map<number, B>();
  for (const bar of bars) byX.set(bar.x, bar);
  return [...byX.values()].sort((a, b) => a.x - b.x);
}

const sum = (xs: readonly number[] | undefined) => {
  let s = 0;
  if (xs) for (const v of xs) s += Number(v) || 0;
  return s;
};

/** The row with the larger total volume; the second on a tie. */
export function richerClusterRow<R extends Pick<ClusterRow, "b" | "s">>(a: R, b: R): R {
  return sum(b.b) + sum(b.s) >= sum(a.b) + sum(a.s) ? b : a;
}

/**
 * For each bar time, the latest heatmap record of the bucket starting there
 * (buckets start where bars start; weekly buckets on Monday), or null.
 */
export function alignHeatmapToBars<R extends { t: number }>(rows: readonly R[], lengthSeconds: number, barTimes: readonly number[]): (R | null)[] {
  if (!(lengthSeconds > 0)) return barTimes.map(() => null);
  const origin = lengthSeconds % WEEK === 0 ? WEEK_ORIGIN : 0;
  const buckets = new Map<number, R>();
  for (const r of rows) {
    const key = Math.floor((r.t - origin) / lengthSeconds) * lengthSeconds + origin;
    const held = buckets.get(key);
    if (!held || r.t >= held.t) buckets.set(key, r);
  }
  return barTimes.map((x) => buckets.get(x) ?? null);
}

/**
 * Book imbalance per bar from the aligned records: (bid − ask) / (bid + ask) of
 * the resting sizes within depth percent of the last price, 0 without data.
 */
export function bookImbalanceSeries(
  aligned: readonly (HeatmapRow | null | undefined)[],
  depthPercent: number,
  barTimes: readonly number[],
): { x: number[]; imbalance: number[] } {
  const x: number[] = [];
  const imbalance: number[] = [];
  if (aligned.length === 0 || barTimes.length === 0) return { x, imbalance };
  const n = Math.min(aligned.length, barTimes.length);
  for (let i = 0; i < n; i++) {
    x.push(barTimes[i]);
    const r = aligned[i];
    if (!r || !r.s || r.s.length === 0 || !(r.pg > 0)) {
      imbalance.push(0);
      continue;
    }
    const len = r.s.length;
    const askStart = Math.min(Math.max(r.si, 0), len - 1);
    const range = (r.lp * depthPercent) / 100;
    const low = Math.max(0, Math.ceil((r.lp - range - r.minp) / r.pg));
    const high = Math.min(len, Math.floor((r.lp + range - r.minp) / r.pg) + 1);
    let bid = 0;
    let ask = 0;
    for (let k = low; k < askStart; k++) bid += r.s[k] ?? 0;
    for (let k = askStart; k < high; k++) ask += r.s[k] ?? 0;
    const total = bid + ask;
    imbalance.push(total > 0 ? (bid - ask) / total : 0);
  }
  return { x, imbalance };
}

const HEX6 = /^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;
const RGB = /rgba?\(\s*([-+]?[\d.]+)\s*,\s*([-+]?[\d.]+)\s*,\s*([-+]?[\d.]+)\s*(?:,\s*[-+]?[\d.]+\s*)?\)/i;

/** A six-digit hex colour (with or without "#") or an rgb()/rgba() text with the given alpha; anything else unchanged. */
export function withAlpha(color: string, alpha: number): string {
  const hex = HEX6.exec(color);
  if (hex) return `rgba(${parseInt(hex[1], 16)},${parseInt(hex[2], 16)},${parseInt(hex[3], 16)},${alpha})`;
  const rgb = RGB.exec(color);
  if (rgb) return `rgba(${rgb[1]},${rgb[2]},${rgb[3]},${alpha})`;
  return color;
}

/** Whether a "#rrggbb" colour is light: 0.299 R + 0.587 G + 0.114 B above 180. */
export function isLightColor(color: string): boolean {
  const hex = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(color);
  if (!hex) return false;
  const [r, g, b] = [hex[1], hex[2], hex[3]].map((h) => parseInt(h, 16));
  return 0.299 * r + 0.587 * g + 0.114 * b > 180;
}

export function formatPriceLabel(price: number): string {
  return formatPrice(price);
}

/** A value series as candles: each opens at the previous value and closes at its own. */
export function syntheticOhlc(times: ArrayLike<number>, values: ArrayLike<number>): { x: number[]; o: number[]; h: number[]; l: number[]; c: number[] } {
  const n = Math.min(times.length, values.length);
  const out = { x: new Array<number>(n), o: new Array<number>(n), h: new Array<number>(n), l: new Array<number>(n), c: new Array<number>(n) };
  for (let i = 0; i < n; i++) {
    const c = values[i];
    const o = i === 0 ? values[0] : values[i - 1];
    out.x[i] = times[i];
    out.o[i] = o;
    out.c[i] = c;
    out.h[i] = Math.max(o, c);
    out.l[i] = Math.min(o, c);
  }
  return out;
}

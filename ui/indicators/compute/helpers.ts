// Helpers that several computations share: time keys, period splits, price
// rounding, cluster levels, point series and the anomaly test.

import type { BarClusterRow, ClusterLevel, IndicatorBar, PointSeries } from "./types";

// ---- time keys (t in seconds) ----

function isoWeekKey(y: number, m: number, d: number): number {
  // Work on a UTC date so that the arithmetic is free of zone shifts.
  const date = new Date(Date.UTC(y, m, d));
  const weekday = date.getUTCDay() || 7;
  date.setUTCDate(date.getUTCDate() + 4 - weekday);
  const year = date.getUTCFullYear();
  const days = Math.round((date.getTime() - Date.UTC(year, 0, 1)) / 86_400_000);
  return year * 100 + Math.ceil((days + 1) / 7);
}

export function utcDayKey(t: number): number {
  const d = new Date(t * 1000);
  return d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
}

export function utcMonthKey(t: number): number {
  const d = new Date(t * 1000);
  return d.getUTCFullYear() * 100 + d.getUTCMonth() + 1;
}

export function isoWeekKeyUtc(t: number): number {
  const d = new Date(t * 1000);
  return isoWeekKey(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
}

export function localDayKey(t: number): number {
  const d = new Date(t * 1000);
  return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
}

export function localIsoWeekKey(t: number): number {
  const d = new Date(t * 1000);
  return isoWeekKey(d.getFullYear(), d.getMonth(), d.getDate());
}

// ---- periods ----

export interface PeriodSpan {
  id: number;
  first: number;
  last: number;
  open: number;
  high: number;
  low: number;
  highIdx: number;
  lowIdx: number;
}

export function splitPeriods(bars: readonly IndicatorBar[], key: (t: number) => number): PeriodSpan[] {
  const out: PeriodSpan[] = [];
  let cur: PeriodSpan | undefined;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    const id = key(b.x);
    if (!cur || cur.id !== id) {
      cur = { id, first: i, last: i, open: b.o, high: b.h, low: b.l, highIdx: i, lowIdx: i };
      out.push(cur);
      continue;
    }
    cur.last = i;
    if (b.h > cur.high) {
      cur.high = b.h;
      cur.highIdx = i;
    }
    if (b.l < cur.low) {
      cur.low = b.l;
      cur.lowIdx = i;
    }
  }
  return out;
}

export interface PeriodCandle {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
}

export function aggregatePeriodCandles(bars: readonly IndicatorBar[], key: (t: number) => number): PeriodCandle[] {
  return splitPeriods(bars, key).map((p) => ({ x: bars[p.last].x, o: p.open, h: p.high, l: p.low, c: bars[p.last].c }));
}

// ---- prices ----

/** The nearest whole multiple of `step`; a price halfway goes to the larger one. */
export function roundToStep(price: number, step: number): number {
  return Math.floor(price / step + 0.5) * step;
}

const levelCache = new WeakMap<readonly number[], { b: readonly number[]; s: readonly number[]; step: number; levels: ClusterLevel[] }[]>();

function buildLevels(row: BarClusterRow, step: number | undefined): ClusterLevel[] {
  const { p, b, s } = row;
  if (!step || !(step > 0)) {
    return p.map((price, i) => ({ price, bid: b[i] ?? 0, ask: s[i] ?? 0 }));
  }
  // Rows usually come in ascending price order: then one pass merges equal rounded
  // neighbours and nothing needs sorting.
  const direct: ClusterLevel[] = [];
  let ascending = true;
  for (let i = 0; i < p.length && ascending; i++) {
    const price = roundToStep(p[i], step);
    const last = direct[direct.length - 1];
    if (last && price === last.price) {
      last.bid += b[i] ?? 0;
      last.ask += s[i] ?? 0;
    } else if (!last || price > last.price) direct.push({ price, bid: b[i] ?? 0, ask: s[i] ?? 0 });
    else ascending = false;
  }
  if (ascending) return direct;
  const byPrice = new Map<number, ClusterLevel>();
  for (let i = 0; i < p.length; i++) {
    const price = roundToStep(p[i], step);
    let lv = byPrice.get(price);
    if (!lv) {
      lv = { price, bid: 0, ask: 0 };
      byPrice.set(price, lv);
    }
    lv.bid += b[i] ?? 0;
    lv.ask += s[i] ?? 0;
  }
  return [...byPrice.values()].sort((u, v) => u.price - v.price);
}

/**
 * The row's levels at `step`. Answers are kept per row list and step, so every
 * computation of a run (and the next runs over the same rows) aggregates a row once;
 * the returned list is shared and must not be changed.
 */
export function aggregateClusterLevels(row: BarClusterRow, step?: number): readonly ClusterLevel[] {
  const st = step && step > 0 ? step : 0;
  let entries = levelCache.get(row.p);
  if (entries) {
    for (const e of entries) if (e.step === st && e.b === row.b && e.s === row.s) return e.levels;
  } else {
    entries = [];
    levelCache.set(row.p, entries);
  }
  const levels = buildLevels(row, st);
  if (entries.length >= 4) entries.shift();
  entries.push({ b: row.b, s: row.s, step: st, levels });
  return levels;
}

/** A bar's cluster row when it has one (non-empty `p`, `b` and `s`). */
export function clusterRowOf(bar: IndicatorBar): BarClusterRow | undefined {
  const vp = bar.vp;
  if (!vp || !Array.isArray(vp.p) || !Array.isArray(vp.b) || !Array.isArray(vp.s)) return undefined;
  return vp.p.length > 0 && vp.b.length > 0 && vp.s.length > 0 ? vp : undefined;
}

// ---- series ----

export function toPointSeries(points: readonly { x: number; y?: number | null }[]): PointSeries {
  const x: number[] = [];
  const y: number[] = [];
  for (const p of points) {
    if (typeof p.y === "number" && Number.isFinite(p.y)) {
      x.push(p.x);
      y.push(p.y);
    }
  }
  return { x, y };
}

export function groupExtremaRuns<T extends { idx: number; isMax: boolean }>(candidates: readonly T[]): T[][] {
  const sorted = [...candidates].sort((a, b) => a.idx - b.idx);
  const runs: T[][] = [];
  for (const c of sorted) {
    const run = runs[runs.length - 1];
    if (run && run[run.length - 1].isMax === c.isMax) run.push(c);
    else runs.push([c]);
  }
  return runs;
}

/**
 * Positions whose value lies more than `factor` population deviations from the mean
 * of its trailing window (itself included). A fractional window is floored; a
 * window below 1 counts as 1.
 */
export function detectAnomalies(values: readonly number[], window = 50, factor = 2): number[] {
  const out: number[] = [];
  if (values.length < 5) return out;
  const w = Number.isFinite(window) ? Math.max(1, Math.floor(window)) : 50;
  for (let i = 0; i < values.length; i++) {
    const from = Math.max(0, i - w + 1);
    const n = i - from + 1;
    if (n < 5) continue;
    let sum = 0;
    for (let j = from; j <= i; j++) sum += values[j];
    const mean = sum / n;
    let sq = 0;
    for (let j = from; j <= i; j++) sq += (values[j] - mean) ** 2;
    const sd = Math.sqrt(sq / n);
    if (sd < 1e-12) continue;
    if (Math.abs(values[i] - mean) > factor * sd) out.push(i);
  }
  return out;
}

export function resolvePriceStep(bars: readonly IndicatorBar[], tickSize: number | undefined): number {
  if (typeof tickSize === "number" && tickSize > 0) return tickSize;
  if (bars.length < 2) return 1e-8;
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.h > hi) hi = b.h;
    if (b.l < lo) lo = b.l;
  }
  return Math.max(1e-12, (hi - lo) / 500);
}

/** A bar's delta: `delta`, else `vb` − `vs` with a missing side 0; not finite counts 0. */
export function barDelta(b: IndicatorBar): number {
  const d = b.delta !== undefined && b.delta !== null ? b.delta : (b.vb ?? 0) - (b.vs ?? 0);
  return Number.isFinite(d) ? d : 0;
}

/**
 * A memory of per-bar work: answers for one settings record (by identity), one
 * bar's cluster row lists and the given numbers (step, prices of the bar...). Work
 * on bars that did not change is then not done again when a bar is appended.
 */
export class PerBarMemo<T> {
  private readonly byOwner = new WeakMap<object, WeakMap<readonly number[], { b: readonly number[]; s: readonly number[]; key: number[]; value: T }>>();

  get(owner: object, row: BarClusterRow, key: number[], make: () => T): T {
    let rows = this.byOwner.get(owner);
    if (!rows) {
      rows = new WeakMap();
      this.byOwner.set(owner, rows);
    }
    const hit = rows.get(row.p);
    if (hit && hit.b === row.b && hit.s === row.s && hit.key.length === key.length && hit.key.every((v, i) => Object.is(v, key[i]))) return hit.value;
    const value = make();
    rows.set(row.p, { b: row.b, s: row.s, key, value });
    return value;
  }
}

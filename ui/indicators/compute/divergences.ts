// Divergences between price swings and delta, cumulative delta, order flow at a
// retest, or RSI: signal points (bullish below a bar, bearish above) and lines.

import { isoWeekKeyUtc, toPointSeries } from "./helpers";
import { wilderRsi, rsiPeriod } from "./classic";
import { numberParam, isOn, recordOf, wholeParam } from "./params";
import type { Computation, IndicatorBar, LineRecord } from "./types";

/** The bar delta of the divergences: `delta`, else close − open. */
const deltaOf = (b: IndicatorBar) => (typeof b.delta === "number" && Number.isFinite(b.delta) ? b.delta : b.c - b.o);

function span(bars: readonly IndicatorBar[]): number {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.h > hi) hi = b.h;
    if (b.l < lo) lo = b.l;
  }
  return Math.max(1e-6, hi - lo);
}

/** Marker offsets of the delta and CVD divergences, one per bar. */
function markerOffsets(bars: readonly IndicatorBar[]): number[] {
  const n = bars.length;
  const range = bars.map((b) => Math.max(1e-9, b.h - b.l));
  const prefix = [0];
  for (const r of range) prefix.push(prefix[prefix.length - 1] + r);
  const s = span(bars) * 0.00035;
  return range.map((r, i) => {
    const a = Math.max(0, i - 12);
    const b = Math.min(n - 1, i + 12);
    const mean = (prefix[b + 1] - prefix[a]) / (b - a + 1);
    return Math.max(r * 0.2, mean * 0.28, s);
  });
}

/** Strict extremum of `v` at i over i − w .. i + w. */
function strictExtremum(v: (j: number) => number, i: number, w: number, n: number, max: boolean): boolean {
  if (i < w || i > n - w - 1) return false;
  const c = v(i);
  for (let j = i - w; j <= i + w; j++) {
    if (j === i) continue;
    if (max ? !(c > v(j)) : !(c < v(j))) return false;
  }
  return true;
}

function previousOf(flags: boolean[], i: number, floor: number): number {
  for (let j = i - 1; j >= floor; j--) if (flags[j]) return j;
  return -1;
}

export const computeDeltaDivergence: Computation = (bars, settings) => {
  const r = recordOf(settings, "deltaDivergence");
  const n = bars.length;
  if (!isOn(r) || n <= 10) return {};
  const Lb = wholeParam(r.lookbackPeriod, 20, { min: 5, zeroIsMissing: true });
  const P = wholeParam(r.localExtremumPeriod, 2, { min: 1, zeroIsMissing: true });
  const hi = bars.map((_, i) => strictExtremum((j) => bars[j].h, i, P, n, true));
  const lo = bars.map((_, i) => strictExtremum((j) => bars[j].l, i, P, n, false));
  const off = markerOffsets(bars);
  const bull: { x: number; y: number }[] = [];
  const bear: { x: number; y: number }[] = [];
  let lastBear = -Infinity;
  let lastBull = -Infinity;
  for (let i = P + 1; i <= n - P - 1; i++) {
    const d = deltaOf(bars[i]);
    const floor = Math.max(P, i - 1 - Lb);
    if (hi[i]) {
      const j = previousOf(hi, i, floor);
      if (j >= 0 && i - lastBear >= 3 && bars[i].h > bars[j].h) {
        const e = deltaOf(bars[j]);
        const ok = (e > 0 && d < 0) || (((e > 0 && d > 0) || (e < 0 && d < 0)) && d < e);
        if (ok) {
          bear.push({ x: bars[i].x, y: bars[i].h + off[i] });
          lastBear = i;
        }
      }
    }
    if (lo[i]) {
      const j = previousOf(lo, i, floor);
      if (j >= 0 && i - lastBull >= 3 && bars[i].l < bars[j].l) {
        const e = deltaOf(bars[j]);
        const ok = (e < 0 && d > 0) || (((e > 0 && d > 0) || (e < 0 && d < 0)) && d > e);
        if (ok) {
          bull.push({ x: bars[i].x, y: bars[i].l - off[i] });
          lastBull = i;
        }
      }
    }
  }
  return { divergenceBullish: toPointSeries(bull), divergenceBearish: toPointSeries(bear) };
};

function resetKey(reset: unknown): ((t: number) => number) | undefined {
  if (reset === "none") return undefined;
  if (reset === "day") return (t) => Math.floor(t / 86400);
  if (reset === "week") return isoWeekKeyUtc;
  return (t) => {
    const d = new Date(t * 1000);
    return d.getUTCFullYear() * 100 + d.getUTCMonth();
  };
}

/** The cumulative delta of the CVD divergence, reset at each new period. */
export function cumulativeDelta(bars: readonly IndicatorBar[], reset: unknown): number[] {
  const key = resetKey(reset);
  let sum = 0;
  let prev: number | undefined;
  return bars.map((b) => {
    if (key) {
      const k = key(b.x);
      if (prev !== undefined && k !== prev) sum = 0;
      prev = k;
    }
    return (sum += deltaOf(b));
  });
}

export const computeCvdDivergence: Computation = (bars, settings) => {
  const r = recordOf(settings, "cvdDivergence");
  const n = bars.length;
  if (!isOn(r) || n <= 10) return {};
  const Lb = wholeParam(r.lookbackPeriod, 20, { min: 5, zeroIsMissing: true });
  const D = wholeParam(r.minDistanceBetweenPoints, 3, { min: 1, zeroIsMissing: true });
  const W = Math.floor(numberParam(r.fractalSize, 5, { min: 3, max: 5 }) / 2);
  const lines = r.showLines === true;
  const cvd = cumulativeDelta(bars, r.resetPeriod);
  const hi = bars.map((_, i) => strictExtremum((j) => bars[j].h, i, W, n, true));
  const lo = bars.map((_, i) => strictExtremum((j) => bars[j].l, i, W, n, false));
  const off = markerOffsets(bars);
  const bull: { x: number; y: number }[] = [];
  const bear: { x: number; y: number }[] = [];
  const bullLines: LineRecord[] = [];
  const bearLines: LineRecord[] = [];
  const usedBear = new Set<number>();
  const usedBull = new Set<number>();
  let lastBear = -Infinity;
  let lastBull = -Infinity;
  for (let i = W + 1; i <= n - W - 1; i++) {
    const floor = Math.max(W, i - 1 - Lb);
    if (hi[i]) {
      const j = previousOf(hi, i, floor);
      if (j >= 0 && i - lastBear >= D && bars[i].h > bars[j].h && cvd[i] <= cvd[j]) {
        const a = { x: bars[j].x, y: bars[j].h + off[j] };
        const b = { x: bars[i].x, y: bars[i].h + off[i] };
        if (!usedBear.has(j)) {
          bear.push(a);
          usedBear.add(j);
        }
        bear.push(b);
        if (lines) bearLines.push({ x: [a.x, b.x], y: [a.y, b.y] });
        lastBear = i;
      }
    }
    if (lo[i]) {
      const j = previousOf(lo, i, floor);
      if (j >= 0 && i - lastBull >= D && bars[i].l < bars[j].l && cvd[i] >= cvd[j]) {
        const a = { x: bars[j].x, y: bars[j].l - off[j] };
        const b = { x: bars[i].x, y: bars[i].l - off[i] };
        if (!usedBull.has(j)) {
          bull.push(a);
          usedBull.add(j);
        }
        bull.push(b);
        if (lines) bullLines.push({ x: [a.x, b.x], y: [a.y, b.y] });
        lastBull = i;
      }
    }
  }
  const byX = (p: { x: number; y: number }[]) => p.map((v, k) => ({ v, k })).sort((a, b) => a.v.x - b.v.x || a.k - b.k).map((e) => e.v);
  return {
    cvdBullish: toPointSeries(byX(bull)),
    cvdBearish: toPointSeries(byX(bear)),
    cvdBullishLines: bullLines,
    cvdBearishLines: bearLines,
  };
};

/** Non-strict extremum (equal values allowed) of `v` at i over i − w .. i + w. */
function looseExtremum(v: (j: number) => number, i: number, w: number, n: number, max: boolean): boolean {
  if (i < w || i > n - w - 1) return false;
  const c = v(i);
  for (let j = i - w; j <= i + w; j++) if (j !== i && (max ? v(j) > c : v(j) < c)) return false;
  return true;
}

export const computeOrderflowsDivergence: Computation = (bars, settings) => {
  const r = recordOf(settings, "orderflowsDivergence");
  const n = bars.length;
  if (!isOn(r) || n <= 20) return {};
  const Lb = wholeParam(r.lookbackPeriod, 50, { min: 10, zeroIsMissing: true });
  const P = wholeParam(r.localExtremumPeriod, 3, { min: 1, zeroIsMissing: true });
  const Ds = wholeParam(r.minDistanceBetweenSignals, 5, { min: 1, zeroIsMissing: true });
  const De = wholeParam(r.minDistanceFromPreviousExtremum, 2, { min: 1, zeroIsMissing: true });
  const tolPct = numberParam(r.priceTolerancePct, 0.1, { min: 0, zeroIsMissing: true });
  const lines = r.showLines === true;
  const hi = bars.map((_, i) => looseExtremum((j) => bars[j].h, i, P, n, true));
  const lo = bars.map((_, i) => looseExtremum((j) => bars[j].l, i, P, n, false));
  const off = span(bars) * 0.015;
  const bull: { x: number; y: number }[] = [];
  const bear: { x: number; y: number }[] = [];
  const bullLines: LineRecord[] = [];
  const bearLines: LineRecord[] = [];
  let lastBear = -Infinity;
  let lastBull = -Infinity;
  for (let i = Lb + P; i <= n - P - 1; i++) {
    const b = bars[i];
    const d = deltaOf(b);
    const floor = Math.max(P, i - 1 - Lb);
    if (hi[i]) {
      const j = previousOf(hi, i, floor);
      if (j >= 0 && i - j >= De && i - lastBear >= Ds) {
        const ref = bars[j].h;
        const tol = (Math.abs(ref) * tolPct) / 100;
        if (b.h >= ref - tol && d < 0 && b.c < b.o) {
          bear.push({ x: b.x, y: b.h + off });
          if (lines) bearLines.push({ x: [bars[j].x, b.x], y: [ref + off, b.h + off] });
          lastBear = i;
        }
      }
    }
    if (lo[i]) {
      const j = previousOf(lo, i, floor);
      if (j >= 0 && i - j >= De && i - lastBull >= Ds) {
        const ref = bars[j].l;
        const tol = (Math.abs(ref) * tolPct) / 100;
        if (b.l <= ref + tol && d > 0 && b.c > b.o) {
          bull.push({ x: b.x, y: b.l - off });
          if (lines) bullLines.push({ x: [bars[j].x, b.x], y: [ref - off, b.l - off] });
          lastBull = i;
        }
      }
    }
  }
  return {
    orderflowsBullish: toPointSeries(bull),
    orderflowsBearish: toPointSeries(bear),
    orderflowsBullishLines: bullLines,
    orderflowsBearishLines: bearLines,
  };
};

export const computeRsiDivergence: Computation = (bars, settings) => {
  const r = recordOf(settings, "rsiDivergence");
  const n = bars.length;
  if (!isOn(r) || n < 10) return {};
  const period = rsiPeriod(recordOf(settings, "rsi").period);
  const P = wholeParam(r.fractalSpan, 3, { min: 2, zeroIsMissing: true });
  const Lb = wholeParam(r.lookback, 120, { min: 10, zeroIsMissing: true });
  const G = wholeParam(r.minBarsBetween, 4, { min: 1, zeroIsMissing: true });
  const lines = r.showLines !== false;
  const rsi = wilderRsi(bars.map((b) => b.c), period);
  const lows: number[] = [];
  const highs: number[] = [];
  for (let i = Math.max(P, n - Lb); i <= n - P - 1; i++) {
    if (Number.isNaN(rsi[i])) continue;
    let low = true;
    let high = true;
    for (let j = i - P; j <= i + P && (low || high); j++) {
      if (j === i) continue;
      const cj = bars[j].c;
      const rj = rsi[j];
      if (!(bars[i].c < cj) || (!Number.isNaN(rj) && !(rsi[i] < rj))) low = false;
      if (!(bars[i].c > cj) || (!Number.isNaN(rj) && !(rsi[i] > rj))) high = false;
    }
    if (low) lows.push(i);
    if (high) highs.push(i);
  }
  const bull: { x: number; y: number }[] = [];
  const bear: { x: number; y: number }[] = [];
  const bullLines: LineRecord[] = [];
  const bearLines: LineRecord[] = [];
  for (let k = 1; k < lows.length; k++) {
    const a = lows[k - 1];
    const b = lows[k];
    if (b - a >= G && bars[b].c < bars[a].c && rsi[b] > rsi[a]) {
      bull.push({ x: bars[b].x, y: bars[b].l });
      bullLines.push({ x: [bars[a].x, bars[b].x], y: [bars[a].l, bars[b].l] });
    }
  }
  for (let k = 1; k < highs.length; k++) {
    const a = highs[k - 1];
    const b = highs[k];
    if (b - a >= G && bars[b].c > bars[a].c && rsi[b] < rsi[a]) {
      bear.push({ x: bars[b].x, y: bars[b].h });
      bearLines.push({ x: [bars[a].x, bars[b].x], y: [bars[a].h, bars[b].h] });
    }
  }
  const out: Record<string, unknown> = { rsiBullish: toPointSeries(bull), rsiBearish: toPointSeries(bear) };
  if (lines) {
    out.rsiBullishLines = bullLines;
    out.rsiBearishLines = bearLines;
  }
  return out;
};

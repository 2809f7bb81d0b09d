// Smart-money structures: fair value gaps on the chart's bars and on higher
// timeframes built from them, swing structure with its breaks, and order blocks.

import { aggregatePeriodCandles, localDayKey, localIsoWeekKey, type PeriodCandle } from "./helpers";
import { finite, intervalOf, isOn, recordOf, stepOf, wholeParam } from "./params";
import type { Computation } from "./types";

export interface FvgZone {
  id: string;
  startX: number;
  endX: number;
  upper: number;
  lower: number;
  isBullish: boolean;
  isInvalidated: boolean;
  timeframe: string;
}

function scanGaps(list: readonly PeriodCandle[], w: number, minGap: number, keepFilled: boolean, timeframe: string, prefix: string): FvgZone[] {
  const out: FvgZone[] = [];
  const len = list.length;
  const f = Math.max(3, Math.min(len, w));
  for (let p = Math.max(0, len - f); p <= len - 4; p++) {
    const A = list[p];
    const C = list[p + 2];
    let isBullish: boolean;
    if (C.l > A.h) isBullish = true;
    else if (C.h < A.l) isBullish = false;
    else continue;
    const upper = isBullish ? C.l : A.l;
    const lower = isBullish ? A.h : C.h;
    if (upper - lower < minGap) continue;
    let endX = list[len - 1].x;
    let isInvalidated = false;
    for (let k = p + 3; k < len; k++) {
      if (isBullish ? list[k].l <= lower : list[k].h >= upper) {
        endX = list[k].x;
        isInvalidated = true;
        break;
      }
    }
    if (isInvalidated && !keepFilled) continue;
    out.push({ id: `${prefix}-${p}`, startX: A.x, endX, upper, lower, isBullish, isInvalidated, timeframe });
  }
  return out;
}

export const computeFvg: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "fvg");
  const n = bars.length;
  if (!isOn(r) || n < 3) return {};
  const lookback = wholeParam(r.lookbackPeriod, 120, { zeroIsMissing: true });
  const step = stepOf(ctx.clusterPriceStep, ctx.tickSize, priceStep);
  const gapTicks = finite(r.minGapTicks);
  const G = gapTicks === undefined ? -Infinity : Math.max(0, gapTicks) * step;
  const htfWindow = wholeParam(r.minHigherTimeframeLookback, 100, { min: 10 });
  const keepFilled = r.showInvalidatedFVG !== false;
  const interval = intervalOf(ctx.intervalSec, bars, 60);
  const zones = scanGaps(bars, lookback, G, keepFilled, "base", "fvg");
  if (r.showHigherTimeframes !== false && n >= 10) {
    const frames: [boolean, (t: number) => number, string, string][] = [
      [r.show1H !== false && interval < 3600, (t) => Math.floor(t / 3600), "1h", "fvg-1h"],
      [r.show15M !== false && interval < 900, (t) => Math.floor(t / 900), "15m", "fvg-15m"],
      [r.show4H !== false && interval < 14400, (t) => Math.floor(t / 14400), "4h", "fvg-4h"],
      [r.showDaily !== false, localDayKey, "d", "fvg-d"],
      [r.showWeekly !== false, localIsoWeekKey, "w", "fvg-w"],
    ];
    for (const [on, key, tf, prefix] of frames) {
      if (!on) continue;
      const candles = aggregatePeriodCandles(bars, key);
      if (candles.length >= 3) for (const z of scanGaps(candles, htfWindow, G, keepFilled, tf, prefix)) zones.push(z);
    }
  }
  return { fvgZones: zones };
};

export interface SwingRecord {
  x: number;
  price: number;
  isHigh: boolean;
  type: "HH" | "LH" | "LL" | "HL";
  barIdx: number;
}

export interface BreakRecord {
  type: "BOS" | "CHoCH";
  isBullish: boolean;
  swingX: number;
  swingPrice: number;
  breakX: number;
}

export const computeMarketStructure: Computation = (bars, settings) => {
  const r = recordOf(settings, "marketStructure");
  const n = bars.length;
  if (!isOn(r) || finite(r.swingLength) === undefined) return {};
  const S = wholeParam(r.swingLength, 1, { min: 1 });
  if (n < 2 * S + 1) return {};
  const wick = r.breakDetection !== undefined && r.breakDetection !== null && r.breakDetection !== "close";
  const swings: SwingRecord[] = [];
  let prevHigh: number | undefined;
  let prevLow: number | undefined;
  for (let i = S; i <= n - S - 1; i++) {
    let high = true;
    let low = true;
    for (let j = i - S; j <= i + S; j++) {
      if (j === i) continue;
      if (!(bars[i].h > bars[j].h)) high = false;
      if (!(bars[i].l < bars[j].l)) low = false;
    }
    if (high) {
      const type = prevHigh === undefined || bars[i].h >= prevHigh ? "HH" : "LH";
      swings.push({ x: bars[i].x, price: bars[i].h, isHigh: true, type, barIdx: i });
      prevHigh = bars[i].h;
    }
    if (low) {
      const type = prevLow === undefined || bars[i].l <= prevLow ? "LL" : "HL";
      swings.push({ x: bars[i].x, price: bars[i].l, isHigh: false, type, barIdx: i });
      prevLow = bars[i].l;
    }
  }
  if (swings.length < 2) return {};
  const breaks: BreakRecord[] = [];
  let trend: "none" | "up" | "down" = "none";
  let lastHigh: { s: SwingRecord; broken: boolean } | undefined;
  let lastLow: { s: SwingRecord; broken: boolean } | undefined;
  swings.forEach((s, k) => {
    if (k > 0) {
      if (s.type === "HH") trend = "up";
      else if (s.type === "LL") trend = "down";
    }
    if (s.isHigh) lastHigh = { s, broken: false };
    else lastLow = { s, broken: false };
    const end = k + 1 < swings.length ? swings[k + 1].barIdx : n;
    if (lastHigh && !lastHigh.broken) {
      for (let j = s.barIdx + 1; j < end; j++) {
        if ((wick ? bars[j].h : bars[j].c) > lastHigh.s.price) {
          const type = trend === "down" ? "CHoCH" : "BOS";
          breaks.push({ type, isBullish: true, swingX: lastHigh.s.x, swingPrice: lastHigh.s.price, breakX: bars[j].x });
          lastHigh.broken = true;
          if (type === "CHoCH") trend = "up";
          break;
        }
      }
    }
    if (lastLow && !lastLow.broken) {
      for (let j = s.barIdx + 1; j < end; j++) {
        if ((wick ? bars[j].l : bars[j].c) < lastLow.s.price) {
          const type = trend === "up" ? "CHoCH" : "BOS";
          breaks.push({ type, isBullish: false, swingX: lastLow.s.x, swingPrice: lastLow.s.price, breakX: bars[j].x });
          lastLow.broken = true;
          if (type === "CHoCH") trend = "down";
          break;
        }
      }
    }
  });
  return { marketStructureSwings: swings, marketStructureBreaks: breaks };
};

export interface OrderBlockZone {
  id: string;
  startX: number;
  endX: number;
  upper: number;
  lower: number;
  isBullish: boolean;
  isInvalidated: boolean;
}

export const computeOrderBlocks: Computation = (bars, settings, _ctx, priceStep, soFar) => {
  const r = recordOf(settings, "orderBlocks");
  const n = bars.length;
  if (!isOn(r) || n < 3) return {};
  if (finite(r.lookbackPeriod) === undefined) return { orderBlockZones: [] };
  const lookback = wholeParam(r.lookbackPeriod, 0, { min: 0 });
  const s = n - Math.min(lookback, n);
  const disp = finite(r.minDisplacement);
  const minBody = disp === undefined ? 0 : disp * (finite(priceStep) ?? 1);
  const requireBos = r.requireBos === true;
  const wick = r.breakDetection !== undefined && r.breakDetection !== null && r.breakDetection !== "close";
  const breaks = soFar.marketStructureBreaks as BreakRecord[] | undefined;
  const breakTimes = new Set((breaks ?? []).map((b) => b.breakX));
  const zones: (OrderBlockZone & { obIdx: number })[] = [];
  let counter = 0;
  for (let v = s + 1; v <= n - 2; v++) {
    const strong = bars[v + 1];
    const body = Math.abs(strong.c - strong.o);
    if (!(body > 0) || (minBody > 0 && body < minBody)) continue;
    if (requireBos) {
      if (!breaks || breaks.length === 0) continue;
      let near = false;
      for (let j = v; j <= Math.min(v + 3, n - 1); j++) if (breakTimes.has(bars[j].x)) near = true;
      if (!near) continue;
    }
    const up = strong.c > strong.o;
    for (let j = v; j >= Math.max(s, v - 3); j--) {
      const c = bars[j];
      if (up ? c.c < c.o : c.c > c.o) {
        zones.push({
          id: `ob-${counter++}`,
          startX: c.x,
          endX: bars[n - 1].x,
          upper: up ? c.h : Math.max(c.h, strong.h),
          lower: up ? Math.min(c.l, strong.l) : c.l,
          isBullish: up,
          isInvalidated: false,
          obIdx: j,
        });
        break;
      }
    }
  }
  for (const z of zones) {
    for (let j = z.obIdx + 1; j < n; j++) {
      const b = bars[j];
      if (z.isBullish ? (wick ? b.l : b.c) < z.lower : (wick ? b.h : b.c) > z.upper) {
        z.isInvalidated = true;
        z.endX = b.x;
        break;
      }
    }
  }
  const kept = r.showInvalidated === true ? zones : zones.filter((z) => !z.isInvalidated);
  const merged: (OrderBlockZone & { obIdx: number })[] = [];
  for (const z of kept) {
    const into = merged.find((m) => m.obIdx === z.obIdx && m.isBullish === z.isBullish);
    if (!into) {
      merged.push({ ...z });
      continue;
    }
    into.upper = Math.max(into.upper, z.upper);
    into.lower = Math.min(into.lower, z.lower);
    if (into.isInvalidated && !z.isInvalidated) {
      into.isInvalidated = false;
      into.endX = z.endX;
    }
  }
  return { orderBlockZones: merged.map(({ obIdx: _drop, ...z }) => z) };
};


// Absorption signals (one-sided market volume met by a price that did not follow)
// and clouds (groups of cluster levels that pass a layer's filters), each with
// optional lines extended to the right.

import { aggregateClusterLevels, clusterRowOf, PerBarMemo, toPointSeries } from "./helpers";
import { imbalanceRatio, imbalanceRuns } from "./orderflowLevels";
import { finite, intervalOf, isOn, numberParam, recordOf, stepOf, wholeParam, type Rec } from "./params";
import type { ClusterLevel, Computation, IndicatorBar, IndicatorContext, PointSeries } from "./types";

const total = (l: ClusterLevel) => l.bid + l.ask;

// ---------------------------------------------------------------- absorption

export interface AbsorptionPoints {
  long: PointSeries;
  short: PointSeries;
  longVolumes: number[];
  shortVolumes: number[];
}

export interface AbsorptionLine {
  price: number;
  startX: number;
  endX: number;
  isLong: boolean;
  isActive: boolean;
}

/** Adjacent-number groups: every run of `size` consecutive numbers yields its middle one. */
export function clusterGroupPicks(nums: readonly number[], size: number): number[] {
  const out: number[] = [];
  let counter = 0;
  nums.forEach((v, i) => {
    counter = i === 0 || v === nums[i - 1] + 1 ? counter + 1 : 1;
    if (counter === size) {
      out.push(nums[Math.max(0, i - Math.floor(size / 2))]);
      counter = 0;
    }
  });
  return out;
}

/** Runs of consecutive numbers merged to the number of largest |delta| (the lowest on ties). */
export function mergeSignalNumbers(nums: readonly number[], deltaAt: (k: number) => number): number[] {
  if (nums.length <= 1) return [...nums];
  const sorted = [...new Set(nums)].sort((a, b) => a - b);
  const out: number[] = [];
  let best = sorted[0];
  for (let i = 1; i <= sorted.length; i++) {
    if (i < sorted.length && sorted[i] === sorted[i - 1] + 1) {
      if (Math.abs(deltaAt(sorted[i])) > Math.abs(deltaAt(best))) best = sorted[i];
      continue;
    }
    out.push(best);
    if (i < sorted.length) best = sorted[i];
  }
  return out;
}

interface AbsorptionCandidate {
  k: number;
  m: number;
  d: number;
  volume: number;
  isLong: boolean;
}

const absorptionMemo = new PerBarMemo<AbsorptionCandidate[]>();

interface Signal {
  x: number;
  y: number;
  idx: number;
  volume: number;
  isLong: boolean;
}

export const computeAbsorptionAlpha: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "absorptionAlpha");
  const n = bars.length;
  if (!isOn(r) || n < 1) return {};
  const step = stepOf(priceStep, ctx.clusterPriceStep, ctx.tickSize);
  const minTicks = numberParam(r.minCandleSizeTicks, 10, { min: 1 });
  const A = numberParam(r.minDeltaThreshold, 50, { min: 1 });
  const E = wholeParam(r.tickSlippage, 0, { min: 0 });
  const movePct = numberParam(r.priceMovePercent, 0.3);
  const moveSec = numberParam(r.priceMoveTimeSeconds, 60, { min: 0 });
  const where = r.searchLocation;
  const checkVolume = r.checkVolumeLocation !== undefined && r.checkVolumeLocation !== null ? r.checkVolumeLocation === true : true;
  const checkDelta = r.checkCandleDelta !== undefined && r.checkCandleDelta !== null ? r.checkCandleDelta === true : true;
  const checkDir = r.checkCandleDirection === true;
  const checkPoc = r.checkCloseRelativeToPOC === true;
  const checkShadow = r.checkStackedImbalanceInShadow === true;
  const P = wholeParam(r.stackedImbalanceLevels, 3, { min: 2 });
  const Q = imbalanceRatio(r.stackedImbalanceRatio);
  const siMin = numberParam(r.stackedImbalanceMinVolume, 0, { min: 0 });
  const groups = r.requireClusterGroup === true;
  const S = wholeParam(r.clusterGroupSize, 3, { min: 2 });
  const interval = intervalOf(ctx.intervalSec, bars, 60);
  const F = moveSec > 0 ? Math.max(1, Math.ceil(moveSec / interval)) : 0;

  /** The signals of bar `i`; they depend on that bar and the next F bars (all of them while those exist). */
  const signalsOf = (i: number, signals: Signal[]): void => {
    const bar = bars[i];
    const row = clusterRowOf(bar);
    if (!row) return;
    // What a bar offers before the look at later bars depends on that bar alone.
    const found = absorptionMemo.get(r, row, [step, bar.o, bar.h, bar.l, bar.c, bar.delta ?? NaN], () => {
      const range = bar.h - bar.l;
      if (range / step < minTicks) return [];
      const bodyTop = Math.max(bar.o, bar.c);
      const bodyBottom = Math.min(bar.o, bar.c);
      const bd = typeof bar.delta === "number" && Number.isFinite(bar.delta) ? bar.delta : bar.c - bar.o;
      const levels = aggregateClusterLevels(row, step);
      const byNumber = new Map<number, ClusterLevel>();
      for (const l of levels) byNumber.set(Math.round(l.price / step), l);
      const rawDelta = (k: number) => {
        const l = byNumber.get(k);
        return l ? l.bid - l.ask : 0;
      };
      const deltaAt = (k: number) => {
        if (E === 0) return rawDelta(k);
        let d = 0;
        for (let j = k - E; j <= k + E; j++) d += rawDelta(j);
        return d;
      };
      const mid = (l: ClusterLevel) => l.price + step / 2;

      let longOk = true;
      let shortOk = true;
      if (checkPoc) {
        let poc: ClusterLevel | undefined;
        for (const l of levels) if (total(l) > 0 && (!poc || total(l) > total(poc))) poc = l;
        const p = mid(poc ?? levels[0]);
        longOk &&= bar.c >= p;
        shortOk &&= bar.c <= p;
      }
      if (checkDelta) {
        longOk &&= bd > 0;
        shortOk &&= bd < 0;
      }
      if (checkDir) {
        longOk &&= bar.c > bar.o;
        shortOk &&= bar.c < bar.o;
      }
      if (checkVolume) {
        const lowT = bar.l + range / 3;
        const highT = bar.h - range / 3;
        let lower = 0;
        let upper = 0;
        let all = 0;
        for (const l of levels) {
          const t = total(l);
          all += t;
          if (mid(l) <= lowT) lower += t;
          if (mid(l) >= highT) upper += t;
        }
        longOk &&= lower > (all - lower) * 0.7;
        shortOk &&= upper > (all - upper) * 0.7;
      }
      const shadowTests: Partial<Record<"long" | "short", boolean>> = {};
      const shadowPasses = (long: boolean): boolean => {
        const key = long ? "long" : "short";
        const known = shadowTests[key];
        if (known !== undefined) return known;
        let pass: boolean;
        if (levels.length < P) pass = true;
        else {
          const side = levels.filter((l) => (long ? mid(l) < bodyBottom : mid(l) > bodyTop));
          pass = side.length >= P && imbalanceRuns(side, Q, false, long).some((run) => run.length >= P && run.reduce((a, [, v]) => a + v, 0) >= siMin);
        }
        shadowTests[key] = pass;
        return pass;
      };
      const found: AbsorptionCandidate[] = [];
      for (const l of levels) {
        const m = mid(l);
        const k = Math.round(l.price / step);
        const d = deltaAt(k);
        if (d <= -A) {
          const located = where === "body" ? bodyBottom <= m && m <= bodyTop : where === "shadow" ? m < bodyBottom : true;
          if (located && longOk && !(checkShadow && m < bodyBottom && !shadowPasses(true))) found.push({ k, m, d, volume: total(l), isLong: true });
        }
        if (d >= A) {
          const located = where === "body" ? bodyBottom <= m && m <= bodyTop : where === "shadow" ? m > bodyTop : true;
          if (located && shortOk && !(checkShadow && m > bodyTop && !shadowPasses(false))) found.push({ k, m, d, volume: total(l), isLong: false });
        }
      }
      return found;
    });
    const moveHolds = (m: number, long: boolean): boolean => {
      if (F === 0 || i + F > n - 1) return true;
      for (let j = i; j <= i + F; j++) {
        if (bars[j].x > bar.x + moveSec) break;
        if (long ? bars[j].l < m * (1 - movePct / 100) : bars[j].h > m * (1 + movePct / 100)) return false;
      }
      return true;
    };
    for (const isLong of [true, false]) {
      const held = found.filter((f) => f.isLong === isLong && moveHolds(f.m, isLong));
      const byK = new Map(held.map((f) => [f.k, f]));
      const nums = held.map((f) => f.k);
      const picked = groups ? clusterGroupPicks(nums, S) : nums;
      for (const k of mergeSignalNumbers(picked, (q) => byK.get(q)?.d ?? 0)) {
        const f = byK.get(k)!;
        signals.push({ x: bar.x, y: f.m, idx: i, volume: f.volume, isLong });
      }
    }
  };
  // Bars whose next F bars are all before the last one keep their signals between runs.
  const held = heldAbsorption(r, bars, [step, F, interval]);
  for (; held.done < n - 1 - F; held.done++) signalsOf(held.done, held.signals);
  const signals = held.signals.slice();
  for (let i = held.done; i < n; i++) signalsOf(i, signals);
  const longs = signals.filter((s) => s.isLong);
  const shorts = signals.filter((s) => !s.isLong);
  const out: Record<string, unknown> = {
    absorptionAlphaPoints: {
      long: toPointSeries(longs),
      short: toPointSeries(shorts),
      longVolumes: longs.map((s) => s.volume),
      shortVolumes: shorts.map((s) => s.volume),
    } satisfies AbsorptionPoints,
  };
  if (r.showAbsorptionLines === true && signals.length > 0) out.absorptionAlphaLines = absorptionLines(bars, r, [...longs, ...shorts], step, interval);
  return out;
};

interface HeldSignals {
  bars: readonly IndicatorBar[];
  key: readonly number[];
  done: number;
  signals: Signal[];
}

const heldSignals = new WeakMap<object, HeldSignals>();

/** The kept signals of a record when `bars` extends the bars they came from, else an empty store. */
function heldAbsorption(owner: object, bars: readonly IndicatorBar[], key: readonly number[]): HeldSignals {
  const kept = heldSignals.get(owner);
  // Signals of bar i read bars up to i + F, all of them before the last bar of the run that kept them.
  const reach = kept ? kept.done + (key[1] as number) : 0;
  let ok = !!kept && reach <= bars.length - 1 && kept.key.every((v, i) => Object.is(v, key[i]));
  if (ok && kept!.bars !== bars) for (let i = 0; i < reach; i++) if (kept!.bars[i] !== bars[i]) {
    ok = false;
    break;
  }
  const held = ok ? kept! : { bars, key, done: 0, signals: [] };
  held.bars = bars;
  heldSignals.set(owner, held);
  return held;
}

function absorptionLines(bars: readonly IndicatorBar[], r: Rec, signals: Signal[], step: number, interval: number): AbsorptionLine[] {
  const maxTouches = wholeParam(r.maxTouchCount, 0, { min: 0 });
  const n = bars.length;
  let eligible = signals;
  if (r.requireMultipleAbsorptions === true) {
    const need = wholeParam(r.minAbsorptionCount, 2, { min: 2 });
    const counts = new Map<number, number>();
    for (const s of signals) counts.set(Math.round(s.y / step), (counts.get(Math.round(s.y / step)) ?? 0) + 1);
    eligible = signals.filter((s) => (counts.get(Math.round(s.y / step)) ?? 0) >= need);
  }
  return eligible.map((s) => {
    let count = 0;
    if (maxTouches > 0) {
      for (let j = s.idx + 1; j < n; j++) {
        if (bars[j].l <= s.y && s.y <= bars[j].h && ++count >= maxTouches) {
          return { price: s.y, startX: s.x, endX: bars[j].x, isLong: s.isLong, isActive: false };
        }
      }
    }
    return { price: s.y, startX: s.x, endX: bars[n - 1].x + interval, isLong: s.isLong, isActive: true };
  });
}

// ---------------------------------------------------------------- clouds

/** "H:MM" or "HH:MM" (blanks around allowed) → minutes of the day, else undefined. */
export function parseClockMinutes(text: unknown): number | undefined {
  if (typeof text !== "string") return undefined;
  const m = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(text);
  if (!m) return undefined;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 23 && min <= 59 ? h * 60 + min : undefined;
}

export interface CloudPoint {
  x: number;
  y: number;
  value: number;
  barIdx: number;
  selected: boolean;
  layerIdx: number;
}

export interface CloudLine {
  price: number;
  startX: number;
  endX: number;
  isActive: boolean;
  layerIdx: number;
}

function levelValue(dataType: unknown, l: ClusterLevel): number {
  switch (dataType) {
    case "maxVol":
      return Math.max(l.bid, l.ask);
    case "bid":
      return l.bid;
    case "ask":
      return l.ask;
    case "delta":
      return Math.abs(l.ask - l.bid);
    case "deltaPlus":
      return Math.max(0, l.bid - l.ask);
    case "deltaMinus":
      return Math.max(0, l.ask - l.bid);
    default:
      return l.bid + l.ask;
  }
}

function locationPasses(loc: unknown, m: number, bar: IndicatorBar, step: number): boolean {
  const top = Math.max(bar.o, bar.c);
  const bottom = Math.min(bar.o, bar.c);
  const nearHigh = Math.abs(m - bar.h) < step * 0.5;
  const nearLow = Math.abs(m - bar.l) < step * 0.5;
  const upperWick = bar.h > top && top < m && m <= bar.h;
  const lowerWick = bottom > bar.l && bar.l <= m && m < bottom;
  switch (loc) {
    case "high":
      return nearHigh;
    case "low":
      return nearLow;
    case "highLow":
      return nearHigh || nearLow;
    case "body":
      return top > bottom && bottom <= m && m <= top;
    case "wick":
      return upperWick || lowerWick;
    case "upperWick":
      return upperWick;
    case "lowerWick":
      return lowerWick;
    default:
      return true;
  }
}

// The points of a bar for a layer: they depend on that bar alone (results are never changed).
const cloudMemo = new PerBarMemo<CloudPoint[]>();

interface Group {
  hi: number;
  lo: number;
  value: number;
  buy: number;
  sell: number;
  delta: number;
  count: number;
}

export function computeCloudLayer(
  bars: readonly IndicatorBar[],
  layer: Rec,
  layerIdx: number,
  ctx: IndicatorContext,
  priceStep: number,
): { points: CloudPoint[]; lines: CloudLine[] } {
  const lines: CloudLine[] = [];
  const n = bars.length;
  if (n === 0) return { points: [], lines };
  const step = stepOf(ctx.clusterPriceStep, ctx.tickSize, priceStep);
  const minimum = numberParam(layer.minimum, 500);
  const maximum = finite(layer.maximum);
  const minDelta = finite(layer.minDelta);
  const W = Math.max(step, numberParam(layer.priceRange, 1, { min: 1 }) * step);
  const imb = finite(layer.bidAskImbalance);
  const fromHigh = finite(layer.rangeFromHigh);
  const fromLow = finite(layer.rangeFromLow);
  const minAvg = finite(layer.minAvgTrade);
  const maxAvg = finite(layer.maxAvgTrade);
  const single = layer.singleSelection === true;
  const useTime = layer.useTimeFilter === true;
  const tStart = parseClockMinutes(layer.startTime) ?? 0;
  const tEnd = parseClockMinutes(layer.endTime) ?? 0;
  const lookbackDays = numberParam(layer.lookbackDays, 0, { min: 0 });
  const withLines = layer.showCloudLine === true;
  const maxTouches = wholeParam(layer.cloudLineMaxTouches, 0, { min: 0 });
  const half = Math.max(1, intervalOf(ctx.intervalSec, bars, 60)) / 2;
  const dir = layer.priceRangeDir;
  let first = 0;
  if (lookbackDays > 0) {
    const from = bars[n - 1].x - lookbackDays * 86400;
    const i = bars.findIndex((b) => b.x >= from);
    first = i < 0 ? 0 : i;
  }
  const threshold = imb !== undefined && imb > 0 ? Math.max(1.01, imb > 10 ? imb / 100 : imb) : undefined;
  const zone = useTime ? Intl.DateTimeFormat().resolvedOptions().timeZone : "";
  const barPoints = (i: number): readonly CloudPoint[] => {
    const bar = bars[i];
    const row = clusterRowOf(bar);
    if (!row) return NO_POINTS;
    if (layer.barDirection === "up" && !(bar.c > bar.o)) return NO_POINTS;
    if (layer.barDirection === "down" && !(bar.c < bar.o)) return NO_POINTS;
    if (useTime) {
      const d = new Date(bar.x * 1000);
      const t = d.getHours() * 60 + d.getMinutes();
      const inside = tStart === tEnd || (tStart < tEnd ? tStart <= t && t <= tEnd : t >= tStart || t <= tEnd);
      if (!inside) return NO_POINTS;
    }
    return cloudMemo.get(layer, row, [step, bar.x, bar.o, bar.h, bar.l, bar.c, i, layerIdx], () => {
      const levels = aggregateClusterLevels(row, step);
      if (levels.length === 0) return [];
      const base = levels[0].price;
      const groups = new Map<number, Group>();
      for (const l of levels) {
        if (!locationPasses(layer.priceLocation, l.price + step / 2, bar, step)) continue;
        // A small allowance keeps prices that sit on a group edge from falling a group short.
        const gi = Math.floor((l.price - base) / W + 1e-9);
        let g = groups.get(gi);
        if (!g) {
          g = { hi: l.price, lo: l.price, value: 0, buy: 0, sell: 0, delta: 0, count: 0 };
          groups.set(gi, g);
        }
        g.hi = Math.max(g.hi, l.price);
        g.lo = Math.min(g.lo, l.price);
        g.value += levelValue(layer.dataType, l);
        g.buy += l.bid;
        g.sell += l.ask;
        g.delta += l.ask - l.bid;
        g.count += 1;
      }
      const cands: { y: number; value: number }[] = [];
      for (const g of groups.values()) {
        if (g.value < minimum) continue;
        if (maximum !== undefined && g.value > maximum) continue;
        if (minDelta !== undefined && Math.abs(g.delta) < minDelta) continue;
        if (fromHigh !== undefined && fromHigh >= 0 && (bar.h - g.hi) / step > fromHigh) continue;
        if (fromLow !== undefined && fromLow >= 0 && (g.lo - bar.l) / step > fromLow) continue;
        if (threshold !== undefined) {
          const big = Math.max(g.buy, g.sell);
          const small = Math.min(g.buy, g.sell);
          const ratio = small <= 0 ? (big > 0 ? Infinity : 1) : big / small;
          if (ratio < threshold) continue;
        }
        const avg = g.value / g.count;
        if (minAvg !== undefined && avg < minAvg) continue;
        if (maxAvg !== undefined && avg > maxAvg) continue;
        cands.push({ y: dir === "downward" ? g.hi : dir === "upward" ? g.lo : (g.hi + g.lo) / 2, value: g.value });
      }
      const picked = single && cands.length > 1 ? [cands.reduce((best, c) => (c.value > best.value ? c : best))] : cands;
      return picked.map((c): CloudPoint => ({ x: bar.x, y: c.y, value: c.value, barIdx: i, selected: single, layerIdx }));
    });
  };
  // The points of the bars before the last are kept between runs; the last bar's are added on each run.
  const held = heldCloudPoints(layer, layerIdx, bars, [step, zone], first);
  for (; held.done < n - 1; held.done++) {
    held.offsets.push(held.points.length);
    for (const c of barPoints(held.done)) held.points.push(c);
  }
  const at = first - held.first;
  const points = held.points.slice(at < held.offsets.length ? held.offsets[at] : held.points.length);
  for (const c of barPoints(n - 1)) points.push(c);
  if (withLines) {
    for (const c of points) {
      const i = c.barIdx;
      let line: CloudLine = { price: c.y, startX: bars[i].x + half, endX: bars[n - 1].x + half, isActive: true, layerIdx };
      let count = 0;
      if (maxTouches > 0) {
        for (let j = i + 1; j < n; j++) {
          if (bars[j].l <= c.y && c.y <= bars[j].h && ++count >= maxTouches) {
            line = { ...line, endX: bars[j].x - half, isActive: false };
            break;
          }
        }
      }
      lines.push(line);
    }
  }
  return { points, lines };
}

const NO_POINTS: readonly CloudPoint[] = Object.freeze([]) as readonly CloudPoint[];

interface HeldPoints {
  bars: readonly IndicatorBar[];
  key: readonly unknown[];
  /** First bar held and the bar after the last one held. */
  first: number;
  done: number;
  points: CloudPoint[];
  /** Index in `points` of the first point of each held bar. */
  offsets: number[];
}

const heldByLayer = new WeakMap<object, Map<number, HeldPoints>>();

/** A layer's kept points when `bars` extends the bars they came from, else an empty store starting at `first`. */
function heldCloudPoints(layer: object, layerIdx: number, bars: readonly IndicatorBar[], key: readonly unknown[], first: number): HeldPoints {
  let byIdx = heldByLayer.get(layer);
  if (!byIdx) heldByLayer.set(layer, (byIdx = new Map()));
  const kept = byIdx.get(layerIdx);
  let ok = !!kept && kept.first <= first && kept.done <= bars.length - 1 && kept.key.length === key.length && kept.key.every((v, i) => Object.is(v, key[i]));
  if (ok && kept!.bars !== bars) for (let i = kept!.first; i < kept!.done; i++) if (kept!.bars[i] !== bars[i]) {
    ok = false;
    break;
  }
  const held = ok ? kept! : { bars, key, first, done: first, points: [], offsets: [] };
  held.bars = bars;
  held.offsets.length = held.done - held.first;
  byIdx.set(layerIdx, held);
  return held;
}

export const computeClouds: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "clouds");
  if (!isOn(r) || bars.length === 0 || !Array.isArray(r.layers) || r.layers.length === 0) return {};
  let points: CloudPoint[] = [];
  let lines: CloudLine[] = [];
  r.layers.forEach((layer, idx) => {
    if (!layer || typeof layer !== "object" || (layer as Rec).layerEnabled !== true) return;
    const res = computeCloudLayer(bars, layer as Rec, idx, ctx, priceStep);
    // Long lists: joined with concat (a spread call would exhaust the stack); one layer's lists serve as they are.
    points = points.length === 0 ? res.points : points.concat(res.points);
    lines = lines.length === 0 ? res.lines : lines.concat(res.lines);
  });
  const out: Record<string, unknown> = {};
  if (points.length > 0) out.cloudsPoints = points;
  if (lines.length > 0) out.cloudsLines = lines;
  return out;
};

// Price levels read from the bars' cluster rows: unfinished auctions, stacked
// imbalances, repeated high-volume nodes and large-trade levels.

import { aggregateClusterLevels, clusterRowOf, groupExtremaRuns, PerBarMemo, toPointSeries } from "./helpers";
import { intervalOf, isOn, numberParam, recordOf, stepOf, wholeParam } from "./params";
import type { ClusterLevel, Computation, IndicatorBar, IndicatorContext } from "./types";

const total = (l: ClusterLevel) => l.bid + l.ask;

/** The step of the cluster-first computations. */
export const clusterFirstStep = (ctx: IndicatorContext, priceStep: number) => stepOf(ctx.clusterPriceStep, ctx.tickSize, priceStep);

/** The levels of a bar's cluster row at `step`, or none without a row. */
export function levelsOf(bar: IndicatorBar, step: number): readonly ClusterLevel[] | undefined {
  const row = clusterRowOf(bar);
  return row ? aggregateClusterLevels(row, step) : undefined;
}

// ---------------------------------------------------------------- unfinished business

interface Candidate {
  idx: number;
  isMax: boolean;
  x: number;
  y: number;
  finished: boolean;
}

export const computeUnfinishedBusiness: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "unfinishedBusiness");
  const n = bars.length;
  if (!isOn(r) || n <= 5) return {};
  const L = wholeParam(r.lookbackBars, 120, { min: 10, zeroIsMissing: true });
  const C = wholeParam(r.barsToConfirmReversal, 2, { min: 1, zeroIsMissing: true });
  const K = wholeParam(r.minClusterCount, 1, { min: 1, zeroIsMissing: true });
  const G = wholeParam(r.maxBarsBetweenClusters, 3, { min: 1, zeroIsMissing: true });
  const unfinished = r.auctionTypeToShow === "unfinished";
  const step = clusterFirstStep(ctx, priceStep);
  const cands: Candidate[] = [];
  for (let i = Math.max(0, n - L); i <= n - C - 1; i++) {
    const b = bars[i];
    const levels = levelsOf(b, step);
    if (!levels || levels.length === 0) continue;
    const later = bars[i + C].c;
    if (later < b.c) cands.push({ idx: i, isMax: true, x: b.x, y: b.h, finished: levels[levels.length - 1].bid <= 0 });
    else if (later > b.c) cands.push({ idx: i, isMax: false, x: b.x, y: b.l, finished: levels[0].ask <= 0 });
  }
  const kept: Candidate[] = [];
  for (const run of groupExtremaRuns(cands)) {
    let cluster: Candidate[] = [];
    const close = () => {
      if (cluster.length >= K) for (const c of cluster) kept.push(c);
      cluster = [];
    };
    for (const c of run) {
      if (cluster.length > 0 && c.idx - cluster[cluster.length - 1].idx > G) close();
      cluster.push(c);
    }
    close();
  }
  kept.sort((a, b) => a.idx - b.idx);
  const pick = (isMax: boolean) => toPointSeries(kept.filter((c) => c.isMax === isMax && c.finished !== unfinished));
  const empty = { x: [], y: [] };
  return unfinished
    ? { unfinishedMaxPoints: pick(true), unfinishedMinPoints: pick(false), finishedMaxPoints: empty, finishedMinPoints: { x: [], y: [] } }
    : { unfinishedMaxPoints: empty, unfinishedMinPoints: { x: [], y: [] }, finishedMaxPoints: pick(true), finishedMinPoints: pick(false) };
};

// ---------------------------------------------------------------- stacked imbalance

export interface StackedImbalanceLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
  volume: number;
  totalVolume: number;
  isActive: boolean;
}

/** An imbalance ratio setting: percent above 20, else a plain ratio; at least 1.01. */
export const imbalanceRatio = (v: unknown, fallback = 150) => {
  const n = numberParam(v, fallback);
  return Math.max(1.01, n > 20 ? n / 100 : n);
};

interface OpenLine {
  start: number;
  volume: number;
  totalVolume: number;
}

/**
 * Open lines in opening order, keyed by their place on the step grid (a line sits
 * at a level middle, grid number × step + step / 2), so that the lines a bar crosses
 * are found by walking the grid numbers of its range rather than every open line.
 */
class OpenLines {
  readonly byPrice = new Map<number, OpenLine & { seq: number }>();
  private readonly byNumber = new Map<number, number>();
  private seq = 0;

  constructor(private readonly step: number) {}

  private numberOf(price: number): number {
    return Math.round((price - this.step / 2) / this.step);
  }

  /** Opens a line unless one is open at that price (that one keeps its older start). */
  open(price: number, line: OpenLine): void {
    if (this.byPrice.has(price)) return;
    this.byPrice.set(price, { ...line, seq: this.seq++ });
    this.byNumber.set(this.numberOf(price), price);
  }

  /** Removes and returns the lines priced within [lo, hi], in opening order. */
  takeWithin(lo: number, hi: number): [number, OpenLine][] {
    const hit: [number, OpenLine & { seq: number }][] = [];
    const first = this.numberOf(lo) - 1;
    const last = this.numberOf(hi) + 1;
    const take = (price: number) => {
      if (price < lo || price > hi) return;
      hit.push([price, this.byPrice.get(price)!]);
    };
    if (last - first > this.byPrice.size) for (const price of this.byPrice.keys()) take(price);
    else for (let k = first; k <= last; k++) {
      const price = this.byNumber.get(k);
      if (price !== undefined) take(price);
    }
    for (const [price] of hit) {
      this.byPrice.delete(price);
      this.byNumber.delete(this.numberOf(price));
    }
    return hit.sort((x, y) => x[1].seq - y[1].seq);
  }
}

/**
 * The runs of a stacked-imbalance scan over `levels` (bid side = sold, ask side =
 * bought volume). Buy runs walk upwards, sell runs downwards; each run is the list of
 * [level index, volume] of its levels.
 */
export function imbalanceRuns(levels: readonly ClusterLevel[], R: number, ignoreZero: boolean, buy: boolean): [number, number][][] {
  const runs: [number, number][][] = [];
  let run: [number, number][] = [];
  const commit = () => {
    runs.push(run);
    run = [];
  };
  const count = levels.length;
  if (buy) {
    for (let k = 0; k + 1 < count; k++) {
      const lowerBid = levels[k].ask;
      const upperAsk = levels[k + 1].bid;
      const pass = ignoreZero ? lowerBid > 0 && upperAsk > 0 && lowerBid / upperAsk >= R : upperAsk > 0 ? lowerBid / upperAsk >= R : lowerBid > 0;
      if (pass) run.push([k, lowerBid]);
      else commit();
    }
  } else {
    for (let k = count - 1; k >= 1; k--) {
      const upperAsk = levels[k].bid;
      const lowerBid = levels[k - 1].ask;
      const pass = ignoreZero ? upperAsk > 0 && lowerBid > 0 && upperAsk / lowerBid >= R : lowerBid > 0 ? upperAsk / lowerBid >= R : upperAsk > 0;
      if (pass) run.push([k, upperAsk]);
      else commit();
    }
  }
  commit();
  return runs;
}

const MAX_SCANNED_BARS = 4000;
const stackedMemo = new PerBarMemo<{ buy: boolean; run: [number, number][]; tot: number }[]>();
const MAX_STACKED_LINES = 1200;

export const computeStackedImbalance: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "stackedImbalance");
  const n = bars.length;
  if (!isOn(r) || n <= 2) return {};
  const R = imbalanceRatio(r.imbalanceRatio);
  const N = wholeParam(r.consecutiveLevels, 3, { min: 2 });
  const M = numberParam(r.minVolume, 0, { min: 0 });
  const D = numberParam(r.lookbackDays, 0, { min: 0, max: 365 });
  const ignoreZero = r.ignoreZeroValues === true;
  const step = stepOf(priceStep, ctx.clusterPriceStep, ctx.tickSize);
  const H = intervalOf(ctx.intervalSec, bars, 86400) / 2;
  const last = bars[n - 1];
  let first = 0;
  if (D > 0) {
    const from = last.x - D * 86400;
    const i = bars.findIndex((b) => b.x >= from);
    first = i < 0 ? 0 : i;
  }
  first = Math.max(first, n - MAX_SCANNED_BARS);
  const buyOpen = new OpenLines(step);
  const sellOpen = new OpenLines(step);
  const closed: StackedImbalanceLine[] = [];
  const closeCrossed = (open: OpenLines, bar: IndicatorBar, isBuy: boolean) => {
    for (const [price, line] of open.takeWithin(bar.l, bar.h)) {
      closed.push({ price, startX: bars[line.start].x + H, endX: bar.x - H, isBuy, volume: line.volume, totalVolume: line.totalVolume, isActive: false });
    }
  };
  for (let i = first; i < n; i++) {
    const bar = bars[i];
    const levels = levelsOf(bar, step);
    if (!levels) continue;
    if (i !== n - 1) {
      closeCrossed(buyOpen, bar, true);
      closeCrossed(sellOpen, bar, false);
    }
    // The runs a bar opens depend on its row alone.
    const runs = stackedMemo.get(r, clusterRowOf(bar)!, [step], () => {
      const found: { buy: boolean; run: [number, number][]; tot: number }[] = [];
      for (const buy of [true, false]) {
        for (const run of imbalanceRuns(levels, R, ignoreZero, buy)) {
          if (run.length < N) continue;
          let tot = 0;
          for (const [, v] of run) if (Number.isFinite(v)) tot += v;
          if (tot >= M) found.push({ buy, run, tot });
        }
      }
      return found;
    });
    for (const { buy, run, tot } of runs) {
      const open = buy ? buyOpen : sellOpen;
      for (const [k, v] of run) open.open(levels[k].price + step / 2, { start: i, volume: v, totalVolume: tot });
    }
  }
  const end = last.x + H;
  const openLines: StackedImbalanceLine[] = [];
  for (const [open, isBuy] of [[buyOpen, true], [sellOpen, false]] as const) {
    for (const [price, line] of open.byPrice) {
      openLines.push({ price, startX: bars[line.start].x + H, endX: end, isBuy, volume: line.volume, totalVolume: line.totalVolume, isActive: true });
    }
  }
  let lines = [...closed, ...openLines];
  if (lines.length > MAX_STACKED_LINES) {
    lines = lines.sort((a, b) => a.endX - b.endX || a.startX - b.startX).slice(-MAX_STACKED_LINES);
  }
  return { stackedImbalanceLines: lines };
};

// ---------------------------------------------------------------- multiple HVN

export interface LevelLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
  isActive: boolean;
}

export const computeMultipleHvn: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "multipleHVN");
  const n = bars.length;
  if (!isOn(r) || n <= 1) return {};
  const L = wholeParam(r.lookbackBars, 100, { min: 10 });
  const cv = ctx.clusterValues as { minValue?: unknown } | undefined;
  const V = Math.max(numberParam(r.minVolume, 0, { min: 0 }), numberParam(cv?.minValue, 0, { min: 0 }));
  const minCount = wholeParam(r.minHVNCount, 2, { min: 2 });
  const G = wholeParam(r.maxBarsBetweenHVN, 3, { min: 1 });
  const tolTicks = numberParam(r.priceToleranceTicks, 5, { min: 1 });
  const tolPct = numberParam(r.priceTolerancePct, 0, { min: 0 });
  const away = numberParam(r.minFootprintsAway, 0, { min: 0 });
  const B = wholeParam(r.maxTouchesToBreakLine, 1, { min: 0 });
  const single = r.enableSingleHVN === true;
  const minTouches = wholeParam(r.minTouchesForSingleHVN, 2, { min: 1 });
  const step = clusterFirstStep(ctx, priceStep);
  const tol = (p: number) => Math.max(tolTicks * step, (Math.abs(p) * tolPct) / 100);
  const touches = (b: IndicatorBar, p: number) => b.l <= p + tol(p) && b.h >= p - tol(p);
  const lastX = bars[n - 1].x;

  const hvns: { x: number; price: number; idx: number }[] = [];
  for (let i = Math.max(0, n - L); i < n; i++) {
    const vp = bars[i].vp;
    if (!vp || !Array.isArray(vp.p) || vp.p.length === 0) continue;
    const levels = aggregateClusterLevels({ p: vp.p, b: vp.b ?? [], s: vp.s ?? [] }, step);
    let best: ClusterLevel | undefined;
    for (const l of levels) if (!best || total(l) > total(best)) best = l;
    if (best && total(best) > V) hvns.push({ x: bars[i].x, price: best.price + step / 2, idx: i });
  }

  const extend = (p: number, s: number): { endX: number; isActive: boolean } => {
    if (B === 0) return { endX: lastX, isActive: true };
    const dmin = away * step;
    let armed = dmin <= 0;
    let count = 0;
    for (let j = s + 1; j < n; j++) {
      const b = bars[j];
      if (!armed) {
        const dist = b.h < p ? p - b.h : b.l > p ? b.l - p : 0;
        if (dist < dmin) continue;
        armed = true;
      }
      if (touches(b, p) && ++count >= B) return { endX: b.x, isActive: false };
    }
    return { endX: lastX, isActive: true };
  };
  const isBuyAt = (price: number, prevIdx: number) => price <= (prevIdx >= 0 ? bars[prevIdx].c : price);

  const lines: LevelLine[] = [];
  if (single) {
    for (const h of hvns) {
      let count = 0;
      for (let j = h.idx + 1; j < n; j++) if (touches(bars[j], h.price)) count++;
      if (count < minTouches) continue;
      lines.push({ price: h.price, startX: h.x, ...extend(h.price, h.idx), isBuy: isBuyAt(h.price, h.idx - 1) });
    }
  } else {
    let k = 0;
    while (k < hvns.length) {
      const head = hvns[k];
      let lastIdx = head.idx;
      let m = k + 1;
      while (m < hvns.length) {
        const h = hvns[m];
        if (h.idx - lastIdx > G || Math.abs(h.price - head.price) > tol(head.price)) break;
        lastIdx = h.idx;
        m++;
      }
      if (m - k >= minCount) {
        const prev = k > 0 ? hvns[k - 1].idx : -1;
        lines.push({ price: head.price, startX: head.x, ...extend(head.price, head.idx), isBuy: isBuyAt(head.price, prev) });
        k = m;
      } else k++;
    }
  }
  return { multipleHVNLines: lines };
};

// ---------------------------------------------------------------- trades filter

export interface TradesFilterLine extends LevelLine {
  tradesCount: number;
}

export const computeTradesFilter: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "tradesFilter");
  const n = bars.length;
  if (!isOn(r) || n < 1) return {};
  const N = wholeParam(r.priceLevelsCount, 3, { min: 1 });
  const V = numberParam(r.minTradesFilter, 10, { min: 1 });
  const imbalance = r.useVolumeImbalance === true;
  const I = 1 + numberParam(r.imbalancePercent, 50) / 100;
  const D = numberParam(r.lookbackDays, 0, { min: 0 });
  const step = clusterFirstStep(ctx, priceStep);
  const lastNext = bars[n - 1].x + intervalOf(ctx.intervalSec, bars, 86400);
  const firstTouch = (p: number, i: number) => {
    for (let j = i + 1; j < n; j++) if (bars[j].l <= p && p <= bars[j].h) return bars[j].x;
    return lastNext;
  };
  let first = 0;
  if (D > 0) {
    const from = bars[n - 1].x - D * 86400;
    const i = bars.findIndex((b) => b.x >= from);
    first = i < 0 ? 0 : i;
  }
  const lines: TradesFilterLine[] = [];
  for (let i = first; i < n; i++) {
    const levels = levelsOf(bars[i], step);
    if (!levels) continue;
    const used = new Set<number>();
    const x = bars[i].x;
    const commit = (run: ClusterLevel[], isBuy: boolean) => {
      if (run.length < N) return;
      for (const l of run) {
        const price = l.price + step / 2;
        if (used.has(price)) continue;
        used.add(price);
        const endX = firstTouch(price, i);
        if (!(endX > x)) continue;
        lines.push({ price, startX: x, endX, isBuy, isActive: endX >= lastNext, tradesCount: total(l) });
      }
    };
    let run: ClusterLevel[] = [];
    if (!imbalance) {
      for (const l of levels) {
        if (total(l) >= V) run.push(l);
        else {
          commit(run, true);
          run = [];
        }
      }
      commit(run, true);
      continue;
    }
    for (let k = 0; k + 1 < levels.length; k++) {
      const lo = levels[k];
      const up = levels[k + 1];
      if (total(lo) < V) {
        run = [];
        continue;
      }
      if (up.ask > 0 ? lo.bid / up.ask >= I : lo.bid > 0) run.push(lo);
      else {
        commit(run, true);
        run = [];
      }
    }
    commit(run, true);
    run = [];
    for (let k = levels.length - 1; k >= 1; k--) {
      const up = levels[k];
      const lo = levels[k - 1];
      if (total(up) < V) {
        run = [];
        continue;
      }
      if (lo.bid > 0 ? up.ask / lo.bid >= I : up.ask > 0) run.push(up);
      else {
        commit(run, false);
        run = [];
      }
    }
    commit(run, false);
  }
  return { tradesFilterLines: lines };
};


// Price levels read from the bars' cluster rows: unfinished auctions, stacked
// imbalances, repeated high-volume nodes and large-trade levels.

import { aggregateClusterLevels, clusterRowOf, groupExtremaRuns, toPointSeries } from "./helpers";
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

/** One opening attempt at a price: the bar, its place among the bar's openings of that side, the run's volumes. */
interface Opening {
  bar: number;
  within: number;
  volume: number;
  totalVolume: number;
}

/** A line as the scan holds it: bar indexes, `end` the closing bar or -1 while open. */
interface HeldLine extends Opening {
  buy: boolean;
  price: number;
  end: number;
}

/**
 * Open lines of one side in opening order, keyed by their place on the step grid (a
 * line sits at a level middle, grid number × step + step / 2), so that the lines a
 * bar crosses are found by walking the grid numbers of its range rather than every
 * open line.
 */
class OpenLines {
  readonly byPrice = new Map<number, HeldLine>();
  private readonly byNumber = new Map<number, number>();

  constructor(private readonly step: number) {}

  private numberOf(price: number): number {
    return Math.round((price - this.step / 2) / this.step);
  }

  /** Opens a line unless one is open at that price (that one keeps its older start). */
  open(line: HeldLine): void {
    if (this.byPrice.has(line.price)) return;
    this.byPrice.set(line.price, line);
    this.byNumber.set(this.numberOf(line.price), line.price);
  }

  /** Removes and returns the lines priced within [lo, hi], in opening order. */
  takeWithin(lo: number, hi: number): HeldLine[] {
    const hit: HeldLine[] = [];
    const first = this.numberOf(lo) - 1;
    const last = this.numberOf(hi) + 1;
    const take = (price: number) => {
      if (price >= lo && price <= hi) hit.push(this.byPrice.get(price)!);
    };
    if (last - first > this.byPrice.size) for (const price of this.byPrice.keys()) take(price);
    else for (let k = first; k <= last; k++) {
      const price = this.byNumber.get(k);
      if (price !== undefined) take(price);
    }
    for (const l of hit) {
      this.byPrice.delete(l.price);
      this.byNumber.delete(this.numberOf(l.price));
    }
    return hit.sort(openingOrder);
  }
}

const openingOrder = (a: Opening, b: Opening) => a.bar - b.bar || a.within - b.within;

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
const MAX_STACKED_LINES = 1200;

interface StackedParams {
  R: number;
  N: number;
  M: number;
  ignoreZero: boolean;
  step: number;
}

/**
 * The scan of the stacked imbalance, kept between runs so that an appended bar costs
 * only its own work. Lines at different prices never meet, so the scan is the same
 * for every price: a bar with a row first closes the open lines within its range
 * (except the last bar, which closes nothing), then opens its runs' lines at prices
 * where none is open. The scan holds the bars [from, done) as closed ones; the last
 * bar's openings are laid over it on each read. A later start of the scanned span
 * (the 4,000-bar cap, the look-back days) changes a price only in the line it has
 * open across the new start: that line then begins at the price's first opening at
 * or after the start, and vanishes when there is none before its end.
 */
class StackedScan {
  bars: readonly IndicatorBar[] = [];
  done: number;
  readonly open: [OpenLines, OpenLines];
  /** Closed lines in closing order (and, per closing bar, buy lines before sell lines, each in opening order). */
  readonly closed: HeldLine[] = [];
  /** Every opening attempt per side and price, in bar order. */
  readonly openings: [Map<number, Opening[]>, Map<number, Opening[]>] = [new Map(), new Map()];

  constructor(readonly p: StackedParams, public from: number) {
    this.done = from;
    this.open = [new OpenLines(p.step), new OpenLines(p.step)];
  }

  /** The openings a bar's runs ask for, buy ones then sell ones, or none without a row. */
  attempts(bar: IndicatorBar): { buy: boolean; price: number; opening: Omit<Opening, "bar"> }[] | undefined {
    const { R, N, M, ignoreZero, step } = this.p;
    const levels = levelsOf(bar, step);
    if (!levels) return undefined;
    const out: { buy: boolean; price: number; opening: Omit<Opening, "bar"> }[] = [];
    const within = [0, 0];
    for (const buy of [true, false]) {
      for (const run of imbalanceRuns(levels, R, ignoreZero, buy)) {
        if (run.length < N) continue;
        let tot = 0;
        for (const [, v] of run) if (Number.isFinite(v)) tot += v;
        if (tot < M) continue;
        for (const [k, v] of run) out.push({ buy, price: levels[k].price + step / 2, opening: { within: within[buy ? 0 : 1]++, volume: v, totalVolume: tot } });
      }
    }
    return out;
  }

  /** Takes bar `i` as a closed bar. */
  advance(i: number): void {
    const bar = this.bars[i];
    const attempts = this.attempts(bar);
    this.done = i + 1;
    if (!attempts) return;
    for (const side of [0, 1] as const) {
      for (const l of this.open[side].takeWithin(bar.l, bar.h)) {
        l.end = i;
        this.closed.push(l);
      }
    }
    for (const a of attempts) {
      const side = a.buy ? 0 : 1;
      const { within, volume, totalVolume } = a.opening;
      let list = this.openings[side].get(a.price);
      if (!list) this.openings[side].set(a.price, (list = []));
      list.push({ bar: i, within, volume, totalVolume });
      const open = this.open[side];
      if (!open.byPrice.has(a.price)) open.open({ bar: i, within, volume, totalVolume, buy: a.buy, price: a.price, end: -1 });
    }
  }

  /** The first opening at a side and price in bars [lo, hi), or undefined. */
  firstOpening(side: 0 | 1, price: number, lo: number, hi: number): Opening | undefined {
    const list = this.openings[side].get(price);
    if (!list) return undefined;
    let a = 0;
    let b = list.length;
    while (a < b) {
      const m = (a + b) >> 1;
      if (list[m].bar < lo) a = m + 1;
      else b = m;
    }
    return a < list.length && list[a].bar < hi ? list[a] : undefined;
  }
}

const stackedScans = new WeakMap<object, StackedScan>();

const sameParams = (a: StackedParams, b: StackedParams) =>
  a.R === b.R && a.N === b.N && a.M === b.M && a.ignoreZero === b.ignoreZero && a.step === b.step;

/** The kept scan when `bars` extends the bars it has taken as closed, else a new one. */
function scanFor(owner: object, bars: readonly IndicatorBar[], p: StackedParams, from: number): StackedScan {
  const kept = stackedScans.get(owner);
  let ok = !!kept && sameParams(kept.p, p) && kept.from <= from && kept.done <= bars.length - 1;
  if (ok && kept!.bars !== bars) for (let i = 0; i < kept!.done; i++) if (kept!.bars[i] !== bars[i]) {
    ok = false;
    break;
  }
  const scan = ok ? kept! : new StackedScan(p, from);
  scan.bars = bars;
  stackedScans.set(owner, scan);
  return scan;
}

export const computeStackedImbalance: Computation = (bars, settings, ctx, priceStep) => {
  const r = recordOf(settings, "stackedImbalance");
  const n = bars.length;
  if (!isOn(r) || n <= 2) return {};
  const p: StackedParams = {
    R: imbalanceRatio(r.imbalanceRatio),
    N: wholeParam(r.consecutiveLevels, 3, { min: 2 }),
    M: numberParam(r.minVolume, 0, { min: 0 }),
    ignoreZero: r.ignoreZeroValues === true,
    step: stepOf(priceStep, ctx.clusterPriceStep, ctx.tickSize),
  };
  const D = numberParam(r.lookbackDays, 0, { min: 0, max: 365 });
  const H = intervalOf(ctx.intervalSec, bars, 86400) / 2;
  const last = bars[n - 1];
  let first = 0;
  if (D > 0) {
    const from = last.x - D * 86400;
    const i = bars.findIndex((b) => b.x >= from);
    first = i < 0 ? 0 : i;
  }
  first = Math.max(first, n - MAX_SCANNED_BARS);
  const scan = scanFor(r, bars, p, first);
  while (scan.done < n - 1) scan.advance(scan.done);

  // The last bar opens lines where none is open; it closes nothing.
  const lastOpened: HeldLine[][] = [[], []];
  const lastAttempts = new Map<string, Opening>();
  for (const a of scan.attempts(last) ?? []) {
    const side = a.buy ? 0 : 1;
    const opening: Opening = { bar: n - 1, ...a.opening };
    lastAttempts.set(`${side}:${a.price}`, opening);
    if (!scan.open[side].byPrice.has(a.price)) lastOpened[side].push({ ...opening, buy: a.buy, price: a.price, end: -1 });
  }
  // A line held from before the scanned span's start begins again at its price's first opening within the span.
  const moved = (l: HeldLine): HeldLine | undefined => {
    if (l.bar >= first) return l;
    const side = l.buy ? 0 : 1;
    const hi = l.end < 0 ? n - 1 : l.end;
    const o = scan.firstOpening(side, l.price, first, hi) ?? (l.end < 0 ? lastAttempts.get(`${side}:${l.price}`) : undefined);
    return o ? { ...l, ...o } : undefined;
  };
  const toLine = (l: HeldLine): StackedImbalanceLine => ({
    price: l.price,
    startX: bars[l.bar].x + H,
    endX: l.end < 0 ? last.x + H : bars[l.end].x - H,
    isBuy: l.buy,
    volume: l.volume,
    totalVolume: l.totalVolume,
    isActive: l.end < 0,
  });
  // Closed lines that end before the span are outside it.
  let lo = 0;
  let hi = scan.closed.length;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (scan.closed[m].end < first) lo = m + 1;
    else hi = m;
  }
  const openHeld: HeldLine[] = [];
  for (const side of [0, 1] as const) {
    const sideLines: HeldLine[] = [];
    for (const l of scan.open[side].byPrice.values()) {
      const m = moved(l);
      if (m) sideLines.push(m);
    }
    for (const l of lastOpened[side]) sideLines.push(l);
    sideLines.sort(openingOrder);
    for (const l of sideLines) openHeld.push(l);
  }
  // The order of a full scan: closed lines by closing bar, buy before sell, in opening order; then the open ones.
  const scanOrder = (a: HeldLine, b: HeldLine) =>
    (a.end < 0 ? Infinity : a.end) - (b.end < 0 ? Infinity : b.end) || Number(!a.buy) - Number(!b.buy) || openingOrder(a, b);
  if (lo > 4096 && lo > scan.closed.length / 2) {
    // Lines that ended before the span never come back: drop them once they are many.
    scan.closed.splice(0, lo);
    scan.from = first;
    lo = 0;
  }
  const closedCount = scan.closed.length - lo;
  if (closedCount + openHeld.length <= MAX_STACKED_LINES) {
    const held: HeldLine[] = [];
    for (let k = lo; k < scan.closed.length; k++) {
      const m = moved(scan.closed[k]);
      if (m) held.push(m);
    }
    held.sort(scanOrder);
    for (const l of openHeld) held.push(l);
    return { stackedImbalanceLines: held.map(toLine) };
  }
  // Over the cap: the lines with the latest ends and starts, taken from the end of the closing order.
  const pool: HeldLine[] = [...openHeld];
  for (let k = scan.closed.length - 1; k >= lo; ) {
    if (pool.length >= MAX_STACKED_LINES) break;
    const end = scan.closed[k].end;
    for (; k >= lo && scan.closed[k].end === end; k--) {
      const m = moved(scan.closed[k]);
      if (m) pool.push(m);
    }
  }
  const lines = pool.sort(scanOrder).map(toLine);
  if (lines.length <= MAX_STACKED_LINES) return { stackedImbalanceLines: lines };
  return { stackedImbalanceLines: lines.sort((a, b) => a.endX - b.endX || a.startX - b.startX).slice(-MAX_STACKED_LINES) };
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

/** A level a bar marks for the trades filter, and the first later bar that touched its price (-1: none yet). */
interface TradesMark {
  bar: number;
  price: number;
  isBuy: boolean;
  tradesCount: number;
  touchedAt: number;
}

/** The marked levels of bars [first, done) in bar order, with the untouched ones tested against each bar taken. */
interface HeldTradesMarks {
  bars: readonly IndicatorBar[];
  key: readonly number[];
  first: number;
  done: number;
  marks: TradesMark[];
  offsets: number[];
  untouched: TradesMark[];
}

const heldTrades = new WeakMap<object, HeldTradesMarks>();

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
  const last = bars[n - 1];
  const lastNext = last.x + intervalOf(ctx.intervalSec, bars, 86400);
  let first = 0;
  if (D > 0) {
    const from = last.x - D * 86400;
    const i = bars.findIndex((b) => b.x >= from);
    first = i < 0 ? 0 : i;
  }
  /** The levels bar `i` marks, in the order of its runs; each price once. */
  const marksOf = (i: number): TradesMark[] => {
    const levels = levelsOf(bars[i], step);
    const out: TradesMark[] = [];
    if (!levels) return out;
    const used = new Set<number>();
    const commit = (run: ClusterLevel[], isBuy: boolean) => {
      if (run.length < N) return;
      for (const l of run) {
        const price = l.price + step / 2;
        if (used.has(price)) continue;
        used.add(price);
        out.push({ bar: i, price, isBuy, tradesCount: total(l), touchedAt: -1 });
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
      return out;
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
    return out;
  };
  // The bars before the last keep their marks and touches between runs; the last bar is laid over them on each run.
  const key = [N, V, I, Number(imbalance), step];
  const kept = heldTrades.get(r);
  let ok = !!kept && kept.first <= first && kept.done <= n - 1 && kept.key.every((v, i) => Object.is(v, key[i]));
  if (ok && kept!.bars !== bars) for (let i = kept!.first; i < kept!.done; i++) if (kept!.bars[i] !== bars[i]) {
    ok = false;
    break;
  }
  const held: HeldTradesMarks = ok ? kept! : { bars, key, first, done: first, marks: [], offsets: [], untouched: [] };
  held.bars = bars;
  heldTrades.set(r, held);
  for (; held.done < n - 1; held.done++) {
    const j = held.done;
    const b = bars[j];
    held.untouched = held.untouched.filter((m) => {
      if (!(b.l <= m.price && m.price <= b.h)) return true;
      m.touchedAt = j;
      return false;
    });
    held.offsets.push(held.marks.length);
    for (const m of marksOf(j)) {
      held.marks.push(m);
      held.untouched.push(m);
    }
  }
  const at = first - held.first;
  const lines: TradesFilterLine[] = [];
  const emit = (m: TradesMark) => {
    const x = bars[m.bar].x;
    let endX = lastNext;
    if (m.touchedAt >= 0) endX = bars[m.touchedAt].x;
    else if (m.bar < n - 1 && last.l <= m.price && m.price <= last.h) endX = last.x;
    if (!(endX > x)) return;
    lines.push({ price: m.price, startX: x, endX, isBuy: m.isBuy, isActive: endX >= lastNext, tradesCount: m.tradesCount });
  };
  for (let k = at < held.offsets.length ? held.offsets[at] : held.marks.length; k < held.marks.length; k++) emit(held.marks[k]);
  for (const m of marksOf(n - 1)) emit(m);
  return { tradesFilterLines: lines };
};

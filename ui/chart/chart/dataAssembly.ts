// The chart's data rules as plain functions: which answers are current, how bars
// are built from candles, gaps, the forming-bar row of hourly charts, the dominant
// price step, the visible slices and the merged cluster rows, and the live end
// extension of the request window.

import { alignBarTime, dedupeBarsByTime, richerClusterRow } from "./helpers";
import type { CandleRecord, ChartBar, ClusterRow, FetchMeta, StreamCandle, StreamTrade, TradeList, ValueRange } from "./types";

/** A time in seconds; values of 1e12 or more are milliseconds. */
export const toSeconds = (t: number) => (t >= 1e12 ? Math.floor(t / 1000) : t);

export const DAY_MS = 86_400_000;

/** The end of the candle request: a day further for TPO charts. */
export const candleEndMs = (endMs: number, tpoOnly: boolean) => (tpoOnly ? endMs + DAY_MS : endMs);

/** The request the chart would make now, against which answers are judged. */
export interface ChartRequest {
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  sessionId: number;
}

const sameSeries = (m: FetchMeta, r: ChartRequest) => m.symbol === r.symbol && m.interval === r.interval && m.sessionId === r.sessionId;

export function candlesCurrent(m: FetchMeta | null, r: ChartRequest, tpoOnly: boolean): boolean {
  return !!m && sameSeries(m, r) && m.startMs === r.startMs && m.endMs === candleEndMs(r.endMs, tpoOnly);
}

export function volumesCurrent(m: FetchMeta | null, r: ChartRequest, intervalSec: number): boolean {
  return !!m && sameSeries(m, r) && m.startMs === r.startMs && m.endMs >= r.endMs - Math.max(4 * intervalSec * 1000, 60_000);
}

/** The forming-bar answer (interval "15m") against the 15-minute window it was asked for. */
export function formingCurrent(m: FetchMeta | null, symbol: string, sessionId: unknown, window: { startMs: number; endMs: number }): boolean {
  return !!m && m.symbol === symbol && m.interval === "15m" && m.sessionId === sessionId && m.startMs === window.startMs && m.endMs >= window.endMs - 3_600_000;
}

export function heatmapCurrent(m: FetchMeta | null, r: ChartRequest): boolean {
  return !!m && sameSeries(m, r) && m.startMs === r.startMs && m.endMs >= r.endMs;
}

/** Open interest and statistics: the exact window. */
export function spanCurrent(m: FetchMeta | null, r: ChartRequest): boolean {
  return !!m && sameSeries(m, r) && m.startMs === r.startMs && m.endMs === r.endMs;
}

export function barFromCandle(c: CandleRecord): ChartBar {
  return { x: toSeconds(c.open_time), o: c.open, h: c.high, l: c.low, c: c.close, vb: c.vb, vs: c.vs, tb: c.tb, ts: c.ts };
}

/**
 * The bar list after a current candle answer. An empty answer keeps the bars; a
 * live bar one interval after the last fetched bar stays; when times and prices
 * are unchanged the same list comes back.
 */
export function barsFromCandles(current: ChartBar[], candles: readonly CandleRecord[], intervalSec: number): ChartBar[] {
  if (candles.length === 0) return current;
  const fresh = candles.map(barFromCandle);
  const next = fresh[fresh.length - 1].x + intervalSec;
  const live = current.find((b) => b.x === next);
  const rest = live ? current.filter((b) => b !== live) : current;
  if (
    rest.length === fresh.length &&
    rest.every((b, i) => {
      const f = fresh[i];
      return b.x === f.x && b.o === f.o && b.h === f.h && b.l === f.l && b.c === f.c;
    })
  ) {
    return current;
  }
  return dedupeBarsByTime(live ? [...fresh, live] : fresh);
}

/**
 * The open time (as the candles carry it) of the first candle that follows a gap
 * of more than half an interval, or null.
 */
export function firstGap(candles: readonly CandleRecord[], intervalSec: number): number | null {
  for (let i = 1; i < candles.length; i++) {
    const a = candles[i - 1];
    const b = candles[i];
    const ms = b.open_time >= 1e12;
    const half = (intervalSec * (ms ? 1000 : 1)) / 2;
    const closeA = a.close_time ?? a.open_time;
    if (b.open_time - (closeA + 1) > half) return b.open_time;
  }
  return null;
}

/**
 * The gap that should ask for a refresh, or null. A gap in the source data comes
 * back after every refetch, so each gap (symbol, interval, first gap time) asks
 * once: `asked` remembers them across the remounts that a refresh causes.
 */
export function gapToRefresh(asked: Set<string>, symbol: string, interval: string, candles: readonly CandleRecord[], intervalSec: number): number | null {
  if (candles.length < 2) return null;
  const gap = firstGap(candles, intervalSec);
  if (gap === null) return null;
  const key = `${symbol}|${interval}|${gap}`;
  if (asked.has(key)) return null;
  asked.add(key);
  return gap;
}

/** The window of the forming-bar request, or null when none is made. */
export function formingWindow(startMs: number, endMs: number, lastBarTime: number, intervalSec: number): { startMs: number; endMs: number } | null {
  if (intervalSec < 3600 || !(lastBarTime > 0)) return null;
  return {
    startMs: Math.max(startMs, lastBarTime * 1000 - 900_000),
    endMs: Math.min(endMs, (lastBarTime + intervalSec) * 1000 + 900_000),
  };
}

/** The last bar's cluster row summed from the accepted 15-minute rows, or null. */
export function formingBarRow(rows: readonly ClusterRow[], lastBarTime: number, intervalSec: number): ClusterRow | null {
  const totals = new Map<number, { b: number; s: number }>();
  const fin = (v: number) => (Number.isFinite(v) ? v : 0);
  for (const r of rows) {
    if (!(r.t >= lastBarTime && r.t < lastBarTime + intervalSec) || !r.p || !r.b || !r.s) continue;
    const n = Math.min(r.p.length, r.b.length, r.s.length);
    for (let i = 0; i < n; i++) {
      if (!Number.isFinite(r.p[i])) continue;
      const price = Math.round(r.p[i] * 1e8) / 1e8;
      const cell = totals.get(price) ?? { b: 0, s: 0 };
      cell.b += fin(r.b[i]);
      cell.s += fin(r.s[i]);
      totals.set(price, cell);
    }
  }
  if (totals.size === 0) return null;
  const p = [...totals.keys()].sort((x, y) => x - y);
  return { t: lastBarTime, p, b: p.map((k) => totals.get(k)!.b), s: p.map((k) => totals.get(k)!.s), pg: 0 };
}

/** The most frequent positive `pg` of the rows, ties to the one met first; 0 for none. */
export function dominantPriceStep(rows: readonly ClusterRow[]): number {
  const counts = new Map<number, number>();
  for (const r of rows) if (r.pg > 0) counts.set(r.pg, (counts.get(r.pg) ?? 0) + 1);
  let best = 0;
  let bestCount = 0;
  // a Map keeps the order of first appearance, so a tie stays with the earlier value
  for (const [pg, n] of counts) {
    if (n > bestCount) {
      best = pg;
      bestCount = n;
    }
  }
  return best;
}

/** The bars in view, with a margin of 5 s; all bars without a range. */
export function visibleBarsOf(bars: ChartBar[], range: ValueRange | null): ChartBar[] {
  if (!range) return bars;
  const lo = range.min - 5;
  const hi = range.max + 5;
  let i = lowerX(bars, lo);
  const out: ChartBar[] = [];
  for (; i < bars.length && bars[i].x <= hi; i++) out.push(bars[i]);
  return out;
}

function lowerX(bars: ChartBar[], x: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].x < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Count, first and last time: equal signatures mean the same visible bars. */
export function barsSignature(bars: ChartBar[]): string {
  return bars.length === 0 ? "" : `${bars.length}|${bars[0].x}|${bars[bars.length - 1].x}`;
}

/** The kept trades near the view (all of them without a range); none before the first data set is ready. */
export function visibleTradesOf(trades: TradeList, range: ValueRange | null, intervalSec: number, ready: boolean): TradeList {
  if (!ready) return NO_TRADES;
  if (!range) return trades;
  const lo = range.min * 1000 - intervalSec * 1000;
  const hi = range.max * 1000 + intervalSec * 1000;
  const out: StreamTrade[] = [];
  for (const t of trades) if (t.t >= lo && t.t <= hi) out.push(t);
  return out;
}
const NO_TRADES: StreamTrade[] = [];

export interface MergeInputs {
  rows: readonly ClusterRow[];
  range: ValueRange | null;
  lastBarTime: number;
  interval: string;
  trades: TradeList;
  liveCandle: StreamCandle | undefined;
  formingRow: ClusterRow | null;
  wsRows: readonly ClusterRow[];
}

/** Fetched cluster rows in view with the live rows merged in, and the forming bar filled when it has none. */
export function mergeClusterRows(m: MergeInputs): ClusterRow[] {
  if (!m.range) return [];
  const lo = m.range.min - 1;
  const hi = m.range.max + 1;
  const inView = (t: number) => t >= lo && t <= hi;
  let out = m.rows.filter((r) => inView(r.t));
  const lastVisible = inView(m.lastBarTime);
  if (m.wsRows.length > 0) {
    const live = m.wsRows.filter((r) => inView(r.t) && r.p && r.p.length > 0);
    const byT = new Map(live.map((r) => [r.t, r]));
    const used = new Set<number>();
    out = out.map((r) => {
      const w = byT.get(r.t);
      if (!w) return r;
      used.add(r.t);
      if (r.t === m.lastBarTime) return richerClusterRow(r, w);
      return w.p.length > r.p.length ? w : r;
    });
    for (const w of live) if (!used.has(w.t)) out.push(w);
  }
  const hasLast = out.some((r) => r.t === m.lastBarTime && r.p && r.p.length > 0);
  if (!hasLast) {
    if (m.formingRow) {
      out = out.filter((r) => r.t !== m.lastBarTime);
      out.push(m.formingRow);
    } else if (lastVisible && m.liveCandle) {
      const c = m.liveCandle;
      let n = 0;
      for (const t of m.trades) if (alignBarTime(Math.floor(t.t / 1000), m.interval) === m.lastBarTime && ++n >= 5) break;
      if ((c.vb ?? 0) + (c.vs ?? 0) > 0 && n < 5) out.push({ t: m.lastBarTime, p: [c.close], b: [c.vb ?? 0], s: [c.vs ?? 0], pg: 0 });
    }
  }
  return out;
}

/** The request end after the live end extension: the end of the forming bar when it lies half a bar or more ahead. */
export function extendedEndMs(endMs: number, nowMs: number, intervalSec: number): number {
  const I = intervalSec * 1000;
  if (!(I > 0)) return endMs;
  const B = Math.ceil(nowMs / I) * I;
  return B - endMs > I / 2 ? B : endMs;
}

export const liveEndPeriodMs = (intervalSec: number) => Math.min(Math.max(2 * intervalSec * 1000, 60_000), 120_000);

/**
 * Moves the request end forward while the chart is live: tests at once and then on
 * a timer; `setEnd` receives each new end. Returns the stop function.
 */
export function startLiveEndExtension(getEnd: () => number, setEnd: (ms: number) => void, intervalSec: number, now: () => number = Date.now): () => void {
  const test = () => {
    const end = getEnd();
    const next = extendedEndMs(end, now(), intervalSec);
    if (next !== end) setEnd(next);
  };
  test();
  const timer = setInterval(test, liveEndPeriodMs(intervalSec));
  return () => clearInterval(timer);
}

/** Candle records of the latest answer with an open time in [from, to) seconds. */
export function countCandlesIn(candles: readonly CandleRecord[], from: number, to: number): number {
  let n = 0;
  for (const c of candles) {
    const t = toSeconds(c.open_time);
    if (t >= from && t < to) n++;
  }
  return n;
}

export function countRowsIn(rows: readonly ClusterRow[], from: number, to: number): number {
  let n = 0;
  for (const r of rows) if (r.t >= from && r.t < to) n++;
  return n;
}

export type IndicatorSettingsMap = Record<string, Record<string, unknown> | undefined> | undefined;

export const enabledIn = (s: IndicatorSettingsMap, key: string) => s?.[key]?.enabled === true;

export interface Capabilities {
  heatmap: boolean;
  openInterest: boolean;
  stats: boolean;
}

/** Which of the optional series the chart asks for, from its features and indicators. */
export function seriesWanted(s: IndicatorSettingsMap, caps: Capabilities, heatmapMode: boolean, exchange: string | undefined) {
  const on = (k: string) => enabledIn(s, k);
  const depths = s?.obImbalance?.depths;
  const heatmap =
    caps.heatmap &&
    (heatmapMode ||
      (on("obImbalance") && Array.isArray(depths) && depths.length > 0) ||
      ["heatmap", "netLongs", "netShorts", "netLongsShorts", "obDepthOverlay"].some(on));
  return {
    heatmap,
    spotBook: caps.heatmap && on("diamondAlerts") && exchange === "binancef",
    stats: caps.stats && ["liquidations", "netLongs", "netShorts", "netLongsShorts", "liquidationMap"].some(on),
    openInterest: caps.openInterest && ["openInterest", "liqLevels", "participationRatio", "transferOfContracts", "anchoredOi"].some(on),
    ratios: on("longShortRatio") || on("whaleRetailDelta"),
    funding: on("fundingRate"),
    liquidations: on("enhancedLiquidations"),
    orderBook: on("domOnChart"),
  };
}

/** A flag counts as available unless the descriptor sets it to false. */
export function capabilitiesOf(record: Partial<Record<string, unknown>> | null | undefined): Capabilities {
  return { heatmap: record?.heatmap !== false, openInterest: record?.openInterest !== false, stats: record?.stats !== false };
}

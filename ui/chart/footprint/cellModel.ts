// The footprint cell model: from the chart's bars, cluster rows and live trades it
// builds the cells of the bars in view with their values, proportions, POC, value
// area, imbalance flags, filter matches and gaps. It is pure and rebuilt per draw;
// only the three input caches at the end survive between draws.

import type { ChartBar, ClusterRow, StreamTrade, TradeList } from "../chart/types";
import { isTradeCountPreset, presetCells, type ClusterMode, type PresetCells } from "./presetFamily";

export interface FootprintCell {
  bid: number;
  ask: number;
  bidCount: number;
  askCount: number;
}

export interface ValueFilter {
  dataType?: string;
  filterMode?: string;
  minValue?: number | string | null;
  maxValue?: number | string | null;
  backgroundColor?: string;
  textColor?: string;
}

/** The cluster value settings as stored; every key may be missing. */
export type ClusterValueSettings = Record<string, unknown>;

export interface FilterMatch {
  bg?: string;
  text?: string;
}

export interface CellValues {
  counts: number;
  sideBid: number;
  sideAsk: number;
  delta: number;
  total: number;
  trades: number;
  main: number;
  proportion: number;
  volumeDelta: number;
}

export interface ModelCell {
  level: number;
  cell: FootprintCell;
  v: CellValues;
  hidden: boolean;
  mainI: number;
  /** the base the main intensity divides by */
  valueBase: number;
  deltaI: number;
  profileLen: number;
  thresholdPassed: boolean;
  leftLen: number;
  leftColorI: number;
  rightLen: number;
  rightColorI: number;
  bidDom: boolean;
  askDom: boolean;
  match: { both?: FilterMatch; left?: FilterMatch; right?: FilterMatch };
  isPoc: boolean;
}

export interface ModelBar {
  bar: ChartBar;
  step: number;
  forming: boolean;
  cells: ModelCell[];
  full: Map<number, FootprintCell>;
  maxValue: number;
  maxDelta: number;
  maxTrades: number;
  poc?: number;
  valueArea?: { vah: number; val: number };
  gaps: number[];
}

export interface Maxima {
  value: number;
  delta: number;
  trades: number;
}

export interface FootprintModel {
  intervalSec: number;
  preset: PresetCells;
  tradeCount: boolean;
  bars: ModelBar[];
  formingTime?: number;
  visible: Maxima;
  all: Maxima;
}

export interface FootprintInput {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
  bars: ChartBar[];
  rows: readonly ClusterRow[];
  trades: TradeList;
  interval: string;
  step: number;
  presetId?: string;
  clusterMode: ClusterMode;
  settings?: ClusterValueSettings;
  filters?: ValueFilter[];
  pocBasis?: string;
  minValue?: number;
  nowMs?: number;
  caches?: FootprintCaches;
}

const UNITS: Record<string, number> = { m: 60, h: 3600, d: 86400, w: 604800 };

export function footprintIntervalSeconds(interval: string): number {
  const unit = UNITS[interval.slice(-1)];
  if (!unit) return 60;
  const n = Number(interval.slice(0, -1));
  return Number.isFinite(n) && n > 0 ? n * unit : unit;
}

export function snapToStep(price: number, step: number): number {
  return Math.floor(price / step + 0.5) * step;
}

export function toEpochMs(t: number, nowMs: number = Date.now()): number {
  if (!Number.isFinite(t)) return nowMs;
  if (t > 1e14) return Math.floor(t / 1000);
  if (t > 1e12) return Math.floor(t);
  return Math.floor(t * 1000);
}

/** Bar-open time in seconds of a time in seconds; weekly bars open on Monday. */
export function barOpenTime(sec: number, interval: string, intervalSec: number): number {
  if (interval.endsWith("w")) return Math.floor((sec - 345_600) / intervalSec) * intervalSec + 345_600;
  return Math.floor(sec / intervalSec) * intervalSec;
}

export function rowsByTime(rows: readonly ClusterRow[]): Map<number, ClusterRow> {
  const out = new Map<number, ClusterRow>();
  for (const r of rows) {
    if (!r || !Array.isArray(r.p) || !Array.isArray(r.b) || !Array.isArray(r.s)) continue;
    if (r.p.length !== r.b.length || r.p.length !== r.s.length) continue;
    out.set(r.t, r);
  }
  return out;
}

export function tradeBuckets(trades: Iterable<StreamTrade>, interval: string, nowMs: number = Date.now()): Map<number, StreamTrade[]> {
  const sec = footprintIntervalSeconds(interval);
  const out = new Map<number, StreamTrade[]>();
  for (const tr of trades) {
    const t = barOpenTime(Math.floor(toEpochMs(tr.t, nowMs) / 1000), interval, sec);
    const list = out.get(t);
    if (list) list.push(tr);
    else out.set(t, [tr]);
  }
  return out;
}

export interface TradeRates {
  buyPerVol: number;
  sellPerVol: number;
}

export function tradeRates(bars: ChartBar[], skipTime?: number): TradeRates {
  let vb = 0, tb = 0, vs = 0, ts = 0;
  for (const b of bars) {
    if (b.x === skipTime) continue;
    const bvb = Math.max(0, b.vb ?? 0), btb = Math.max(0, b.tb ?? 0);
    const bvs = Math.max(0, b.vs ?? 0), bts = Math.max(0, b.ts ?? 0);
    if (bvb > 0 && btb > 0) { vb += bvb; tb += btb; }
    if (bvs > 0 && bts > 0) { vs += bvs; ts += bts; }
  }
  return { buyPerVol: vb > 0 && tb > 0 ? tb / vb : 0, sellPerVol: vs > 0 && ts > 0 ? ts / vs : 0 };
}

export interface RowMaxima {
  byDay: Map<number, { value: number; delta: number }>;
  value: number;
  delta: number;
}

function rowMaxima(rowMap: Map<number, ClusterRow>): RowMaxima {
  const out: RowMaxima = { byDay: new Map(), value: 0, delta: 0 };
  for (const r of rowMap.values()) {
    const day = Math.floor(r.t / 86400);
    const d = out.byDay.get(day) ?? { value: 0, delta: 0 };
    for (let i = 0; i < r.p.length; i++) {
      const b = r.b[i] ?? 0, s = r.s[i] ?? 0;
      d.value = Math.max(d.value, b + s);
      d.delta = Math.max(d.delta, Math.abs(b - s));
    }
    out.byDay.set(day, d);
    out.value = Math.max(out.value, d.value);
    out.delta = Math.max(out.delta, d.delta);
  }
  return out;
}

/** What a closed bar's cells were built from, and the cells with their maxima. */
interface BarCells {
  bar: ChartBar;
  row: ClusterRow;
  step: number;
  yMin: number;
  yMax: number;
  tradeCount: boolean;
  cells: ModelCell[];
  full: Map<number, FootprintCell>;
  maxValue: number;
  maxDelta: number;
  maxTrades: number;
}

/** Caches of the row map, the trade buckets and the trade rates, renewed when their source list changes identity or length. */
export class FootprintCaches {
  private rowsSrc?: readonly ClusterRow[]; private rowsLen = -1; private rowsMap = new Map<number, ClusterRow>();
  private trSrc?: TradeList; private trLen = -1; private trInterval = ""; private buckets = new Map<number, StreamTrade[]>();
  private barSrc?: ChartBar[]; private barLen = -1; private skip?: number; private rateValue: TradeRates = { buyPerVol: 0, sellPerVol: 0 };

  rows(rows: readonly ClusterRow[]): Map<number, ClusterRow> {
    if (rows !== this.rowsSrc || rows.length !== this.rowsLen) {
      this.rowsSrc = rows; this.rowsLen = rows.length; this.rowsMap = rowsByTime(rows);
    }
    return this.rowsMap;
  }
  trades(trades: TradeList, interval: string, nowMs: number): Map<number, StreamTrade[]> {
    if (trades !== this.trSrc || trades.length !== this.trLen || interval !== this.trInterval) {
      this.trSrc = trades; this.trLen = trades.length; this.trInterval = interval;
      this.buckets = tradeBuckets(trades, interval, nowMs);
    }
    return this.buckets;
  }
  private memo?: { key: unknown[]; drawn: unknown[]; settings: ClusterValueSettings; nowMs: number; nowFree: boolean; model: FootprintModel };

  /**
   * The model built last, when it was built from the same inputs and `nowMs` cannot change it.
   * With `drawn` (per drawn bar, the bar or the time of a bar made from trades), the view's X range
   * (key places `xAt` and `xAt + 1`) may differ: the model holds while the same bars are drawn,
   * as when the view moves by less than a bar; the kept key then takes the new range.
   */
  recall(key: unknown[], settings: ClusterValueSettings, nowMs: number, drawn?: unknown[], xAt = -1): FootprintModel | undefined {
    const m = this.memo;
    if (!m || !(nowMs === m.nowMs || (m.nowFree && nowMs > m.nowMs))) return undefined;
    for (let i = 0; i < key.length; i++) {
      if (drawn && (i === xAt || i === xAt + 1)) continue;
      if (!Object.is(key[i], m.key[i])) return undefined;
    }
    if (drawn) {
      if (drawn.length !== m.drawn.length) return undefined;
      for (let i = 0; i < drawn.length; i++) if (!Object.is(drawn[i], m.drawn[i])) return undefined;
    }
    if (!sameRecord(settings, m.settings)) return undefined;
    if (drawn) m.key = key;
    return m.model;
  }
  keep(key: unknown[], drawn: unknown[], settings: ClusterValueSettings, nowMs: number, nowFree: boolean, model: FootprintModel): void {
    this.memo = { key, drawn, settings: { ...settings }, nowMs, nowFree, model };
  }

  /**
   * The built cells of closed bars with a cluster row, by bar time, kept while the bar, its row,
   * step and the price range stay the same (a pan rebuilds only the bars that come into view).
   * Their per-draw fields are set afresh by every build.
   */
  barCells = new Map<number, BarCells>();

  private maxSrc?: Map<number, ClusterRow>;
  private maxValue: RowMaxima = { byDay: new Map(), value: 0, delta: 0 };
  /** The largest cell volume and delta of all rows and per day, kept while the row map is the same. */
  rowMaxima(rowMap: Map<number, ClusterRow>): RowMaxima {
    if (rowMap !== this.maxSrc) {
      this.maxSrc = rowMap;
      this.maxValue = rowMaxima(rowMap);
    }
    return this.maxValue;
  }

  rates(bars: ChartBar[], skip?: number): TradeRates {
    if (bars !== this.barSrc || bars.length !== this.barLen || skip !== this.skip) {
      this.barSrc = bars; this.barLen = bars.length; this.skip = skip; this.rateValue = tradeRates(bars, skip);
    }
    return this.rateValue;
  }
}

function sameRecord(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  for (const k of ka) if (!Object.is(a[k], b[k]) || !(k in b)) return false;
  return true;
}

function num(v: unknown, fallback: number): number {
  return typeof v === "number" && Number.isFinite(v) ? v : fallback;
}

function bound(v: unknown, fallback: number): number {
  if (v === "__neg_inf") return -Infinity;
  if (v === "__inf") return Infinity;
  if (typeof v === "number" && !Number.isNaN(v)) return v;
  return fallback;
}

export function cellValues(c: FootprintCell, tradeCount: boolean): CellValues {
  const counts = c.bidCount + c.askCount;
  const useCounts = tradeCount && counts > 0;
  const sideBid = useCounts ? c.bidCount : c.bid;
  const sideAsk = useCounts ? c.askCount : c.ask;
  const trades = counts > 0 ? counts : Math.max(0, Math.round(c.bid + c.ask));
  const total = sideBid + sideAsk;
  return {
    counts,
    sideBid,
    sideAsk,
    delta: sideAsk - sideBid,
    total,
    trades,
    main: tradeCount ? trades : total,
    proportion: tradeCount && counts > 0 ? counts : c.bid + c.ask,
    volumeDelta: Math.abs(c.ask - c.bid),
  };
}

const SIDE_TYPES = (preset: PresetCells, side: "both" | "left" | "right"): Set<string> | null => {
  if (side === "both") return null;
  if (side === "left") return new Set(preset.displayMode === "bid-ask" ? ["bid"] : ["volume", "bid"]);
  if (preset.displayMode === "bid-ask") return new Set(["ask"]);
  if (preset.displayMode === "both" && preset.combinedWith === "delta") return new Set(["delta+", "delta-", "ask"]);
  if (preset.displayMode === "both" && preset.combinedWith === "trades") return new Set(["trades", "ask"]);
  return new Set(["ask", "delta+", "delta-", "trades"]);
};

/** The last filter that matches a cell's side, zone and value gives its colours. */
export function matchValueFilter(
  filters: ValueFilter[] | undefined,
  side: "both" | "left" | "right",
  preset: PresetCells,
  cell: FootprintCell,
  v: CellValues,
  level: number,
  bar: ChartBar,
): FilterMatch | undefined {
  if (!filters || filters.length === 0) return undefined;
  const types = SIDE_TYPES(preset, side);
  let out: FilterMatch | undefined;
  for (const f of filters) {
    const type = f.dataType ?? "";
    if (types && !types.has(type)) continue;
    const lo = Math.min(bar.o, bar.c), hi = Math.max(bar.o, bar.c);
    const inBody = level >= lo && level <= hi;
    if (f.filterMode === "body" && !inBody) continue;
    if (f.filterMode === "shadow" && inBody) continue;
    let value: number;
    switch (type) {
      case "delta+": if (!(v.delta > 0)) continue; value = v.delta; break;
      case "delta-": if (!(v.delta < 0)) continue; value = -v.delta; break;
      case "bid": value = cell.bid; break;
      case "ask": value = cell.ask; break;
      case "volume": value = cell.bid + cell.ask; break;
      case "trades": value = v.trades; break;
      default: value = 0;
    }
    if (value < bound(f.minValue, -Infinity) || value > bound(f.maxValue, Infinity)) continue;
    out = { bg: f.backgroundColor, text: f.textColor };
  }
  return out;
}

/** The filter matches of a cell no filter matched, shared by all such cells. */
const NO_MATCH: ModelCell["match"] = Object.freeze({});

function newCell(): FootprintCell {
  return { bid: 0, ask: 0, bidCount: 0, askCount: 0 };
}

function getCell(map: Map<number, FootprintCell>, level: number): FootprintCell {
  let c = map.get(level);
  if (!c) { c = newCell(); map.set(level, c); }
  return c;
}

export function buildFootprint(inp: FootprintInput): FootprintModel {
  const nowMs = inp.nowMs ?? Date.now();
  const caches = inp.caches ?? new FootprintCaches();
  // a repaint with unchanged data, view and settings (a render of the surface) reuses the last model
  const memoKey = [inp.bars, inp.bars.length, inp.rows, inp.rows.length, inp.trades, inp.trades.length, inp.xMin, inp.xMax, inp.yMin, inp.yMax,
    inp.interval, inp.step, inp.presetId, inp.clusterMode, inp.filters, inp.pocBasis, inp.minValue];
  // where the view's X range (xMin, xMax) stands in the key
  const X_AT = 6;
  const recalled = inp.caches?.recall(memoKey, inp.settings ?? {}, nowMs);
  if (recalled) return recalled;
  // set when a trade's inclusion hangs on the current time: a model built later may differ
  let nowBound = false;
  const intervalSec = footprintIntervalSeconds(inp.interval);
  const preset = presetCells(inp.presetId ?? "bid-ask");
  const tradeCount = isTradeCountPreset(preset.id);
  const settings = inp.settings ?? {};
  const { xMin, xMax, yMin, yMax } = inp;
  const chartStep = inp.step > 0 ? inp.step : 1;
  const rowMap = caches.rows(inp.rows);
  const buckets = caches.trades(inp.trades, inp.interval, nowMs);
  const inY = (level: number) => level >= yMin && level <= yMax;

  // Drawn bars: the visible ones and synthetic bars of trade buckets at the right edge.
  const visible = inp.bars.filter((b) => b.x >= xMin - 1 && b.x <= xMax + 1);
  const byTime = new Map<number, ChartBar>();
  for (const b of visible) byTime.set(b.x, b);
  const visibleTimes = new Set(visible.map((b) => b.x));
  for (const [T, list] of buckets) {
    if (visibleTimes.has(T) || T < xMin - 1 || T > xMax + 1 || !(T + intervalSec > xMax - 1)) continue;
    const prices = list.map((t) => t.p).filter((p) => p > 0);
    if (prices.length === 0) continue;
    let prev: ChartBar | undefined;
    for (const b of visible) if (b.x < T && (!prev || b.x > prev.x)) prev = b;
    const o = prev ? prev.c : prices[0];
    byTime.set(T, { x: T, o, h: Math.max(o, ...prices), l: Math.min(o, ...prices), c: prices[prices.length - 1] });
  }
  const drawn = [...byTime.values()].sort((a, b) => a.x - b.x);
  // the view's range only decides which bars are drawn: with the same ones, the last model holds
  const drawnKey = drawn.map((b) => (visibleTimes.has(b.x) ? b : b.x));
  const again = inp.caches?.recall(memoKey, inp.settings ?? {}, nowMs, drawnKey, X_AT);
  if (again) return again;
  const formingTime = drawn.length ? drawn[drawn.length - 1].x : undefined;
  const rates = caches.rates(inp.bars, formingTime);

  const bars: ModelBar[] = [];
  const kept = inp.caches ? new Map<number, BarCells>() : undefined;
  // The loops over bars and cells go by index: the browser does not compile this function as far
  // as it does a small one, and there a for-of makes an iterator result per element (half a
  // megabyte of garbage a frame in a full view).
  for (let bi = 0; bi < drawn.length; bi++) {
    const bar = drawn[bi];
    const forming = bar.x === formingTime;
    const row = rowMap.get(bar.x);
    const step = forming ? chartStep : Math.max(chartStep, row?.pg ?? 0);
    const startMs = bar.x * 1000;
    const endMs = forming ? nowMs : (bar.x + intervalSec) * 1000 - 1;
    const bucket = (buckets.get(bar.x) ?? []).filter((t) => {
      if (!(t.q > 0)) return false;
      if (!Number.isFinite(t.t)) nowBound = true;
      const ms = toEpochMs(t.t, nowMs);
      if (forming && ms > endMs) nowBound = true;
      return ms >= startMs && ms <= endMs;
    });
    // a closed bar with a row is built from the row alone: its cells from the last build still hold
    const old = !forming && row ? caches.barCells.get(bar.x) : undefined;
    if (old && old.bar === bar && old.row === row && old.step === step && old.yMin === yMin && old.yMax === yMax && old.tradeCount === tradeCount) {
      for (let ci = 0; ci < old.cells.length; ci++) {
        const mc = old.cells[ci];
        mc.isPoc = false; mc.bidDom = false; mc.askDom = false; mc.match = NO_MATCH;
      }
      kept?.set(bar.x, old);
      bars.push({ bar, step, forming, cells: old.cells, full: old.full, maxValue: old.maxValue, maxDelta: old.maxDelta, maxTrades: old.maxTrades, gaps: [] });
      continue;
    }
    const drawnMap = new Map<number, FootprintCell>();
    const full = new Map<number, FootprintCell>();

    let buyTrades = Math.max(0, bar.tb ?? 0), sellTrades = Math.max(0, bar.ts ?? 0);
    let rowBuy = 0, rowSell = 0;
    if (row) for (let i = 0; i < row.p.length; i++) { rowBuy += Math.max(0, row.b[i] ?? 0); rowSell += Math.max(0, row.s[i] ?? 0); }
    if (forming) {
      if (buyTrades <= 0 && rates.buyPerVol > 0 && rowBuy > 0) buyTrades = rowBuy * rates.buyPerVol;
      if (sellTrades <= 0 && rates.sellPerVol > 0 && rowSell > 0) sellTrades = rowSell * rates.sellPerVol;
    }

    const addRow = (r: ClusterRow, st: number) => {
      for (let i = 0; i < r.p.length; i++) {
        const level = snapToStep(r.p[i], st);
        const s = r.s[i] ?? 0, b = r.b[i] ?? 0;
        const fc = getCell(full, level);
        fc.bid += s; fc.ask += b;
        if (inY(level)) {
          const dc = getCell(drawnMap, level);
          dc.bid += s; dc.ask += b;
          if (sellTrades > 0 && rowSell > 0) dc.bidCount += (Math.max(0, s) / rowSell) * sellTrades;
          if (buyTrades > 0 && rowBuy > 0) dc.askCount += (Math.max(0, b) / rowBuy) * buyTrades;
        }
      }
    };
    const addTrade = (t: StreamTrade, withVolume: boolean) => {
      const level = snapToStep(t.p, chartStep);
      const vol = withVolume && !tradeCount ? t.q : 0;
      const count = t.tc ?? 1;
      const apply = (c: FootprintCell) => {
        if (t.m) { c.bid += vol; c.bidCount += count; } else { c.ask += vol; c.askCount += count; }
      };
      apply(getCell(full, level));
      if (inY(level)) apply(getCell(drawnMap, level));
    };

    if (!forming) {
      if (row) addRow(row, step);
      else for (const t of bucket) addTrade(t, true);
    } else if (row && row.p.length > 3) {
      addRow(row, chartStep);
      const rowLevels = new Set(row.p.map((p) => snapToStep(p, chartStep)));
      for (const t of bucket) addTrade(t, !rowLevels.has(snapToStep(t.p, chartStep)));
    } else if (row && bucket.length < 5) {
      addRow(row, chartStep);
      for (const t of bucket) addTrade(t, false);
    } else {
      for (const t of bucket) addTrade(t, true);
    }

    const cells: ModelCell[] = [];
    let maxValue = 0, maxDelta = 0, maxTrades = 0;
    for (const [level, cell] of drawnMap) {
      const v = cellValues(cell, tradeCount);
      maxValue = Math.max(maxValue, v.proportion);
      maxDelta = Math.max(maxDelta, v.volumeDelta);
      maxTrades = Math.max(maxTrades, v.trades);
      cells.push({
        level, cell, v, hidden: false, mainI: 0, valueBase: 1, deltaI: 0, profileLen: 0, thresholdPassed: false,
        leftLen: 0, leftColorI: 0, rightLen: 0, rightColorI: 0, bidDom: false, askDom: false, match: NO_MATCH, isPoc: false,
      });
    }
    bars.push({ bar, step, forming, cells, full, maxValue, maxDelta, maxTrades, gaps: [] });
    if (kept && !forming && row) kept.set(bar.x, { bar, row, step, yMin, yMax, tradeCount, cells, full, maxValue, maxDelta, maxTrades });
  }
  // only the bars of this build stay cached
  if (kept) caches.barCells = kept;

  // Maxima: visible, all and per day.
  const visibleMax: Maxima = { value: 0, delta: 0, trades: 0 };
  for (let bi = 0; bi < bars.length; bi++) {
    const mb = bars[bi];
    visibleMax.value = Math.max(visibleMax.value, mb.maxValue);
    visibleMax.delta = Math.max(visibleMax.delta, mb.maxDelta);
    visibleMax.trades = Math.max(visibleMax.trades, mb.maxTrades);
  }
  const rowMax = caches.rowMaxima(rowMap);
  const rowDay = rowMax.byDay;
  const all: Maxima = { value: rowMax.value, delta: rowMax.delta, trades: 0 };
  const bucketDay = new Map<number, number>();
  for (const [T, list] of buckets) {
    all.trades = Math.max(all.trades, list.length);
    const day = Math.floor(T / 86400);
    bucketDay.set(day, Math.max(bucketDay.get(day) ?? 0, list.length));
  }
  if (all.value === 0) all.value = visibleMax.value;
  if (all.delta === 0) all.delta = visibleMax.delta;
  if (all.trades === 0) all.trades = visibleMax.trades;
  const dayMax = new Map<number, Maxima>();
  for (let bi = 0; bi < bars.length; bi++) {
    const mb = bars[bi];
    const day = Math.floor(mb.bar.x / 86400);
    const d = dayMax.get(day) ?? { value: 0, delta: 0, trades: 0 };
    d.value = Math.max(d.value, mb.maxValue);
    d.delta = Math.max(d.delta, mb.maxDelta);
    d.trades = Math.max(d.trades, mb.maxTrades);
    dayMax.set(day, d);
  }
  for (const [day, d] of dayMax) {
    const r = rowDay.get(day);
    if (r) { d.value = r.value; d.delta = r.delta; }
    const bt = bucketDay.get(day);
    if (bt !== undefined) d.trades = bt;
  }

  // Proportions and thresholds.
  type Kind = "value" | "delta" | "trades";
  const figure = (type: string, kind: Kind, mb: ModelBar): number => {
    const pick = (m: Maxima) => m[kind];
    let f: number;
    if (type === "candle") f = kind === "value" ? mb.maxValue : kind === "delta" ? mb.maxDelta : mb.maxTrades;
    else if (type === "visible") f = pick(visibleMax);
    else if (type === "day") f = pick(dayMax.get(Math.floor(mb.bar.x / 86400)) ?? visibleMax);
    else f = pick(all);
    return Math.max(1e-12, f > 0 ? f : 1);
  };
  const mainType = typeof settings.proportionType === "string" ? settings.proportionType : "candle";
  const ownValue = num(settings.proportionOwnValue, 1000);
  const deltaOwn = num(settings.deltaOwnValue, ownValue);
  const base = (type: string, kind: Kind, mb: ModelBar, own: number) => (type === "own" ? Math.max(1e-12, own > 0 ? own : 1) : figure(type, kind, mb));
  const profileMetric: Kind = tradeCount ? "trades" : preset.displayMode === "delta" || preset.id === "bid-ask-delta-profile" ? "delta" : "value";
  const minColor = Math.max(0, num(settings.minColorValue, 0));
  const sideType = (t: unknown) => {
    const s = typeof t === "string" ? t : mainType;
    return s === "own" || s === "candle" || s === "visible" || s === "all" ? s : "day";
  };
  const leftType = sideType(settings.proportionTypeLeft);
  const rightType = sideType(settings.proportionTypeRight);
  const leftOwn = num(settings.proportionOwnValueLeft, num(settings.proportionOwnValue, 1000));
  const rightOwn = num(settings.proportionOwnValueRight, num(settings.proportionOwnValue, 1000));
  const leftColorOwn = num(settings.colorOwnValueLeft, leftOwn);
  const rightColorOwn = num(settings.colorOwnValueRight, rightOwn);
  const minimum = Math.max(inp.minValue ?? 0, num(settings.minValue, 0));

  const pocBasis = inp.pocBasis ?? (typeof settings.pocBasis === "string" ? settings.pocBasis : "volume");
  const showPoc = (settings.showPoc ?? settings.showMaximum) !== false;
  const share = Math.min(100, Math.max(1, num(settings.valueAreaPercent, 70))) / 100;
  const ratio = num(settings.imbalanceRatio, 1.5);
  const tradeImb = settings.useTradeImbalance === true;

  const dType = mainType === "own" || mainType === "candle" || mainType === "visible" || mainType === "day" ? mainType : "all";
  const hasFilters = !!inp.filters && inp.filters.length > 0;
  for (let bi = 0; bi < bars.length; bi++) {
    const mb = bars[bi];
    // the bases depend on the bar only
    const valueBase = base(mainType, "value", mb, ownValue);
    const deltaBase = base(dType, "delta", mb, deltaOwn);
    const profileBase = base(dType, profileMetric, mb, ownValue);
    const both = preset.displayMode === "both";
    const lb = both ? base(leftType, "value", mb, leftOwn) : 1;
    const rb = both ? (preset.combinedWith === "delta" ? base(rightType, "delta", mb, rightOwn) : base(rightType, "trades", mb, rightOwn)) : 1;
    for (let ci = 0; ci < mb.cells.length; ci++) {
      const mc = mb.cells[ci];
      const v = mc.v;
      mc.hidden = v.main < 1e-12 || (minimum > 0 && (inp.clusterMode === "volume" ? v.main < minimum : Math.abs(v.delta) < minimum));
      mc.valueBase = valueBase;
      mc.mainI = Math.min(1, v.main / valueBase);
      mc.deltaI = Math.min(1, Math.abs(v.delta) / deltaBase);
      const metricValue = profileMetric === "trades" ? v.trades : profileMetric === "delta" ? Math.abs(v.delta) : v.main;
      mc.profileLen = Math.min(1, metricValue / profileBase);
      mc.thresholdPassed = (preset.cellStyle === "profile" ? metricValue : v.main) >= minColor;
      if (both) {
        mc.leftLen = Math.min(1, v.main / lb);
        mc.leftColorI = Math.min(1, v.main / (leftType === "own" ? Math.max(1e-12, leftColorOwn) : lb));
        if (preset.combinedWith === "delta") {
          mc.rightLen = Math.min(1, Math.abs(v.delta) / rb);
          mc.rightColorI = Math.min(1, Math.abs(v.delta) / (rightType === "own" ? Math.max(1e-12, rightColorOwn) : rb));
        } else {
          mc.rightLen = Math.min(1, v.trades / Math.max(1, rb));
          mc.rightColorI = Math.min(1, v.trades / Math.max(1, rightType === "own" ? rightColorOwn : rb));
        }
      }
      if (hasFilters) {
        mc.match = {
          both: matchValueFilter(inp.filters, "both", preset, mc.cell, v, mc.level, mb.bar),
          left: matchValueFilter(inp.filters, "left", preset, mc.cell, v, mc.level, mb.bar),
          right: matchValueFilter(inp.filters, "right", preset, mc.cell, v, mc.level, mb.bar),
        };
      }
    }

    // POC over the full set, first strictly largest wins.
    let poc: number | undefined, best = -Infinity;
    // (forEach: a for-of over the entries makes a pair per cell)
    mb.full.forEach((c, level) => {
      const counts = c.bidCount + c.askCount;
      const metric = pocBasis === "delta" ? Math.abs(c.ask - c.bid)
        : pocBasis === "trades" ? (counts > 0 ? counts : Math.max(0, Math.round(c.bid + c.ask)))
        : c.bid + c.ask;
      if (metric > best) { best = metric; poc = level; }
    });
    const pocCell = showPoc && poc !== undefined ? mb.cells.find((c) => c.level === poc) : undefined;
    if (pocCell) {
      mb.poc = poc;
      pocCell.isPoc = true;
    }

    // Value area.
    if (settings.showValueArea === true && mb.cells.length) {
      const withVol = mb.cells.filter((c) => c.cell.bid + c.cell.ask > 0)
        .sort((a, b) => (b.cell.bid + b.cell.ask) - (a.cell.bid + a.cell.ask) || a.level - b.level);
      const total = withVol.reduce((s, c) => s + c.cell.bid + c.cell.ask, 0);
      let sum = 0, lo = Infinity, hi = -Infinity;
      for (const c of withVol) {
        sum += c.cell.bid + c.cell.ask;
        lo = Math.min(lo, c.level); hi = Math.max(hi, c.level);
        if (sum >= total * share) break;
      }
      if (withVol.length) mb.valueArea = { val: lo, vah: hi + mb.step };
    }

    // Diagonal imbalance and gaps, over the drawn cells in ascending price.
    // the cells are mostly in ascending price already: then they are walked as they are
    let sorted = true;
    for (let i = 1; i < mb.cells.length && sorted; i++) sorted = mb.cells[i - 1].level <= mb.cells[i].level;
    const asc = sorted ? mb.cells : [...mb.cells].sort((a, b) => a.level - b.level);
    const counted = (c: ModelCell) => tradeImb && c.v.counts > 0;
    const bidOf = (c: ModelCell) => (counted(c) ? c.cell.bidCount : c.cell.bid);
    const askOf = (c: ModelCell) => (counted(c) ? c.cell.askCount : c.cell.ask);
    for (let i = 0; i < asc.length; i++) {
      const me = asc[i];
      if (i < asc.length - 1) {
        const ua = askOf(asc[i + 1]), mb_ = bidOf(me);
        me.bidDom = ua > 0 ? mb_ >= ua * ratio : mb_ > 0;
      }
      if (i > 0) {
        const db = bidOf(asc[i - 1]), ma = askOf(me);
        me.askDom = db > 0 ? ma >= db * ratio : ma > 0;
      }
      if (i > 0 && asc[i].level - asc[i - 1].level > 2.5 * mb.step) {
        const mid = (asc[i].level + asc[i - 1].level) / 2;
        if (mid >= yMin && mid <= yMax) mb.gaps.push(mid);
      }
    }
  }

  const model: FootprintModel = { intervalSec, preset, tradeCount, bars, formingTime, visible: visibleMax, all };
  inp.caches?.keep(memoKey, drawnKey, settings, nowMs, !nowBound, model);
  return model;
}

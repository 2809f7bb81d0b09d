// The values of the panes whose series come from the chart's loaded data rather than
// the indicator results: open interest and its metrics, liquidations, funding, book
// depth and imbalance, long/short ratios and bucketed liquidations.

import { alignSnapshotsToBars, computeBookImbalance, computeDepthBands, depthBandIndex, detectAnomalies, type BookSnapshot } from "../../indicators";
import type { PaneAnomaly, PaneFill } from "./paneCatalogue";

type Rec = Record<string, unknown>;

export interface PaneData {
  bars: readonly { x: number; vb?: number; vs?: number }[];
  /** Fetched candles: open time (seconds, or milliseconds from 1e12), buy and sell volume. */
  candles: readonly { open_time: number; vb?: number; vs?: number }[];
  oi: readonly { t: number; c: number }[];
  stats: readonly Rec[];
  heatmap: readonly BookSnapshot[];
  ratios?: { global?: RatioEntry[]; top_position?: RatioEntry[]; top_account?: RatioEntry[] };
  funding?: readonly { t: number; rate?: number }[];
  liquidations: readonly { t: number; lb?: number[]; sb?: number[]; lc?: number[]; sc?: number[] }[];
  intervalSec: number;
}

export interface RatioEntry {
  t: number;
  ratio?: number;
  long?: number;
}

/** Three lines of the long/short pane. */
export interface RatioFill {
  kind: "three";
  global: { x: number[]; y: number[] };
  top: { x: number[]; y: number[] };
  account: { x: number[]; y: number[] };
}

export interface DataPaneUpdate {
  fill?: PaneFill | RatioFill;
  anomalies: PaneAnomaly[];
}

const n0 = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const numOr = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const toSec = (t: number) => (t >= 1e12 ? Math.floor(t / 1000) : t);

/** Anomalies of an input list by the pane record's period and threshold (none while switched off). */
function anomaliesOf(r: Rec | undefined, x: readonly number[], input: readonly number[], values: readonly number[], period: number, threshold: number): PaneAnomaly[] {
  if (r?.highlightAnomalies === false || x.length === 0) return [];
  return detectAnomalies(input, numOr(r?.anomalyPeriod, period), numOr(r?.anomalyThreshold, threshold)).map((i) => ({ x: x[i], value: values[i] }));
}

/** Open-interest change per bar time (from the second record on). */
function oiChanges(oi: PaneData["oi"]): Map<number, number> {
  const d = new Map<number, number>();
  for (let i = 1; i < oi.length; i++) d.set(oi[i].t, oi[i].c - oi[i - 1].c);
  return d;
}

/** Traded volume of each bar: buy plus sell, the candle's before the bar's. */
function barVolumes(data: PaneData): number[] {
  const byTime = new Map<number, { vb?: number; vs?: number }>();
  for (const c of data.candles) byTime.set(toSec(c.open_time), c);
  return data.bars.map((b) => {
    const c = byTime.get(b.x);
    return (typeof c?.vb === "number" ? c.vb : n0(b.vb)) + (typeof c?.vs === "number" ? c.vs : n0(b.vs));
  });
}

/**
 * One update of a data pane; no fill (the pane unchanged) while its data is missing.
 * `depth` is the book depth of an imbalance pane.
 */
export function dataPaneUpdate(type: string, r: Rec | undefined, data: PaneData, depth?: number): DataPaneUpdate {
  const none: DataPaneUpdate = { anomalies: [] };
  const I = data.intervalSec > 0 ? data.intervalSec : 60;
  switch (type) {
    case "oi": {
      const x = data.oi.map((o) => o.t);
      const v = data.oi.map((o) => o.c);
      const change = v.map((c, i) => (i === 0 ? 0 : Math.abs(c - v[i - 1])));
      return { fill: { kind: "one", x, values: v }, anomalies: anomaliesOf(r, x, change, v, 50, 2.5) };
    }
    case "liquidations": {
      const count = r?.mode === "count";
      const min = Math.max(0, numOr(r?.minValue, 0));
      const x: number[] = [];
      const up: number[] = [];
      const down: number[] = [];
      for (const s of data.stats) {
        const long = n0(count ? s.tlb : s.lb);
        const short = n0(count ? s.tls : s.ls);
        x.push(n0(s.t));
        up.push(long >= min ? long : 0);
        down.push(short >= min ? -short : 0);
      }
      const total = up.map((u, i) => Math.abs(u) + Math.abs(down[i]));
      return { fill: { kind: "two", x, up, down }, anomalies: anomaliesOf(r, x, total, total, 30, 2.5) };
    }
    case "funding": {
      const list = data.funding ?? [];
      const x = list.map((f) => f.t);
      const v = list.map((f) => n0(f.rate) * 100);
      return { fill: { kind: "one", x, values: v }, anomalies: anomaliesOf(r, x, v.map(Math.abs), v, 30, 2) };
    }
    case "netlongs":
    case "netshorts":
    case "netls": {
      const k = depthBandIndex(r?.depthIndex);
      const value = (bs: number, as: number) =>
        type === "netlongs" ? bs : type === "netshorts" ? as : bs + as > 0 ? (bs - as) / (bs + as) : 0;
      if (data.heatmap.length > 0) {
        const bands = computeDepthBands(data.heatmap, I);
        return { fill: { kind: "one", x: bands.map((b) => b.t), values: bands.map((b) => value(n0(b.bs[k]), n0(b.as[k]))) }, anomalies: [] };
      }
      const x = data.stats.map((s) => n0(s.t));
      const v = data.stats.map((s) => value(n0((s.bs as number[] | undefined)?.[k]), n0((s.as as number[] | undefined)?.[k])));
      return { fill: { kind: "one", x, values: v }, anomalies: [] };
    }
    case "participationratio":
    case "transferofcontracts": {
      if (data.oi.length === 0 || data.bars.length === 0) return none;
      const d = oiChanges(data.oi);
      const vol = barVolumes(data);
      const x = data.bars.map((b) => b.x);
      const v = data.bars.map((b, i) => {
        const c = d.get(b.x) ?? 0;
        return type === "participationratio" ? (vol[i] > 0 ? c / vol[i] : 0) : Math.abs(vol[i] - Math.abs(c));
      });
      return { fill: { kind: "one", x, values: v }, anomalies: [] };
    }
    case "anchoredoi": {
      if (data.oi.length === 0) return none;
      const len = r?.anchor === "1H" ? 3600 : r?.anchor === "4H" ? 14400 : 86400;
      const offset = numOr(r?.sessionStartHour, 0) * 3600;
      const x: number[] = [];
      const v: number[] = [];
      let period: number | undefined;
      let sum = 0;
      for (let i = 1; i < data.oi.length; i++) {
        const t = data.oi[i].t;
        const p = Math.floor((t - offset) / len);
        if (p !== period) {
          period = p;
          sum = 0;
        }
        sum += data.oi[i].c - data.oi[i - 1].c;
        x.push(t);
        v.push(sum);
      }
      return { fill: { kind: "one", x, values: v }, anomalies: [] };
    }
    case "obimbalance": {
      if (data.heatmap.length === 0 || data.bars.length === 0 || depth === undefined) return none;
      const times = data.bars.map((b) => b.x);
      const { x, imbalance } = computeBookImbalance(alignSnapshotsToBars(data.heatmap, I, times), depth, times);
      return { fill: { kind: "one", x, values: imbalance }, anomalies: anomaliesOf(r, x, imbalance.map(Math.abs), imbalance, 40, 2.5) };
    }
    case "longshortratio": {
      if (!data.ratios) return none;
      const line = (list: RatioEntry[] | undefined) => ({ x: (list ?? []).map((e) => Math.floor(e.t / I) * I), y: (list ?? []).map((e) => n0(e.ratio)) });
      return { fill: { kind: "three", global: line(data.ratios.global), top: line(data.ratios.top_position), account: line(data.ratios.top_account) }, anomalies: [] };
    }
    case "whaleretaildelta": {
      const w = whaleRetailDelta(data.ratios, I);
      return w ? { fill: { kind: "one", x: w.x, values: w.y }, anomalies: [] } : none;
    }
    case "enhancedliquidations": {
      if (data.liquidations.length === 0) return none;
      const e = bucketedLiquidations(data.liquidations, r, I);
      return { fill: { kind: "two", x: e.x, up: e.long, down: e.short }, anomalies: [] };
    }
    default:
      return none;
  }
}

/** Top-position long share minus global long share at the times both have; undefined when none match. */
export function whaleRetailDelta(ratios: PaneData["ratios"], interval: number): { x: number[]; y: number[] } | undefined {
  const g = ratios?.global ?? [];
  const top = ratios?.top_position ?? [];
  if (g.length === 0 || top.length === 0) return undefined;
  const at = (t: number) => Math.floor(t / interval) * interval;
  const globalLong = new Map<number, number>();
  for (const e of g) globalLong.set(at(e.t), n0(e.long));
  const x: number[] = [];
  const y: number[] = [];
  for (const e of top) {
    const t = at(e.t);
    if (!globalLong.has(t)) continue;
    x.push(t);
    y.push(n0(e.long) - globalLong.get(t)!);
  }
  return x.length > 0 ? { x, y } : undefined;
}

/** Liquidation buckets summed per bar from `minBucket` on, long up and short down, capped above 30 × the median total. */
export function bucketedLiquidations(list: PaneData["liquidations"], r: Rec | undefined, interval: number): { x: number[]; long: number[]; short: number[] } {
  const first = Math.max(0, Math.floor(numOr(r?.minBucket, 0)));
  const count = r?.mode === "count";
  const sums = new Map<number, { long: number; short: number }>();
  const part = (b: number[] | undefined) => {
    let t = 0;
    for (let i = first; i <= 6; i++) t += n0(b?.[i]);
    return t;
  };
  for (const rec of list) {
    const bar = Math.floor(rec.t / interval) * interval;
    const s = sums.get(bar) ?? { long: 0, short: 0 };
    s.long += part(count ? rec.lc : rec.lb);
    s.short += part(count ? rec.sc : rec.sb);
    sums.set(bar, s);
  }
  const x = [...sums.keys()].sort((a, b) => a - b);
  const long = x.map((t) => sums.get(t)!.long);
  const short = x.map((t) => -sums.get(t)!.short);
  if (x.length > 10) {
    const totals = x.map((_, i) => Math.abs(long[i]) + Math.abs(short[i])).filter((v) => v > 0).sort((a, b) => a - b);
    if (totals.length > 0) {
      const cap = totals[Math.floor(totals.length / 2)] * 30;
      if (cap > 0) for (let i = 0; i < x.length; i++) {
        if (long[i] > cap) long[i] = cap;
        if (short[i] < -cap) short[i] = -cap;
      }
    }
  }
  return { x, long, short };
}

// Derivatives and order-book metrics: which exchange-side series a chart loads for
// its indicators, book snapshots turned into per-bar depth sums and imbalance, and
// the liquidation-level model built from open-interest increases.

import { finite, isOn, recordOf, type Rec } from "./params";
import type { Settings } from "./types";

/** One order-book snapshot of the book heatmap: level i stands at `minp` + i × `pg`. */
export interface BookSnapshot {
  t: number;
  pg: number;
  s: readonly number[];
  lp: number;
  si: number;
  minp: number;
  maxp?: number;
  mins?: number;
  maxs?: number;
}

export const DEPTH_BAND_PCTS = [0.5, 1, 2, 3, 5, 10, 20] as const;

export interface DepthBandRecord {
  t: number;
  bs: number[];
  as: number[];
}

/** The band index of a `depthIndex` setting: rounded, clamped to 0..6, 3 when missing. */
export function depthBandIndex(v: unknown): number {
  const n = finite(v);
  return n === undefined ? 3 : Math.min(6, Math.max(0, Math.round(n)));
}

function sideSums(snap: BookSnapshot, pct: number): [number, number] {
  const s = snap.s;
  const e = (snap.lp * pct) / 100;
  const lo = Math.max(0, Math.ceil((snap.lp - e - snap.minp) / snap.pg));
  const hi = Math.min(s.length, Math.floor((snap.lp + e - snap.minp) / snap.pg) + 1);
  const a = Math.min(Math.max(0, Math.trunc(finite(snap.si) ?? 0)), s.length - 1);
  let bids = 0;
  let asks = 0;
  for (let i = lo; i < a; i++) bids += finite(s[i]) ?? 0;
  for (let i = a; i < hi; i++) asks += finite(s[i]) ?? 0;
  return [bids, asks];
}

const usable = (s: BookSnapshot | undefined): s is BookSnapshot =>
  !!s && Array.isArray(s.s) && s.s.length > 0 && s.pg > 0 && s.lp > 0;

export function computeDepthBands(snapshots: readonly BookSnapshot[], interval: number): DepthBandRecord[] {
  const byBar = new Map<number, BookSnapshot>();
  for (const snap of snapshots) byBar.set(Math.floor(snap.t / interval) * interval, snap);
  const out: DepthBandRecord[] = [];
  for (const [t, snap] of byBar) {
    if (!usable(snap)) continue;
    const bs: number[] = [];
    const as: number[] = [];
    for (const w of DEPTH_BAND_PCTS) {
      const [b, a] = sideSums(snap, w);
      bs.push(b);
      as.push(a);
    }
    out.push({ t, bs, as });
  }
  return out.sort((p, q) => p.t - q.t);
}

export function alignSnapshotsToBars(snapshots: readonly BookSnapshot[], interval: number, barTimes: readonly number[]): (BookSnapshot | undefined)[] {
  const byBar = new Map<number, BookSnapshot>();
  for (const snap of snapshots) {
    const t = Math.floor(snap.t / interval) * interval;
    const cur = byBar.get(t);
    if (!cur || snap.t >= cur.t) byBar.set(t, snap);
  }
  return barTimes.map((t) => byBar.get(t));
}

export function computeBookImbalance(aligned: readonly (BookSnapshot | undefined)[], depthPct: number, barTimes: readonly number[]): { x: number[]; imbalance: number[] } {
  const x: number[] = [];
  const imbalance: number[] = [];
  const len = Math.min(aligned.length, barTimes.length);
  for (let i = 0; i < len; i++) {
    x.push(barTimes[i]);
    const snap = aligned[i];
    if (!snap || !Array.isArray(snap.s) || snap.s.length === 0 || !(snap.pg > 0)) {
      imbalance.push(0);
      continue;
    }
    const [b, a] = sideSums(snap, depthPct);
    imbalance.push(b + a === 0 ? 0 : (b - a) / (b + a));
  }
  return { x, imbalance };
}

// ---------------------------------------------------------------- liquidation levels

export interface LeverageTier {
  from: number;
  to: number;
  tier: "low" | "medium" | "high";
}

export interface LiquidationLevelLine {
  tier: "low" | "medium" | "high";
  side: "long" | "short";
  sizeTier: 1 | 2 | 3;
  price: number;
  startX: number;
  endX: number;
  volume: number;
  crossed: boolean;
}

export interface LiquidationHeatRow {
  price: number;
  longVolume: number;
  shortVolume: number;
}

export interface LiquidationLevels {
  lines: LiquidationLevelLine[];
  heatmap: LiquidationHeatRow[];
  currentPrice: number;
}

export interface OiRecord {
  t: number;
  c: number;
}

export interface PriceCandle {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
}

export function leverageLadder(from: number, to: number): number[] {
  if (!(from < to) || from < 1) return [];
  const spanW = to - from;
  const step = spanW <= 10 ? 1 : spanW <= 30 ? 2 : spanW <= 100 ? 5 : 10;
  const out: number[] = [];
  for (let v = from; v <= to; v += step) out.push(v);
  if (out[out.length - 1] !== to) out.push(to);
  return [...new Set(out)].sort((a, b) => a - b);
}

const emptyLevels = (): LiquidationLevels => ({ lines: [], heatmap: [], currentPrice: 0 });

export function computeLiquidationLevels(input: {
  oi: readonly OiRecord[];
  candles: readonly PriceCandle[];
  tiers: readonly LeverageTier[];
  lookbackBars?: number;
  priceStep?: number;
}): LiquidationLevels {
  const { oi, candles, tiers } = input;
  const n = candles.length;
  if (oi.length < 2 || n < 2 || tiers.length === 0) return emptyLevels();
  const P = candles[n - 1].c;
  if (!(P > 0)) return emptyLevels();
  const T = candles[n - 1].x;
  const spacing = Math.abs(candles[1].x - candles[0].x);
  const tolerance = Math.max(spacing / 2, 300);

  // Open interest per candle: the exact record, else the nearest within the tolerance.
  const oiAt: (number | undefined)[] = new Array(n);
  const exact = new Map<number, number>();
  for (const r of oi) exact.set(r.t, r.c);
  let pos = 0;
  for (let i = 0; i < n; i++) {
    const t = candles[i].x;
    if (exact.has(t)) {
      oiAt[i] = exact.get(t);
      continue;
    }
    while (pos + 1 < oi.length && Math.abs(oi[pos + 1].t - t) < Math.abs(oi[pos].t - t)) pos++;
    oiAt[i] = Math.abs(oi[pos].t - t) <= tolerance ? oi[pos].c : undefined;
  }

  const ladders = tiers.map((t) => leverageLadder(t.from, t.to));
  const lb = finite(input.lookbackBars);
  const firstIdx = lb !== undefined && lb > 0 ? Math.max(1, n - lb) : 1;
  const incs: { idx: number; inc: number; entry: number; longShare: number; size: 1 | 2 | 3 }[] = [];
  for (let i = firstIdx; i < n; i++) {
    const cur = oiAt[i];
    const prev = oiAt[i - 1];
    if (cur === undefined || prev === undefined || !(prev > 0)) continue;
    const inc = cur - prev;
    if (!(inc > 0) || inc < prev * 0.0005) continue;
    incs.push({ idx: i, inc, entry: candles[i].c, longShare: candles[i].c >= candles[i - 1].c ? 0.4 : 0.6, size: 1 });
  }
  const kept = incs.sort((a, b) => b.inc - a.inc).slice(0, 25);
  const k = kept.length;
  kept.forEach((e, i) => {
    e.size = i < Math.ceil(k / 3) ? 3 : i < Math.ceil((2 * k) / 3) ? 2 : 1;
  });
  kept.sort((a, b) => a.idx - b.idx);

  const lines: LiquidationLevelLine[] = [];
  for (const e of kept) {
    const C = candles[e.idx];
    tiers.forEach((tier, ti) => {
      const ladder = ladders[ti];
      if (ladder.length === 0) return;
      const longVals = ladder.filter((L) => L >= 1).map((L) => e.entry * (1 - 1 / L)).filter((v) => v > 0);
      if (longVals.length > 0) {
        const price = longVals.reduce((a, b) => a + b, 0) / longVals.length;
        let endX = T;
        let crossed = false;
        for (let j = e.idx + 1; j < n; j++) {
          const c = candles[j];
          if (c.l <= price) {
            endX = Math.min(c.o, c.c) <= price ? c.x - 0.35 * spacing : c.x;
            crossed = true;
            break;
          }
        }
        const startX = C.l <= price && Math.min(C.o, C.c) > price ? C.x : C.x + 0.35 * spacing;
        lines.push({ tier: tier.tier, side: "long", sizeTier: e.size, price, startX, endX, volume: e.inc * e.longShare, crossed });
      }
      const shortVals = ladder.filter((L) => L >= 1).map((L) => e.entry * (1 + 1 / L));
      if (shortVals.length > 0) {
        const price = shortVals.reduce((a, b) => a + b, 0) / shortVals.length;
        let endX = T;
        let crossed = false;
        for (let j = e.idx + 1; j < n; j++) {
          const c = candles[j];
          if (c.h >= price) {
            endX = Math.max(c.o, c.c) >= price ? c.x - 0.35 * spacing : c.x;
            crossed = true;
            break;
          }
        }
        const startX = C.h >= price && Math.max(C.o, C.c) < price ? C.x : C.x + 0.35 * spacing;
        lines.push({ tier: tier.tier, side: "short", sizeTier: e.size, price, startX, endX, volume: e.inc * (1 - e.longShare), crossed });
      }
    });
  }

  const step = finite(input.priceStep) ?? Math.max(P * 0.001, 0.01);
  const rows = new Map<number, LiquidationHeatRow>();
  for (const l of lines) {
    if (l.crossed) continue;
    const price = Math.round(l.price / step) * step;
    const row = rows.get(price) ?? { price, longVolume: 0, shortVolume: 0 };
    if (l.side === "long") row.longVolume += l.volume;
    else row.shortVolume += l.volume;
    rows.set(price, row);
  }
  const heatmap = [...rows.values()].filter((r) => r.longVolume > 0 || r.shortVolume > 0).sort((a, b) => a.price - b.price);
  return { lines, heatmap, currentPrice: P };
}

/** The tiers of a `liqLevels` record: low, medium, high, each when one of its sides is shown. */
export function liquidationTiers(r: Rec): LeverageTier[] {
  const num = (v: unknown, d: number) => finite(v) ?? d;
  const out: LeverageTier[] = [];
  if (r.showLongsLow === true || r.showShortsLow === true) out.push({ from: num(r.leverageLowFrom, 1), to: num(r.leverageLowTo, 20), tier: "low" });
  if (r.showLongsMedium === true || r.showShortsMedium === true) out.push({ from: num(r.leverageMediumFrom, 20), to: num(r.leverageMediumTo, 50), tier: "medium" });
  if (r.showLongsHigh === true || r.showShortsHigh === true) out.push({ from: num(r.leverageHighFrom, 50), to: num(r.leverageHighTo, 200), tier: "high" });
  return out;
}

/** The chart's liquidation levels for its `liqLevels` record, or none. */
export function chartLiquidationLevels(settings: Settings, oi: readonly OiRecord[], bars: readonly PriceCandle[]): LiquidationLevels | undefined {
  const r = recordOf(settings, "liqLevels");
  if (!isOn(r) || oi.length < 2 || bars.length < 2) return undefined;
  const tiers = liquidationTiers(r);
  if (tiers.length === 0) return undefined;
  const lb = finite(r.lookbackBars);
  return computeLiquidationLevels({ oi, candles: bars, tiers, ...(lb !== undefined && lb > 0 ? { lookbackBars: lb } : {}) });
}

// ---------------------------------------------------------------- data loads

export interface MetricCapabilities {
  heatmap?: boolean;
  openInterest?: boolean;
  stats?: boolean;
}

export interface MetricLoads {
  bookSnapshots: boolean;
  spotBookSnapshots: boolean;
  stats: boolean;
  openInterest: boolean;
  ratios: boolean;
  /** The `period` of the ratios request. */
  ratiosPeriod: string;
  funding: boolean;
  bucketedLiquidations: boolean;
}

const anyOn = (settings: Settings, keys: string[]) => keys.some((k) => isOn(recordOf(settings, k)));

/** Which exchange-side series the chart loads for its enabled indicators. */
export function metricLoads(settings: Settings, caps: MetricCapabilities | undefined, heatmapMode: boolean, exchange: string | undefined): MetricLoads {
  const allow = (k: keyof MetricCapabilities) => !caps || caps[k] !== false;
  const ob = recordOf(settings, "obImbalance");
  const depths = Array.isArray(ob.depths) ? ob.depths : [];
  const book =
    allow("heatmap") &&
    (heatmapMode || (isOn(ob) && depths.length > 0) || anyOn(settings, ["heatmap", "netLongs", "netShorts", "netLongsShorts", "obDepthOverlay", "diamondAlerts"]));
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  return {
    bookSnapshots: book,
    spotBookSnapshots: allow("heatmap") && isOn(recordOf(settings, "diamondAlerts")) && exchange === "binancef",
    stats: allow("stats") && anyOn(settings, ["liquidations", "netLongs", "netShorts", "netLongsShorts", "liquidationMap"]),
    openInterest: allow("openInterest") && anyOn(settings, ["openInterest", "liqLevels", "participationRatio", "transferOfContracts", "anchoredOi"]),
    ratios: anyOn(settings, ["longShortRatio", "whaleRetailDelta"]),
    ratiosPeriod: text(recordOf(settings, "longShortRatio").period) ?? text(recordOf(settings, "whaleRetailDelta").period) ?? "5m",
    funding: isOn(recordOf(settings, "fundingRate")),
    bucketedLiquidations: isOn(recordOf(settings, "enhancedLiquidations")),
  };
}

/** Window [from, to] in milliseconds of the bucketed-liquidations request. */
export function bucketedLiquidationWindow(startMs: number, endMs: number): [number, number] {
  return [Math.max(startMs, endMs - 29 * 86_400_000), endMs];
}

/** The endpoint notice of failed open-interest or statistics requests, or none. */
export function endpointNotice(
  settings: Settings,
  failed: { openInterest: boolean; stats: boolean },
  connectorId: string,
  indicatorOnlyMode: boolean,
): string | undefined {
  const entries: string[] = [];
  if (failed.openInterest && anyOn(settings, ["openInterest", "liqLevels"])) entries.push("Open Interest");
  if (failed.stats && anyOn(settings, ["liquidations", "netLongs", "netShorts", "netLongsShorts", "fundingRate", "liquidationMap"])) entries.push("Stats");
  if (entries.length === 0 || indicatorOnlyMode) return undefined;
  const source = connectorId === "streaming" ? "Streaming" : connectorId.startsWith("binance") ? "Binance" : "ZUV";
  return `${source} endpoint unavailable: ${entries.join(", ")}`;
}

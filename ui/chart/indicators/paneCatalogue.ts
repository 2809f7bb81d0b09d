// The indicator panes under the price pane: which settings keys get one, in which
// order, with which caption and display mode, and what each pane is filled with.

import type { IndicatorResults } from "../../indicators";

export type PaneMode = "line" | "columns" | "candles";

export interface SubChartPane {
  id: string;
  label: string;
  type: string;
  /** Book depth in percent (order-book imbalance panes only). */
  depth?: number;
}

/** Every pane is this many pixels high; panes touch. */
export const PANE_HEIGHT = 120;

type Settings = Record<string, unknown> | undefined;
type Rec = Record<string, unknown>;

/** [settings key, pane id, caption, mode when none is set] in display order. */
const PANES: readonly (readonly [string, string, string, PaneMode])[] = [
  ["cvd", "cvd", "CVD", "line"],
  ["deltaVolume", "deltaVolume", "Delta Volume", "columns"],
  ["rsi", "rsi", "RSI", "line"],
  ["macd", "macd", "MACD", "columns"],
  ["activeBuySellVolume", "activebuysell", "Active Buy/Sell Volume", "columns"],
  ["tradeCounter", "tradecounter", "Trade Counter", "columns"],
  ["openInterest", "oi", "Open Interest", "line"],
  ["liquidations", "liquidations", "Liquidations", "columns"],
  ["netLongs", "netlongs", "Net Longs", "line"],
  ["netShorts", "netshorts", "Net Shorts", "line"],
  ["fundingRate", "funding", "Funding Rate", "line"],
  ["netLongsShorts", "netls", "Net Longs/Shorts", "line"],
  ["volumeRatio", "volumeratio", "Volume Ratio", "columns"],
  ["tradeCountRatio", "tradecountratio", "Trade Count Ratio", "columns"],
  ["marketOrderAvgSize", "marketorderavg", "Avg Order Size", "line"],
  ["anchoredCvd", "anchoredcvd", "Anchored CVD", "line"],
  ["anchoredOi", "anchoredoi", "Anchored OI", "line"],
  ["participationRatio", "participationratio", "Participation Ratio", "columns"],
  ["transferOfContracts", "transferofcontracts", "Transfer of Contracts", "columns"],
  ["longShortRatio", "longshortratio", "Long/Short Ratio", "line"],
  ["whaleRetailDelta", "whaleretaildelta", "Whale vs Retail", "columns"],
  ["enhancedLiquidations", "enhancedliquidations", "Enhanced Liquidations", "columns"],
];

const KEY_OF_TYPE: Record<string, string> = Object.fromEntries(PANES.map(([key, id]) => [id, key]));
KEY_OF_TYPE.obimbalance = "obImbalance";
const MODE_OF_TYPE: Record<string, PaneMode> = Object.fromEntries(PANES.map(([, id, , mode]) => [id, mode]));
MODE_OF_TYPE.obimbalance = "columns";

export const DEFAULT_IMBALANCE_DEPTHS: readonly number[] = [1, 2.5, 5, 10];

const recOf = (settings: Settings, key: string): Rec | undefined => {
  const r = settings?.[key];
  return r && typeof r === "object" && !Array.isArray(r) ? (r as Rec) : undefined;
};

/** The settings key whose record styles a pane of this type. */
export const paneSettingsKey = (type: string): string => KEY_OF_TYPE[type] ?? type;

/** The pane list of a chart; empty without settings (a tab that hides all indicators). */
export function buildSubChartPanes(settings: Settings): SubChartPane[] {
  const out: SubChartPane[] = [];
  if (!settings) return out;
  for (const [key, id, label] of PANES) if (recOf(settings, key)?.enabled === true) out.push({ id, label, type: id });
  const ob = recOf(settings, "obImbalance");
  if (ob?.enabled === true) {
    const depths = Array.isArray(ob.depths) ? ob.depths : DEFAULT_IMBALANCE_DEPTHS;
    const seen = new Set<string>();
    for (const d of depths) {
      if (typeof d !== "number" || !Number.isFinite(d)) continue;
      // Two equal depths would make two panes with one id: the first one stays.
      const text = String(d);
      if (seen.has(text)) continue;
      seen.add(text);
      out.push({ id: `obimbalance-${text}`, label: `OB Imbalance ${text}%`, type: "obimbalance", depth: d });
    }
  }
  return out;
}

/** What a rebuild depends on: the panes' ids in order. */
export const paneListKey = (panes: readonly SubChartPane[]) => panes.map((p) => p.id).join("|");

/** A pane's display mode; undefined for the three-line long/short pane. */
export function paneDisplayMode(type: string, record: Rec | undefined): PaneMode | undefined {
  if (type === "longshortratio") return undefined;
  if (type === "enhancedliquidations") return "columns";
  const m = record?.displayMode;
  if (type === "whaleretaildelta") return m === undefined || m === null || m === "columns" ? "columns" : "line";
  if (m === "line" || m === "columns" || m === "candles") return m;
  if (type === "oi" && (record?.mode === "line" || record?.mode === "columns" || record?.mode === "candles")) return record.mode as PaneMode;
  return MODE_OF_TYPE[type] ?? "line";
}

export interface Candles {
  x: number[];
  open: number[];
  high: number[];
  low: number[];
  close: number[];
}

/** One value per bar as candles: each opens at the previous value (the first at its own). */
export function valuesToCandles(x: readonly number[], values: readonly number[]): Candles {
  const out: Candles = { x: [...x], open: [], high: [], low: [], close: [] };
  values.forEach((v, i) => {
    const o = i === 0 ? values[0] : values[i - 1];
    out.open.push(o);
    out.close.push(v);
    out.high.push(Math.max(o, v));
    out.low.push(Math.min(o, v));
  });
  return out;
}

/** A pane's values for one update: one list, or an up and a down list; MACD adds its two lines. */
export type PaneFill =
  | { kind: "one"; x: number[]; values: number[] }
  | { kind: "two"; x: number[]; up: number[]; down: number[]; macd?: number[]; signal?: number[] };

/** An anomaly to box: a bar time and the value that picks the box colour. */
export interface PaneAnomaly {
  x: number;
  value: number;
}

const nums = (v: unknown): number[] | undefined => (Array.isArray(v) ? (v as number[]) : undefined);
const split = (values: readonly number[]) => ({ up: values.map((v) => (v > 0 ? v : 0)), down: values.map((v) => (v < 0 ? v : 0)) });

/** The results a pane type reads, and which of its lists are drawn. */
const RESULT_OF: Record<string, string> = {
  cvd: "cvd",
  rsi: "rsi",
  volumeratio: "volumeRatio",
  tradecountratio: "tradeCountRatio",
  marketorderavg: "marketOrderAvgSize",
  anchoredcvd: "anchoredCvd",
};

/**
 * The fill of a pane whose values come from the computation results; undefined when
 * the result is absent (the pane is then left as it is).
 */
export function paneFillFromResults(type: string, results: IndicatorResults | undefined): PaneFill | undefined {
  if (!results) return undefined;
  const one = RESULT_OF[type];
  if (one) {
    const r = results[one] as { x?: number[]; y?: number[] } | undefined;
    const x = nums(r?.x);
    const y = nums(r?.y);
    return x && y ? { kind: "one", x, values: y } : undefined;
  }
  if (type === "deltaVolume") {
    const r = results.deltaVolume as { x?: number[]; y?: number[] } | undefined;
    const x = nums(r?.x);
    const y = nums(r?.y);
    return x && y ? { kind: "two", x, ...split(y) } : undefined;
  }
  if (type === "macd") {
    const r = results.macd as { x?: number[]; histogram?: number[]; macd?: number[]; signal?: number[] } | undefined;
    const x = nums(r?.x);
    const h = nums(r?.histogram);
    return x && h ? { kind: "two", x, ...split(h), macd: nums(r?.macd), signal: nums(r?.signal) } : undefined;
  }
  if (type === "activebuysell") {
    const r = results.activeBuySellSubchart as { x?: number[]; buy?: number[]; sell?: number[] } | undefined;
    const x = nums(r?.x);
    return x && r?.buy && r.sell ? { kind: "two", x, up: [...r.buy], down: r.sell.map((v) => -v) } : undefined;
  }
  if (type === "tradecounter") {
    const r = results.tradeCounterSubchart as { x?: number[]; buyTrades?: number[]; sellTrades?: number[] } | undefined;
    const x = nums(r?.x);
    return x && r?.buyTrades && r.sellTrades ? { kind: "two", x, up: [...r.buyTrades], down: r.sellTrades.map((v) => -v) } : undefined;
  }
  return undefined;
}

/** The anomalies a pane boxes, from the results' anomaly sets. */
export function paneAnomaliesFromResults(type: string, results: IndicatorResults | undefined): PaneAnomaly[] {
  if (!results) return [];
  const pick = (key: string, values: (r: Rec) => number[] | undefined): PaneAnomaly[] => {
    const r = results[key] as Rec | undefined;
    const x = nums(r?.x);
    const idx = nums(r?.anomalyIndices);
    const v = r ? values(r) : undefined;
    if (!x || !idx || !v) return [];
    return idx.filter((i) => i >= 0 && i < x.length).map((i) => ({ x: x[i], value: v[i] ?? 0 }));
  };
  switch (type) {
    case "cvd":
      return pick("cvd", (r) => nums(r.y));
    case "deltaVolume":
      return pick("deltaVolume", (r) => nums(r.y));
    case "rsi":
      return pick("rsi", (r) => nums(r.y));
    case "macd":
      return pick("macd", (r) => nums(r.histogram));
    case "activebuysell":
      return pick("activeBuySellSubchart", (r) => nums(r.buy)?.map((b, i) => b + (nums(r.sell)?.[i] ?? 0)));
    case "tradecounter":
      return pick("tradeCounterSubchart", (r) => nums(r.buyTrades));
    default:
      return [];
  }
}

/** The fill colour of an anomaly box. */
export const anomalyBoxFill = (value: number) => (value >= 0 ? "rgba(34, 197, 94, 0.18)" : "rgba(239, 68, 68, 0.18)");

/** The dashed reference lines of a pane type: level, colour, dash. */
export function referenceLines(type: string): { y: number; color: string; dash: number[] }[] {
  const zero = { y: 0, color: "#ffffff20", dash: [4, 4] };
  switch (type) {
    case "rsi":
      return [{ y: 70, color: "#ef444440", dash: [4, 4] }, { y: 30, color: "#22c55e40", dash: [4, 4] }, { y: 50, color: "#ffffff15", dash: [2, 4] }];
    case "longshortratio":
      return [{ y: 1, color: "#ffffff30", dash: [4, 4] }];
    case "whaleretaildelta":
      return [{ y: 0, color: "#ffffff30", dash: [4, 4] }];
    case "deltaVolume": case "cvd": case "anchoredcvd": case "macd": case "volumeratio": case "tradecountratio": case "funding": case "netls": case "obimbalance":
      return [zero];
    default:
      return [];
  }
}

/** A pane's fixed value range, or undefined for automatic ranging. */
export function fixedRange(type: string): [number, number] | undefined {
  if (type === "rsi") return [0, 100];
  if (type === "obimbalance" || type === "netls" || type === "volumeratio" || type === "tradecountratio") return [-1, 1];
  return undefined;
}

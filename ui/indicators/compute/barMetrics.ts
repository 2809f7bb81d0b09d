// Series of the bars' own order flow for the sub-chart panes: active buy/sell
// volume, CVD, delta volume, bar statistics, trade counts, ratios, average order
// size and anchored CVD.

import { barDelta, clusterRowOf, detectAnomalies } from "./helpers";
import { finite, isOn, numberParam, recordOf, wholeParam, type Rec } from "./params";
import type { Computation, IndicatorBar } from "./types";

const n0 = (v: unknown) => finite(v) ?? 0;

/** The anomaly positions of `values` unless the record turns the marks off. */
function withAnomalies(r: Rec, out: Record<string, unknown>, values: number[], window: number, factor: number) {
  if (r.highlightAnomalies === false) return out;
  const w = wholeParam(r.anomalyPeriod, window, { min: 1 });
  const k = numberParam(r.anomalyThreshold, factor);
  out.anomalyIndices = detectAnomalies(values, w, k);
  return out;
}

export const computeActiveBuySellVolume: Computation = (bars, settings) => {
  const r = recordOf(settings, "activeBuySellVolume");
  if (!isOn(r) || bars.length <= 5) return {};
  const x: number[] = [];
  const buy: number[] = [];
  const sell: number[] = [];
  for (const b of bars) {
    const vb = finite(b.vb);
    const vs = finite(b.vs);
    if (vb !== undefined && vs !== undefined && vb >= 0 && vs >= 0 && (vb > 0 || vs > 0)) {
      x.push(b.x);
      buy.push(vb);
      sell.push(vs);
      continue;
    }
    const row = clusterRowOf(b);
    if (!row) continue;
    let sb = 0;
    let ss = 0;
    for (const v of row.b) if (Number.isFinite(v)) sb += v;
    for (const v of row.s) if (Number.isFinite(v)) ss += v;
    if (sb > 0 || ss > 0) {
      x.push(b.x);
      buy.push(sb);
      sell.push(ss);
    }
  }
  if (x.length === 0) return {};
  const win = wholeParam(r.calculationPeriod, 50, { min: 1 });
  const k = numberParam(r.stdDevMultiplier, 2.5);
  return { activeBuySellSubchart: withAnomalies(r, { x, buy, sell }, buy.map((v, i) => v + sell[i]), win, k) };
};

export const computeCvd: Computation = (bars, settings) => {
  const r = recordOf(settings, "cvd");
  if (!isOn(r) || bars.length < 1) return {};
  let sum = 0;
  const y = bars.map((b) => (sum += barDelta(b)));
  const changes = y.map((v, i) => (i === 0 ? 0 : v - y[i - 1]));
  return { cvd: withAnomalies(r, { x: bars.map((b) => b.x), y }, changes, 50, 2) };
};

export const computeDeltaVolume: Computation = (bars, settings) => {
  const r = recordOf(settings, "deltaVolume");
  if (!isOn(r) || bars.length < 1) return {};
  const y = bars.map(barDelta);
  return { deltaVolume: withAnomalies(r, { x: bars.map((b) => b.x), y }, y.map(Math.abs), 30, 2.5) };
};

export const computeBarStatistics: Computation = (bars, settings) => {
  const r = recordOf(settings, "barStatistics");
  if (!isOn(r) || bars.length < 1) return {};
  const out = { x: [] as number[], buyVol: [] as number[], sellVol: [] as number[], totalVol: [] as number[], deltaVol: [] as number[], buyTrades: [] as number[], sellTrades: [] as number[] };
  for (const b of bars) {
    const vol = n0(b.v);
    const d = n0(b.delta);
    const buy = finite(b.vb) ?? (vol > 0 ? (vol + d) / 2 : 0);
    const sell = finite(b.vs) ?? (vol > 0 ? (vol - d) / 2 : 0);
    out.x.push(b.x);
    out.buyVol.push(Math.max(0, buy));
    out.sellVol.push(Math.max(0, sell));
    out.totalVol.push(buy + sell);
    out.deltaVol.push(buy - sell);
    out.buyTrades.push(Math.max(0, n0(b.tb)));
    out.sellTrades.push(Math.max(0, n0(b.ts)));
  }
  return { barStatistics: out };
};

export const computeTradeCounter: Computation = (bars, settings) => {
  const r = recordOf(settings, "tradeCounter");
  if (!isOn(r) || bars.length < 1) return {};
  const buyTrades = bars.map((b) => Math.max(0, n0(b.tb)));
  const sellTrades = bars.map((b) => Math.max(0, n0(b.ts)));
  const out = { x: bars.map((b) => b.x), buyTrades, sellTrades };
  return { tradeCounterSubchart: withAnomalies(r, out, buyTrades.map((v, i) => v + sellTrades[i]), 50, 3) };
};

function ratioSeries(key: string, side: (b: IndicatorBar) => [number, number]): Computation {
  return (bars, settings) => {
    const r = recordOf(settings, key);
    if (!isOn(r) || bars.length < 1) return {};
    const y = bars.map((b) => {
      const [buy, sell] = side(b);
      return buy + sell > 0 ? (buy - sell) / (buy + sell) : 0;
    });
    return { [key]: withAnomalies(r, { x: bars.map((b) => b.x), y }, y.map(Math.abs), 30, 2.5) };
  };
}

export const computeVolumeRatio = ratioSeries("volumeRatio", (b) => [n0(b.vb), n0(b.vs)]);
export const computeTradeCountRatio = ratioSeries("tradeCountRatio", (b) => [n0(b.tb), n0(b.ts)]);

export const computeMarketOrderAvgSize: Computation = (bars, settings) => {
  const r = recordOf(settings, "marketOrderAvgSize");
  if (!isOn(r) || bars.length < 1) return {};
  const y = bars.map((b) => {
    const trades = n0(b.tb) + n0(b.ts);
    return trades > 0 ? (n0(b.vb) + n0(b.vs)) / trades : 0;
  });
  return { marketOrderAvgSize: withAnomalies(r, { x: bars.map((b) => b.x), y }, y, 30, 2.5) };
};

/** The anchor length in seconds of an anchored series. */
export function anchorSeconds(anchor: unknown): number {
  return anchor === "1H" ? 3600 : anchor === "4H" ? 14400 : 86400;
}

export const computeAnchoredCvd: Computation = (bars, settings) => {
  const r = recordOf(settings, "anchoredCvd");
  if (!isOn(r) || bars.length < 1) return {};
  const A = anchorSeconds(r.anchor);
  const offset = numberParam(r.sessionStartHour, 0) * 3600;
  let sum = 0;
  let prev: number | undefined;
  const y = bars.map((b) => {
    const period = Math.floor((b.x - offset) / A);
    if (prev !== undefined && period !== prev) sum = 0;
    prev = period;
    return (sum += barDelta(b));
  });
  return { anchoredCvd: withAnomalies(r, { x: bars.map((b) => b.x), y }, y.map(Math.abs), 50, 2) };
};

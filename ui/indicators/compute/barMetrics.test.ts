import { describe, expect, it } from "vitest";
import {
  computeActiveBuySellVolume, computeAnchoredCvd, computeBarStatistics, computeCvd, computeDeltaVolume, computeMarketOrderAvgSize,
  computeTradeCountRatio, computeTradeCounter, computeVolumeRatio,
} from "./barMetrics";
import { bar, settingsWith, T0 } from "./testing";
import type { Computation, IndicatorBar } from "./types";

const at = (i: number, extra: Partial<IndicatorBar> = {}) => bar(T0 + i * 60, 1, 2, 0.5, 1.5, extra);
const run = (fn: Computation, key: string, patch: Record<string, unknown>, bars: IndicatorBar[]) =>
  fn(bars, settingsWith({ [key]: patch }), {}, 1, {}) as Record<string, Record<string, unknown>>;

describe("bar metrics", () => {
  it("active buy/sell volume needs more than five bars and skips bars without volumes or rows", () => {
    const five = Array.from({ length: 5 }, (_, i) => at(i, { vb: 1, vs: 1 }));
    expect(run(computeActiveBuySellVolume, "activeBuySellVolume", {}, five)).toEqual({});
    const six = [...five, at(5, { vb: 0, vs: 0 })];
    const out = run(computeActiveBuySellVolume, "activeBuySellVolume", {}, six).activeBuySellSubchart;
    expect((out.x as number[]).length).toBe(5);
  });

  it("falls back to the cluster row's finite sums", () => {
    const bars = [...Array.from({ length: 5 }, (_, i) => at(i, { vb: 1, vs: 1 })), at(5, { vp: { p: [1, 2], b: [2, 3], s: [1, NaN] } })];
    const out = run(computeActiveBuySellVolume, "activeBuySellVolume", { highlightAnomalies: false }, bars).activeBuySellSubchart;
    expect([(out.buy as number[])[5], (out.sell as number[])[5], out.anomalyIndices]).toEqual([5, 1, undefined]);
  });

  it("anomaly windows: the record's period, else its calculation period; fractional periods floored", () => {
    const vols = [1, 1, 1, 1, 1, 1, 1, 1, 1, 9];
    const bars = vols.map((v, i) => at(i, { vb: v, vs: v }));
    const a = run(computeActiveBuySellVolume, "activeBuySellVolume", { calculationPeriod: 50, stdDevMultiplier: 2 }, bars).activeBuySellSubchart;
    expect(a.anomalyIndices).toEqual([9]);
    const b = run(computeActiveBuySellVolume, "activeBuySellVolume", { anomalyPeriod: 4.5, stdDevMultiplier: 2 }, bars).activeBuySellSubchart;
    expect(b.anomalyIndices).toEqual([]);
  });

  it.each([
    ["deltas 5, −2, 3", [{ delta: 5 }, { delta: -2 }, { delta: 3 }], [5, 3, 6]],
    ["a non-finite delta adds 0", [{ delta: 5 }, { delta: NaN }, { delta: 1 }], [5, 5, 6]],
    ["vb − vs with a missing side 0", [{ vb: 4 }, { vs: 1 }, { vb: 2, vs: 2 }], [4, 3, 3]],
  ])("CVD of %s", (_n, extras, y) => {
    expect(run(computeCvd, "cvd", {}, extras.map((e, i) => at(i, e))).cvd.y).toEqual(y);
  });

  it("delta volume and its anomalies over absolute deltas", () => {
    const deltas = [1, -1, 1, -1, 1, -1, 1, -1, 1, -30];
    const out = run(computeDeltaVolume, "deltaVolume", {}, deltas.map((d, i) => at(i, { delta: d }))).deltaVolume;
    expect([out.y, out.anomalyIndices]).toEqual([deltas, [9]]);
  });

  it.each([
    ["v 10, delta 4 without vb/vs", { v: 10, delta: 4 }, [7, 3, 10, 4, 0, 0]],
    ["vb and vs given", { v: 10, vb: 6, vs: 1, tb: 3, ts: -2 }, [6, 1, 7, 5, 3, 0]],
    ["nothing", {}, [0, 0, 0, 0, 0, 0]],
  ])("bar statistics of %s", (_n, extra, expected) => {
    const s = run(computeBarStatistics, "barStatistics", {}, [at(0, extra)]).barStatistics as Record<string, number[]>;
    expect([s.buyVol[0], s.sellVol[0], s.totalVol[0], s.deltaVol[0], s.buyTrades[0], s.sellTrades[0]]).toEqual(expected);
  });

  it("trade counter", () => {
    const out = run(computeTradeCounter, "tradeCounter", { highlightAnomalies: false }, [at(0, { tb: 2, ts: -1 }), at(1)]).tradeCounterSubchart;
    expect(out).toEqual({ x: [T0, T0 + 60], buyTrades: [2, 0], sellTrades: [0, 0] });
  });

  it.each([
    [computeVolumeRatio, "volumeRatio", { vb: 30, vs: 10 }, 0.5],
    [computeVolumeRatio, "volumeRatio", {}, 0],
    [computeTradeCountRatio, "tradeCountRatio", { tb: 1, ts: 3 }, -0.5],
    [computeMarketOrderAvgSize, "marketOrderAvgSize", { vb: 60, vs: 40, tb: 3, ts: 1 }, 25],
    [computeMarketOrderAvgSize, "marketOrderAvgSize", { vb: 60 }, 0],
  ] as const)("%o %s of %j is %d", (fn, key, extra, y) => {
    expect(run(fn, key, {}, [at(0, extra)])[key].y).toEqual([y]);
  });

  it.each([
    ["4H from 02:00", "4H", 2, [0, 2, 6, 10, 14, 18, 22]],
    ["1H, where the offset changes nothing", "1H", 2, Array.from({ length: 24 }, (_, h) => h)],
    ["D1 by default", "other", 0, [0]],
  ])("anchored CVD with %s restarts at the anchor hours (and starts at the first bar)", (_n, anchor, startHour, hours) => {
    const bars = Array.from({ length: 24 }, (_, h) => bar(T0 + h * 3600, 1, 1, 1, 1, { delta: 1 }));
    const y = run(computeAnchoredCvd, "anchoredCvd", { anchor, sessionStartHour: startHour }, bars).anchoredCvd.y as number[];
    const restarts = y.flatMap((v, i) => (v === 1 ? [i] : []));
    expect(restarts).toEqual(hours);
  });
});

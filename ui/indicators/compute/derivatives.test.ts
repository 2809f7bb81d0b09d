import { describe, expect, it } from "vitest";
import {
  alignSnapshotsToBars, bucketedLiquidationWindow, chartLiquidationLevels, computeBookImbalance, computeDepthBands, computeLiquidationLevels,
  depthBandIndex, endpointNotice, leverageLadder, metricLoads, type BookSnapshot, type PriceCandle,
} from "./derivatives";
import { settingsWith } from "./testing";

// Last price 100, step 0.5 from 90: levels 90, 90.5, ... 110; the first ask level at 100.
const sizes = Array.from({ length: 41 }, (_, i) => i + 1);
const snap = (t: number, over: Partial<BookSnapshot> = {}): BookSnapshot => ({ t, pg: 0.5, s: sizes, lp: 100, si: 20, minp: 90, ...over });
const sum = (from: number, to: number) => sizes.slice(from, to + 1).reduce((a, b) => a + b, 0);

describe("depth bands and book imbalance", () => {
  it("the 1 % band counts the levels from 99 to 101: bids below the first ask, asks from it", () => {
    const [rec] = computeDepthBands([snap(120)], 60);
    expect(rec.t).toBe(120);
    expect([rec.bs[1], rec.as[1]]).toEqual([sum(18, 19), sum(20, 22)]);
    expect([rec.bs[6], rec.as[6]]).toEqual([sum(0, 19), sum(20, 40)]);
  });

  it("uses the later snapshot of a bar in list order, skips unusable ones, sorts by time", () => {
    const out = computeDepthBands([snap(200, { lp: 0 }), snap(130, { s: sizes.map(() => 1) }), snap(125)], 60);
    expect(out.map((r) => [r.t, r.bs[0]])).toEqual([[120, sum(19, 19)]]);
  });

  it("aligning keeps the snapshot with the greatest time per bar", () => {
    const a = snap(130, { lp: 101 });
    const b = snap(125);
    expect(alignSnapshotsToBars([a, b], 60, [60, 120])).toEqual([undefined, a]);
  });

  it.each([
    ["bids alone", { s: sizes.map((_, i) => (i < 20 ? 1 : 0)) }, 1],
    ["equal sides", { s: sizes.map((_, i) => (i === 19 || i === 20 ? 2 : 0)) }, 0],
    ["no snapshot", undefined, 0],
    ["a zero price step", { pg: 0 }, 0],
  ])("imbalance with %s", (_n, over, value) => {
    const aligned = [over === undefined ? undefined : snap(0, over)];
    expect(computeBookImbalance(aligned, 1, [0]).imbalance[0]).toBe(value);
  });

  it.each([[7.4, 6], [-1, 0], [2.5, 3], [undefined, 3], [null, 3]])("depthIndex %j is band %i", (v, i) => expect(depthBandIndex(v)).toBe(i));
});

describe("liquidation levels", () => {
  it.each([
    [1, 20, [1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20]],
    [20, 50, Array.from({ length: 16 }, (_, i) => 20 + 2 * i)],
    [50, 200, Array.from({ length: 16 }, (_, i) => 50 + 10 * i)],
    [3, 8, [3, 4, 5, 6, 7, 8]],
    [5, 5, []],
    [0.5, 4, []],
  ])("ladder %d to %d", (from, to, out) => expect(leverageLadder(from, to)).toEqual(out));

  const candles = (closes: number[]): PriceCandle[] => closes.map((c, i) => ({ x: i * 300, o: c, h: c + 1, l: c - 1, c }));
  const low = [{ from: 1, to: 20, tier: "low" as const }];
  it("a rise of 0.04 % makes no level, 0.05 % does; an up bar gives longs 40 %", () => {
    const none = computeLiquidationLevels({ oi: [{ t: 0, c: 10000 }, { t: 300, c: 10004 }], candles: candles([100, 101]), tiers: low });
    expect(none.lines).toEqual([]);
    const one = computeLiquidationLevels({ oi: [{ t: 0, c: 10000 }, { t: 300, c: 10005 }], candles: candles([100, 101]), tiers: low });
    expect(one.lines.map((l) => [l.side, l.volume, l.sizeTier, l.crossed])).toEqual([["long", 2, 3, false], ["short", 3, 3, false]]);
    expect(one.currentPrice).toBe(101);
  });

  it("prices average the ladder: longs without multiple 1, shorts with it; untouched levels end at the last bar", () => {
    const out = computeLiquidationLevels({ oi: [{ t: 0, c: 100 }, { t: 300, c: 200 }], candles: candles([90, 100, 100]), tiers: low });
    const L = leverageLadder(1, 20);
    const longP = L.filter((m) => m > 1).reduce((a, m) => a + 100 * (1 - 1 / m), 0) / (L.length - 1);
    const shortP = L.reduce((a, m) => a + 100 * (1 + 1 / m), 0) / L.length;
    const [lg, sh] = out.lines;
    expect(lg.price).toBeCloseTo(longP, 9);
    expect(sh.price).toBeCloseTo(shortP, 9);
    expect([lg.startX, lg.endX, sh.endX]).toEqual([300 + 0.35 * 300, 600, 600]);
    expect(out.heatmap.length).toBe(2);
  });

  it("the nearest open-interest record within the tolerance stands in for a missing one", () => {
    const out = computeLiquidationLevels({ oi: [{ t: 10, c: 100 }, { t: 290, c: 200 }, { t: 5000, c: 1 }], candles: candles([100, 99, 98]), tiers: low });
    expect(out.lines.map((l) => l.volume)).toEqual([60, 40]); // a rise on a down bar: 60 % longs
  });

  it("seven increases split 3, 2, 2 into size tiers 3, 2, 1", () => {
    const oi = [100, 110, 121, 133, 146, 161, 177, 195].map((c, i) => ({ t: i * 300, c }));
    const out = computeLiquidationLevels({ oi, candles: candles([100, 101, 102, 103, 104, 105, 106, 107]), tiers: low });
    const tiers = out.lines.filter((l) => l.side === "long").map((l) => l.sizeTier);
    expect([...tiers].sort()).toEqual([1, 1, 2, 2, 3, 3, 3]);
    expect(tiers.slice(-3)).toEqual([3, 3, 3]); // the largest rises are the latest here
  });

  it("the chart computes them only with the record on, two records, two bars and a shown tier", () => {
    const oi = [{ t: 0, c: 100 }, { t: 300, c: 200 }];
    const bars = candles([100, 101]);
    expect(chartLiquidationLevels(settingsWith({}), oi, bars)).toBeUndefined();
    const off = { showLongsLow: false, showShortsLow: false, showLongsMedium: false, showShortsMedium: false, showLongsHigh: false, showShortsHigh: false };
    expect(chartLiquidationLevels(settingsWith({ liqLevels: off }), oi, bars)).toBeUndefined();
    const lines = chartLiquidationLevels(settingsWith({ liqLevels: { ...off, showShortsHigh: true } }), oi, bars)!.lines;
    expect(lines.map((l) => l.tier)).toEqual(["high", "high"]);
  });
});

describe("data loads", () => {
  it.each([
    ["nothing on", {}, undefined, false, {}],
    ["imbalance with depths", { obImbalance: {} }, undefined, false, { bookSnapshots: true }],
    ["imbalance without depths", { obImbalance: { depths: [] } }, undefined, false, {}],
    ["the heatmap mode", {}, undefined, true, { bookSnapshots: true }],
    ["diamonds on binancef", { diamondAlerts: {} }, undefined, false, { bookSnapshots: true, spotBookSnapshots: true }],
    ["net longs", { netLongs: {} }, undefined, false, { bookSnapshots: true, stats: true }],
    ["net longs without heatmaps", { netLongs: {} }, { heatmap: false }, false, { stats: true }],
    ["open interest for liquidation levels", { liqLevels: {} }, undefined, false, { openInterest: true }],
    ["open interest switched off by the connector", { anchoredOi: {} }, { openInterest: false }, false, {}],
    ["ratios for whales: the long/short record's period comes first", { whaleRetailDelta: { period: "1h" } }, { heatmap: false }, false, { ratios: true }],
    ["ratios with the long/short period", { longShortRatio: { period: "15m" } }, undefined, false, { ratios: true, ratiosPeriod: "15m" }],
    ["funding and bucketed liquidations", { fundingRate: {}, enhancedLiquidations: {} }, undefined, false, { funding: true, bucketedLiquidations: true }],
  ])("%s", (_n, patches, caps, heatmapMode, on) => {
    const want = { bookSnapshots: false, spotBookSnapshots: false, stats: false, openInterest: false, ratios: false, ratiosPeriod: "5m", funding: false, bucketedLiquidations: false, ...on };
    expect(metricLoads(settingsWith(patches), caps, heatmapMode, "binancef")).toEqual(want);
  });

  it("the bucketed liquidations look back at most 29 days", () => {
    const day = 86_400_000;
    expect(bucketedLiquidationWindow(0, 40 * day)).toEqual([11 * day, 40 * day]);
    expect(bucketedLiquidationWindow(20 * day, 40 * day)).toEqual([20 * day, 40 * day]);
  });

  it.each([
    ["zuv", { openInterest: true, stats: true }, { openInterest: {}, fundingRate: {} }, false, "ZUV endpoint unavailable: Open Interest, Stats"],
    ["streaming", { openInterest: false, stats: true }, { liquidationMap: {} }, false, "Streaming endpoint unavailable: Stats"],
    ["binance-x", { openInterest: true, stats: false }, { liqLevels: {} }, false, "Binance endpoint unavailable: Open Interest"],
    ["zuv", { openInterest: true, stats: true }, { openInterest: {} }, true, undefined],
    ["zuv", { openInterest: true, stats: true }, { cvd: {} }, false, undefined],
  ])("endpoint notice for %s", (id, failed, patches, indicatorOnly, text) => {
    expect(endpointNotice(settingsWith(patches), failed, id, indicatorOnly)).toBe(text);
  });
});

import { describe, expect, it } from "vitest";
import { computeMultipleHvn, computeStackedImbalance, computeTradesFilter, computeUnfinishedBusiness, imbalanceRatio } from "./orderflowLevels";
import { bar, settingsWith, T0 } from "./testing";
import type { BarClusterRow, Computation, IndicatorBar, IndicatorContext, PointSeries } from "./types";

const ctx: IndicatorContext = { clusterPriceStep: 1, intervalSec: 60 };
const run = (fn: Computation, key: string, patch: Record<string, unknown>, bars: IndicatorBar[], c: IndicatorContext = ctx) =>
  fn(bars, settingsWith({ [key]: patch }), c, 1, {}) as Record<string, unknown>;
const x = (i: number) => T0 + i * 60;
const row = (p: number[], b: number[], s: number[]): BarClusterRow => ({ p, b, s });
const idxs = (p: unknown) => (p as PointSeries).x.map((t) => (t - T0) / 60);

describe("stacked imbalance", () => {
  it.each([[20, 20], [21, 1.01], [150, 1.5], [300, 3], [3, 3], [null, 1.5], [0.5, 1.01]])("ratio setting %j reads as %d", (v, r) => {
    expect(imbalanceRatio(v)).toBe(r);
  });

  // Sold volume at each level over bought volume one level up: 3 at the three lowest pairs.
  const buyRun = (sold: number) => row([100, 101, 102, 103], [0, 10, 10, 10], [sold, sold, sold, 0]);
  it("opens lines at level middles, closes them on a later crossing bar with a row, keeps the older start", () => {
    const bars = [
      bar(x(0), 101, 103, 100, 102, { vp: buyRun(30) }),
      bar(x(1), 100, 104, 99, 101), // no cluster row: closes nothing
      bar(x(2), 102, 103, 102, 103, { vp: buyRun(60) }), // crosses 102.5 only, then reopens it
      bar(x(3), 100, 101, 100, 101, { vp: row([500], [1], [1]) }), // the last bar crosses 100.5 but closes nothing
    ];
    const out = run(computeStackedImbalance, "stackedImbalance", {}, bars);
    expect(out.stackedImbalanceLines).toEqual([
      { price: 102.5, startX: x(0) + 30, endX: x(2) - 30, isBuy: true, volume: 30, totalVolume: 90, isActive: false },
      { price: 100.5, startX: x(0) + 30, endX: x(3) + 30, isBuy: true, volume: 30, totalVolume: 90, isActive: true },
      { price: 101.5, startX: x(0) + 30, endX: x(3) + 30, isBuy: true, volume: 30, totalVolume: 90, isActive: true },
      { price: 102.5, startX: x(2) + 30, endX: x(3) + 30, isBuy: true, volume: 60, totalVolume: 180, isActive: true },
    ]);
  });

  it.each([
    ["a run shorter than the levels asked for", { consecutiveLevels: 4 }, 0],
    ["a run below the least volume", { minVolume: 91 }, 0],
    ["a run at the least volume", { minVolume: 90 }, 3],
    ["a ratio above the run's", { imbalanceRatio: 301 }, 0],
  ])("%s", (_n, patch, count) => {
    const bars = [bar(x(0), 101, 103, 100, 102, { vp: buyRun(30) }), bar(x(1), 0, 0, 0, 0), bar(x(2), 0, 0, 0, 0)];
    expect((run(computeStackedImbalance, "stackedImbalance", patch, bars).stackedImbalanceLines as unknown[]).length).toBe(count);
  });

  it("keeps the 1200 lines with the latest ends and starts", () => {
    const bars = Array.from({ length: 434 }, (_, i) => {
      const p0 = 1000 + i * 10;
      return bar(x(i), 0, 0, 0, 0, { vp: row([p0, p0 + 1, p0 + 2, p0 + 3], [0, 10, 10, 10], [30, 30, 30, 0]) });
    });
    const lines = run(computeStackedImbalance, "stackedImbalance", {}, bars).stackedImbalanceLines as { startX: number }[];
    expect(lines).toHaveLength(1200);
    expect(lines[0].startX).toBe(x(34) + 30);
    expect(lines[1199].startX).toBe(x(433) + 30);
  });
});

describe("unfinished business", () => {
  const withRows = (closes: number[], finishedAt: number[] = []) =>
    closes.map((c, i) => bar(x(i), c, c + 1, c - 1, c, { vp: row([c - 1, c], [1, finishedAt.includes(i) ? 0 : 1], [1, 1]) }));
  it("confirms highs and lows C bars later; equal closes are no candidate; the last C bars never count", () => {
    const out = run(computeUnfinishedBusiness, "unfinishedBusiness", {}, withRows([5, 10, 6, 4, 7, 3, 8, 9]));
    expect([idxs(out.unfinishedMaxPoints), idxs(out.unfinishedMinPoints)]).toEqual([[1, 3], [0, 2, 4, 5]]);
    expect((out.unfinishedMaxPoints as PointSeries).y).toEqual([11, 5]);
    expect(out.finishedMaxPoints).toEqual({ x: [], y: [] });
  });

  it.each([
    ["a lone high is dropped at two per cluster; highs three bars apart survive", { minClusterCount: 2 }, [1, 4], []],
    ["a gap above the cluster gap splits them", { minClusterCount: 2, maxBarsBetweenClusters: 2 }, [], []],
    ["one per cluster keeps all", {}, [1, 4], [0]],
  ])("%s", (_n, patch, highs, lows) => {
    const out = run(computeUnfinishedBusiness, "unfinishedBusiness", patch, withRows([5, 10, 6, 7, 6, 7, 5, 7]));
    expect([idxs(out.unfinishedMaxPoints), idxs(out.unfinishedMinPoints)]).toEqual([highs, lows]);
  });

  it("a high whose top level has no buying is finished and shows only with 'finished'", () => {
    const bars = withRows([5, 10, 6, 7, 6, 7, 5, 7], [1]);
    const u = run(computeUnfinishedBusiness, "unfinishedBusiness", {}, bars);
    const f = run(computeUnfinishedBusiness, "unfinishedBusiness", { auctionTypeToShow: "finished" }, bars);
    expect([idxs(u.unfinishedMaxPoints), idxs(f.finishedMaxPoints), idxs(f.unfinishedMaxPoints)]).toEqual([[4], [1], []]);
  });

  it("needs more than five bars", () => {
    expect(run(computeUnfinishedBusiness, "unfinishedBusiness", {}, withRows([1, 2, 3, 4, 5]))).toEqual({});
  });
});

describe("multiple HVN", () => {
  const hvnRow = row([100, 101], [10, 1], [10, 1]); // the largest level is 100, middle 100.5
  const make = (later: [number, number][]) => [
    bar(x(0), 100, 101, 100, 101, { vp: hvnRow }),
    bar(x(1), 100, 101, 100, 101, { vp: hvnRow }),
    ...later.map(([l, h], i) => bar(x(i + 2), l, h, l, h)),
  ];
  it.each([
    ["never broken with 0 touches", { maxTouchesToBreakLine: 0 }, [[100, 101]], { endX: x(2), isActive: true }],
    ["broken at the first touch once armed", { minFootprintsAway: 2, priceToleranceTicks: 1 }, [[100, 101], [97, 98], [100, 101], [100, 101]], { endX: x(4), isActive: false }],
    ["the arming bar counts when it touches", { minFootprintsAway: 2, priceToleranceTicks: 2 }, [[97, 98.5], [100, 101]], { endX: x(2), isActive: false }],
    ["not armed: active to the last bar", { minFootprintsAway: 2, priceToleranceTicks: 1 }, [[100, 101], [100, 101]], { endX: x(3), isActive: true }],
  ])("a group line %s", (_n, patch, later, end) => {
    const lines = run(computeMultipleHvn, "multipleHVN", patch, make(later as [number, number][])).multipleHVNLines;
    expect(lines).toEqual([{ price: 100.5, startX: x(0), isBuy: true, ...end }]);
  });

  it("a volume floor from the chart's cluster values drops every HVN", () => {
    const out = run(computeMultipleHvn, "multipleHVN", {}, make([[100, 101]]), { ...ctx, clusterValues: { minValue: 20 } });
    expect(out.multipleHVNLines).toEqual([]);
  });
});

describe("trades filter", () => {
  const plainRow = row([100, 101, 102, 103], [5, 5, 5, 1], [5, 5, 5, 1]);
  it("plain mode: a run of levels at the floor gives buy lines to their first touch, or one interval past the last bar", () => {
    const bars = [bar(x(0), 100, 103, 100, 103, { vp: plainRow }), bar(x(1), 101, 102, 101, 102), bar(x(2), 0, 0, 0, 0)];
    expect(run(computeTradesFilter, "tradesFilter", { minTradesFilter: 10 }, bars).tradesFilterLines).toEqual([
      { price: 100.5, startX: x(0), endX: x(3), isBuy: true, isActive: true, tradesCount: 10 },
      { price: 101.5, startX: x(0), endX: x(1), isBuy: true, isActive: false, tradesCount: 10 },
      { price: 102.5, startX: x(0), endX: x(3), isBuy: true, isActive: true, tradesCount: 10 },
    ]);
  });

  it("imbalance mode: a run broken by a level below the floor gives no lines", () => {
    const bars = [bar(x(0), 100, 104, 100, 104, { vp: row([100, 101, 102, 103, 104], [9, 9, 9, 1, 9], [1, 1, 1, 1, 1]) }), bar(x(1), 0, 0, 0, 0)];
    expect(run(computeTradesFilter, "tradesFilter", { minTradesFilter: 10, useVolumeImbalance: true }, bars).tradesFilterLines).toEqual([]);
  });

  it("imbalance mode: buying over the selling one level up makes a buy run", () => {
    const bars = [bar(x(0), 100, 103, 100, 103, { vp: row([100, 101, 102, 103], [9, 9, 9, 9], [1, 1, 1, 1]) }), bar(x(1), 0, 0, 0, 0)];
    const lines = run(computeTradesFilter, "tradesFilter", { minTradesFilter: 10, useVolumeImbalance: true }, bars).tradesFilterLines as { price: number; isBuy: boolean }[];
    expect(lines.map((l) => [l.price, l.isBuy])).toEqual([[100.5, true], [101.5, true], [102.5, true]]);
  });
});

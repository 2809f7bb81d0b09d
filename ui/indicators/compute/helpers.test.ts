import { describe, expect, it } from "vitest";
import {
  aggregateClusterLevels, aggregatePeriodCandles, detectAnomalies, groupExtremaRuns, isoWeekKeyUtc, localDayKey, localIsoWeekKey,
  resolvePriceStep, roundToStep, splitPeriods, toPointSeries, utcDayKey, utcMonthKey,
} from "./helpers";
import { intervalOf, numberParam, stepOf, wholeParam } from "./params";
import { bar, T0, withTimeZone } from "./testing";

const day = (y: number, m: number, d: number, h = 0) => Date.UTC(y, m - 1, d, h) / 1000;

describe("numeric settings", () => {
  // [value, fallback, options, whole result, number result]
  it.each([
    [5.9, 1, {}, 5, 5.9],
    [null, 14, {}, 14, 14],
    [undefined, 14, {}, 14, 14],
    ["9", 14, {}, 14, 14],
    [NaN, 3, {}, 3, 3],
    [Infinity, 3, {}, 3, 3],
    [0, 14, { zeroIsMissing: true }, 14, 14],
    [0.5, 14, { zeroIsMissing: true }, 14, 0.5],
    [-3.5, 1, { min: 1 }, 1, 1],
    [400, 0, { max: 365 }, 365, 365],
  ])("%j with fallback %j and %j", (v, fb, o, whole, num) => {
    expect(wholeParam(v, fb, o)).toBe(whole);
    expect(numberParam(v, fb, o)).toBe(num);
  });

  it("steps take the first present operand, a present 0 included, then the floor", () => {
    expect(stepOf(undefined, 0.5, 2)).toBe(0.5);
    expect(stepOf(0, 0.5)).toBe(1e-12);
    expect(stepOf(null, undefined)).toBe(1e-12);
    expect(intervalOf(undefined, [{ x: 10 }, { x: 70 }], 60)).toBe(60);
    expect(intervalOf(300, [], 60)).toBe(300);
    expect(intervalOf(undefined, [{ x: 10 }], 86400)).toBe(86400);
  });
});

describe("time keys", () => {
  it.each([
    [day(2021, 1, 3), 202053],
    [day(2021, 1, 4), 202101],
    [day(2020, 12, 31), 202053],
    [day(2024, 12, 30), 202501],
    [day(2026, 12, 31, 23), 202653],
  ])("ISO week of %i is %i", (t, key) => expect(isoWeekKeyUtc(t)).toBe(key));

  it("day and month keys are UTC", () => {
    expect(utcDayKey(day(2024, 2, 29, 23) + 3599)).toBe(20240229);
    expect(utcMonthKey(day(2024, 2, 29, 23) + 3600)).toBe(202403);
  });

  // [zone, time, local day key, local ISO week key]
  it.each([
    ["UTC", day(2024, 1, 7, 23), 20240107, 202401],
    ["Asia/Kolkata", day(2024, 1, 7, 23), 20240108, 202402],
    ["Asia/Kolkata", day(2024, 1, 7, 18, ) + 1799, 20240107, 202401],
    ["Asia/Kolkata", day(2024, 1, 7, 18) + 1800, 20240108, 202402],
  ])("local keys under %s of %i", (zone, t, dayKey, weekKey) => {
    withTimeZone(zone, () => {
      expect(localDayKey(t)).toBe(dayKey);
      expect(localIsoWeekKey(t)).toBe(weekKey);
    });
  });
});

describe("periods", () => {
  it("split on key changes, first bar of equal highs and lows marks the extreme", () => {
    const bars = [bar(T0, 1, 5, 1, 2), bar(T0 + 60, 2, 7, 0.5, 3), bar(T0 + 120, 3, 7, 0.5, 4), bar(T0 + 86400, 4, 9, 3, 8)];
    const p = splitPeriods(bars, utcDayKey);
    expect(p).toEqual([
      { id: 20240101, first: 0, last: 2, open: 1, high: 7, low: 0.5, highIdx: 1, lowIdx: 1 },
      { id: 20240102, first: 3, last: 3, open: 4, high: 9, low: 3, highIdx: 3, lowIdx: 3 },
    ]);
    expect(aggregatePeriodCandles(bars, utcDayKey)).toEqual([
      { x: T0 + 120, o: 1, h: 7, l: 0.5, c: 4 },
      { x: T0 + 86400, o: 4, h: 9, l: 3, c: 8 },
    ]);
  });
});

describe("prices and levels", () => {
  it.each([
    [100.125, 0.25, 100.25],
    [100.12, 0.25, 100],
    [-0.5, 1, 0],
    [7, 2, 8],
  ])("roundToStep(%d, %d) = %d", (p, s, out) => expect(roundToStep(p, s)).toBe(out));

  it.each([
    ["out of order", { p: [100.26, 100.02, 100.04], b: [1, 2, 3], s: [4, 5, 6] }],
    ["ascending", { p: [100.02, 100.04, 100.26], b: [2, 3, 1], s: [5, 6, 4] }],
  ])("aggregates prices %s onto the step, ascending, with sums of both sides", (_n, row) => {
    expect(aggregateClusterLevels(row, 0.25)).toEqual([
      { price: 100, bid: 5, ask: 11 },
      { price: 100.25, bid: 1, ask: 4 },
    ]);
  });

  it("without a step keeps the row as it is", () => {
    expect(aggregateClusterLevels({ p: [2, 1], b: [1], s: [] })).toEqual([
      { price: 2, bid: 1, ask: 0 },
      { price: 1, bid: 0, ask: 0 },
    ]);
  });

  it("answers again from its memory for the same row lists and step, and anew for new lists", () => {
    const row = { p: [1, 2], b: [1, 1], s: [1, 1] };
    const a = aggregateClusterLevels(row, 1);
    expect(aggregateClusterLevels({ ...row }, 1)).toBe(a);
    expect(aggregateClusterLevels({ ...row, b: [5, 5] }, 1)).not.toBe(a);
    expect(aggregateClusterLevels(row, 0.5)).not.toBe(a);
  });

  it.each([
    [[], 0, 1e-8],
    [[[1, 105, 100]], 0, 1e-8],
    [[[1, 105, 100], [2, 104, 101]], 0, 0.01],
    [[[1, 105, 100], [2, 104, 101]], 0.5, 0.5],
  ])("price step of %j with tick size %d", (rows, tick, step) => {
    const bars = (rows as number[][]).map(([x, h, l]) => bar(x, l, h, l, h));
    expect(resolvePriceStep(bars, tick)).toBeCloseTo(step, 12);
  });
});

describe("series helpers", () => {
  it("point series keep finite values only", () => {
    expect(toPointSeries([{ x: 1, y: 2 }, { x: 2, y: NaN }, { x: 3 }, { x: 4, y: null }, { x: 5, y: -1 }])).toEqual({ x: [1, 5], y: [2, -1] });
  });

  it("extrema runs sort by index and cut where the kind changes", () => {
    const c = [{ idx: 5, isMax: false }, { idx: 1, isMax: true }, { idx: 3, isMax: true }, { idx: 9, isMax: true }];
    expect(groupExtremaRuns(c).map((r) => r.map((x) => x.idx))).toEqual([[1, 3], [5], [9]]);
  });

  it.each([
    ["four values", [1, 1, 1, 10], 50, 2, []],
    ["a flat series", [1, 1, 1, 1, 1], 50, 2, []],
    ["a spike at factor 1.5", [1, 1, 1, 1, 10], 50, 1.5, [4]],
    ["a spike exactly at factor 2", [1, 1, 1, 1, 10], 50, 2, []],
    ["a window of 5 forgets the old spike", [10, 1, 1, 1, 1, 1, 1, 1, 1, 10], 5, 1.5, [9]],
    ["a fractional window is floored", [1, 1, 1, 1, 10, 1], 5.9, 1.5, [4]],
  ])("anomalies of %s", (_n, values, w, k, out) => expect(detectAnomalies(values, w, k)).toEqual(out));
});

import { describe, expect, it } from "vitest";
import { defaultCloudLayer } from "../catalogue";
import { clusterGroupPicks, computeAbsorptionAlpha, computeCloudLayer, computeClouds, mergeSignalNumbers, parseClockMinutes, type CloudPoint } from "./absorptionClouds";
import { bar, settingsWith, T0, withTimeZone, ZONES } from "./testing";
import type { BarClusterRow, IndicatorBar } from "./types";

const ctx = { clusterPriceStep: 1, intervalSec: 60 };
const x = (i: number) => T0 + i * 60;
const ladder = (from: number, deltas: Record<number, [number, number]>, count = 12): BarClusterRow => {
  const p = Array.from({ length: count }, (_, i) => from + i);
  return { p, b: p.map((q) => deltas[q]?.[0] ?? 1), s: p.map((q) => deltas[q]?.[1] ?? 1) };
};
const plain = { checkVolumeLocation: false, checkCandleDelta: false, priceMoveTimeSeconds: 0, minDeltaThreshold: 100 };
const absorb = (patch: Record<string, unknown>, bars: IndicatorBar[]) =>
  computeAbsorptionAlpha(bars, settingsWith({ absorptionAlpha: { ...plain, ...patch } }), ctx, 1, {}) as Record<string, Record<string, unknown>>;
const longYs = (out: Record<string, Record<string, unknown>>) => (out.absorptionAlphaPoints.long as { y: number[] }).y;

describe("absorption", () => {
  const seller = ladder(100, { 101: [0, 150] });
  it.each([
    ["a bar of 12 steps", 112, [101.5]],
    ["a bar of 9 steps", 109, []],
  ])("%s with a strongly sold level", (_n, high, ys) => {
    expect(longYs(absorb({}, [bar(x(0), 105, high, 100, 106, { vp: seller })]))).toEqual(ys);
  });

  it("reports the level's total beside each signal", () => {
    const out = absorb({}, [bar(x(0), 105, 112, 100, 106, { vp: seller })]);
    expect(out.absorptionAlphaPoints).toEqual({ long: { x: [x(0)], y: [101.5] }, short: { x: [], y: [] }, longVolumes: [150], shortVolumes: [] });
    expect("absorptionAlphaLines" in out).toBe(false);
  });

  it.each([
    ["no slippage", 0, []],
    ["one level of slippage", 1, [101.5]],
  ])("a level of −30 between −40 and −30 with %s", (_n, E, ys) => {
    const row = ladder(100, { 100: [0, 40], 101: [0, 30], 102: [0, 30] });
    expect(longYs(absorb({ tickSlippage: E }, [bar(x(0), 105, 112, 100, 106, { vp: row })]))).toEqual(ys);
  });

  it("the price-move test includes the signal bar and is not applied to the newest bars", () => {
    const b0 = bar(x(0), 105, 112, 100, 106, { vp: seller });
    const watch = { priceMoveTimeSeconds: 60, priceMovePercent: 0.3 };
    expect(longYs(absorb(watch, [b0, bar(x(1), 106, 107, 105, 106)]))).toEqual([]);
    expect(longYs(absorb(watch, [bar(x(0), 106, 107, 105, 106), { ...b0, x: x(1) }]))).toEqual([101.5]);
  });

  it.each([
    ["ends at the first touch with a touch count of 1", 1, { endX: x(1), isActive: false }],
    ["stays active one interval past the last bar with 0", 0, { endX: x(2) + 60, isActive: true }],
  ])("a line %s", (_n, maxTouchCount, end) => {
    const bars = [bar(x(0), 105, 112, 100, 106, { vp: seller }), bar(x(1), 101, 102, 101, 102), bar(x(2), 106, 107, 105, 106)];
    const out = absorb({ showAbsorptionLines: true, maxTouchCount }, bars);
    expect(out.absorptionAlphaLines).toEqual([{ price: 101.5, startX: x(0), isLong: true, ...end }]);
  });

  it("bar-wide checks: the bar's delta and volume location", () => {
    const b = bar(x(0), 105, 112, 100, 106, { vp: seller, delta: -10 });
    expect(longYs(absorb({ checkCandleDelta: true }, [b]))).toEqual([]);
    expect(longYs(absorb({ checkCandleDelta: true }, [{ ...b, delta: 10 }]))).toEqual([101.5]);
    // 150 + 12 of the 162 traded sit in the lowest third: concentrated enough
    expect(longYs(absorb({ checkVolumeLocation: true }, [b]))).toEqual([101.5]);
  });

  it.each([
    [[10, 11, 12], 3, [11]],
    [[1, 2, 3, 4, 5, 6], 3, [2, 5]],
    [[1, 3, 4], 2, [3]],
  ])("cluster groups of %j with size %i", (nums, size, out) => expect(clusterGroupPicks(nums, size)).toEqual(out));

  it("adjacent numbers merge to the largest absolute delta, the lowest on ties", () => {
    const d: Record<number, number> = { 10: -5, 11: -9, 12: -9, 14: -1 };
    expect(mergeSignalNumbers([10, 11, 12, 14], (k) => d[k])).toEqual([11, 14]);
    expect(mergeSignalNumbers([7], () => 0)).toEqual([7]);
  });
});

describe("clouds", () => {
  const layer = (patch: Record<string, unknown>) => ({ ...defaultCloudLayer, ...patch });
  const rowBar = (i: number, p: number[], b: number[], s: number[], t = x(i)) => bar(t, p[0], p[p.length - 1] + 1, p[0], p[p.length - 1], { vp: { p, b, s } });
  const points = (l: Record<string, unknown>, bars: IndicatorBar[]) => computeCloudLayer(bars, l, 0, ctx, 1).points;

  it.each([
    ["the default minimum 500 when missing", { minimum: undefined }, [101]],
    ["a minimum of 0 keeps every group", { minimum: 0 }, [100, 101]],
    ["a maximum", { minimum: 0, maximum: 500 }, [100]],
  ])("%s", (_n, patch, ys) => {
    const l = layer(patch);
    if (patch.minimum === undefined) delete l.minimum;
    expect(points(l, [rowBar(0, [100, 101], [200, 300], [200, 300])]).map((p) => p.y)).toEqual(ys);
  });

  it.each([
    [10, []],
    [150, [100]],
    [11, [100]],
  ])("a bid/ask imbalance of %i against a 3:1 group", (imb, ys) => {
    const l = layer({ minimum: 0, bidAskImbalance: imb });
    expect(points(l, [rowBar(0, [100], [30], [10])]).map((p) => p.y)).toEqual(ys);
  });

  it("single selection keeps the lower of two equal groups; groups of two steps centre on their mean", () => {
    const bars = [rowBar(0, [100, 101, 102, 103], [5, 5, 5, 5], [5, 5, 5, 5])];
    const single = points(layer({ minimum: 0, priceRange: 2, singleSelection: true }), bars);
    expect(single.map((p) => [p.y, p.value, p.selected])).toEqual([[100.5, 20, true]]);
    expect(points(layer({ minimum: 0, priceRange: 2, priceRangeDir: "downward" }), bars).map((p) => p.y)).toEqual([101, 103]);
  });

  it.each(ZONES)("a time window across midnight keeps 23:30 and 01:00 local and drops 12:00 (%s)", (zone) => {
    withTimeZone(zone, () => {
      const at = (d: number, h: number, m: number) => new Date(2024, 0, d, h, m).getTime() / 1000;
      const times = [at(1, 12, 0), at(1, 23, 30), at(2, 1, 0)];
      const bars = times.map((t, i) => rowBar(i, [100], [300], [300], t));
      const kept = points(layer({ useTimeFilter: true, startTime: "22:00", endTime: " 2:00 " }), bars).map((p) => p.x);
      expect(kept).toEqual(times.slice(1));
      expect(points(layer({ useTimeFilter: true, startTime: "09:15", endTime: "09:15" }), bars)).toHaveLength(3);
    });
  });

  it("cloud lines start at the bar's end and end at the start of the touching bar", () => {
    const bars = [rowBar(0, [100], [300], [300]), bar(x(1), 101, 102, 101, 102), bar(x(2), 99, 100.5, 99, 100)];
    const res = computeCloudLayer(bars, layer({ showCloudLine: true, cloudLineMaxTouches: 1 }), 2, ctx, 1);
    expect(res.lines).toEqual([{ price: 100, startX: x(0) + 30, endX: x(2) - 30, isActive: false, layerIdx: 2 }]);
    const open = computeCloudLayer(bars, layer({ showCloudLine: true, cloudLineMaxTouches: 0 }), 2, ctx, 1);
    expect(open.lines).toEqual([{ price: 100, startX: x(0) + 30, endX: x(2) + 30, isActive: true, layerIdx: 2 }]);
  });

  it("the record runs its enabled layers in order, counting disabled ones in the index", () => {
    const bars = [rowBar(0, [100], [300], [300])];
    const s = settingsWith({ clouds: { layers: [layer({ layerEnabled: false }), layer({}), layer({ dataType: "bid", minimum: 0 })] } });
    const out = computeClouds(bars, s, ctx, 1, {}) as { cloudsPoints: CloudPoint[] };
    expect(out.cloudsPoints.map((p) => [p.layerIdx, p.value])).toEqual([[1, 600], [2, 300]]);
    expect("cloudsLines" in out).toBe(false);
    expect(computeClouds(bars, settingsWith({ clouds: { layers: [] } }), ctx, 1, {})).toEqual({});
  });

  it.each([
    ["9:05", 545], ["09:05", 545], [" 23:59 ", 1439], ["24:00", undefined], ["12:60", undefined], ["1205", undefined], [5, undefined],
  ])("parseClockMinutes(%j)", (t, m) => expect(parseClockMinutes(t)).toBe(m));
});

describe("work kept per bar", () => {
  it("a bar whose row lists or prices change is worked out anew; the others answer as before", () => {
    const l = { ...defaultCloudLayer, minimum: 0, barDirection: "up" };
    const row = { p: [100, 101], b: [300, 10], s: [300, 10] };
    const b0 = bar(x(0), 100, 102, 100, 101, { vp: row });
    const first = computeCloudLayer([b0], l, 0, ctx, 1).points.map((p) => p.value);
    expect(first).toEqual([600, 20]);
    expect(computeCloudLayer([{ ...b0, vp: { ...row, b: [1, 10] } }], l, 0, ctx, 1).points.map((p) => p.value)).toEqual([301, 20]);
    expect(computeCloudLayer([{ ...b0, c: 99 }], l, 0, ctx, 1).points).toEqual([]);
    expect(computeCloudLayer([b0], l, 0, ctx, 1).points.map((p) => p.value)).toEqual(first);

    const seller = ladder(100, { 101: [0, 150] });
    const a0 = bar(x(0), 105, 112, 100, 106, { vp: seller });
    expect(longYs(absorb({}, [a0]))).toEqual([101.5]);
    expect(longYs(absorb({}, [{ ...a0, h: 109 }]))).toEqual([]);
    expect(longYs(absorb({}, [{ ...a0, vp: ladder(100, { 102: [0, 150] }) }]))).toEqual([102.5]);
  });
});

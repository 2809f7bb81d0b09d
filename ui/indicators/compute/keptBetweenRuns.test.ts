// Clouds, absorption and the trades filter keep the work of earlier bars between runs; every run
// over a growing (or live-updated) bar list must equal a run with fresh records,
// which keeps nothing.
import { describe, expect, it } from "vitest";
import { computeAbsorptionAlpha, computeClouds } from "./absorptionClouds";
import { computeTradesFilter } from "./orderflowLevels";
import { richBars, settingsWith } from "./testing";
import type { IndicatorBar, IndicatorContext, Settings } from "./types";

const fresh = (s: Settings): Settings => JSON.parse(JSON.stringify(s));
const reformed = (b: IndicatorBar): IndicatorBar => (b.vp ? { ...b, vp: { p: b.vp.p, b: b.vp.b.map((v) => v * 3), s: b.vp.s } } : b);

describe("clouds, kept points against a fresh run", () => {
  it.each([
    ["one layer, whole history", richBars(160, 16, 2, 0.5, 60), 60, [{ minimum: 300 }]],
    ["two layers with lines, one looking back days", richBars(140, 16, 8, 0.5, 21600), 21600, [
      { minimum: 900, showCloudLine: true, cloudLineMaxTouches: 2 },
      { minimum: 200, lookbackDays: 5, dataType: "delta", priceRange: 3 },
    ]],
    ["a time filter and single selection", richBars(120, 12, 6, 0.5, 3600), 3600, [
      { minimum: 100, useTimeFilter: true, startTime: "22:00", endTime: "05:30", singleSelection: true },
    ]],
  ])("%s", (_name, all, interval, layers) => {
    const settings = settingsWith({ clouds: { layers: layers.map((l) => ({ ...(settingsWith({}).clouds as { layers: object[] }).layers[0], ...l })) } });
    const ctx: IndicatorContext = { clusterPriceStep: 0.5, intervalSec: interval };
    for (let k = 3; k <= all.length; k++) {
      const forming = [...all.slice(0, k - 1), reformed(all[k - 1])];
      expect(computeClouds(forming, settings, ctx, 0.5, {})).toEqual(computeClouds(forming, fresh(settings), ctx, 0.5, {}));
      const bars = all.slice(0, k);
      expect(computeClouds(bars, settings, ctx, 0.5, {})).toEqual(computeClouds(bars, fresh(settings), ctx, 0.5, {}));
    }
    // An earlier bar replaced: the kept points are not used.
    const changed = all.map((b, i) => (i === 10 ? reformed(b) : b));
    expect(computeClouds(changed, settings, ctx, 0.5, {})).toEqual(computeClouds(changed, fresh(settings), ctx, 0.5, {}));
  }, 60_000);
});

describe("trades filter, kept marks against a fresh run", () => {
  it.each([
    ["plain runs", richBars(150, 16, 12, 0.5, 60), 60, { minTradesFilter: 300, priceLevelsCount: 2 }],
    ["imbalance runs over look-back days", richBars(130, 16, 14, 0.5, 21600), 21600, { minTradesFilter: 150, useVolumeImbalance: true, imbalancePercent: 20, lookbackDays: 4 }],
  ])("%s", (_name, all, interval, patch) => {
    const settings = settingsWith({ tradesFilter: patch });
    const ctx: IndicatorContext = { clusterPriceStep: 0.5, intervalSec: interval };
    let lines = 0;
    for (let k = 2; k <= all.length; k++) {
      const forming = [...all.slice(0, k - 1), reformed(all[k - 1])];
      expect(computeTradesFilter(forming, settings, ctx, 0.5, {})).toEqual(computeTradesFilter(forming, fresh(settings), ctx, 0.5, {}));
      const bars = all.slice(0, k);
      const out = computeTradesFilter(bars, settings, ctx, 0.5, {});
      expect(out).toEqual(computeTradesFilter(bars, fresh(settings), ctx, 0.5, {}));
      lines = (out.tradesFilterLines as unknown[]).length;
    }
    expect(lines).toBeGreaterThan(0);
  }, 60_000);
});

describe("absorption, kept signals against a fresh run", () => {
  it.each([
    ["price move over one bar", { minDeltaThreshold: 150, minCandleSizeTicks: 4, checkCandleDelta: false, checkVolumeLocation: false }],
    ["price move over three bars, with lines", { minDeltaThreshold: 150, minCandleSizeTicks: 4, checkCandleDelta: false, checkVolumeLocation: false, priceMoveTimeSeconds: 180, priceMovePercent: 0.05, showAbsorptionLines: true, maxTouchCount: 2 }],
  ])("%s", (_name, patch) => {
    const all = richBars(150, 16, 17, 0.5, 60);
    const settings = settingsWith({ absorptionAlpha: patch });
    const ctx: IndicatorContext = { clusterPriceStep: 0.5, intervalSec: 60 };
    let signals = 0;
    for (let k = 1; k <= all.length; k++) {
      const forming = [...all.slice(0, k - 1), reformed(all[k - 1])];
      expect(computeAbsorptionAlpha(forming, settings, ctx, 0.5, {})).toEqual(computeAbsorptionAlpha(forming, fresh(settings), ctx, 0.5, {}));
      const bars = all.slice(0, k);
      const out = computeAbsorptionAlpha(bars, settings, ctx, 0.5, {});
      expect(out).toEqual(computeAbsorptionAlpha(bars, fresh(settings), ctx, 0.5, {}));
      const p = out.absorptionAlphaPoints as { long: { x: unknown[] }; short: { x: unknown[] } };
      signals = p.long.x.length + p.short.x.length;
    }
    expect(signals).toBeGreaterThan(0);
  }, 60_000);
});

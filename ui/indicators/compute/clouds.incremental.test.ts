// Clouds keep the points of earlier bars between runs; every run over a growing (or
// live-updated) bar list must equal a run with fresh records, which keeps nothing.
import { describe, expect, it } from "vitest";
import { computeClouds } from "./absorptionClouds";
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

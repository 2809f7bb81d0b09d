import { describe, expect, it } from "vitest";
import { defaultIndicatorSettings } from "../defaults";
import { COMPUTATIONS, computeIndicators, pipelineStep, PRICE_PANE_COMPUTATIONS, PricePaneIndicators, setProfileComputations, type ComputationEntry } from "./pipeline";
import { bar, richBars, settingsWith } from "./testing";
import type { Settings } from "./types";

const allOn = (): Settings => {
  const s = defaultIndicatorSettings();
  for (const k of Object.keys(s)) s[k] = { ...s[k], enabled: true };
  s.orderBlocks = { ...s.orderBlocks, requireBos: false };
  return s;
};
const ctx = { clusterPriceStep: 0.5, tickSize: 1, intervalSec: 60 };

describe("computeIndicators", () => {
  const bars = richBars(300, 20);
  it("gives nothing without bars, whatever the settings, and nothing with every indicator off", () => {
    expect(computeIndicators([], allOn(), ctx)).toEqual({});
    expect(computeIndicators(bars, defaultIndicatorSettings(), ctx)).toEqual({});
  });

  it("runs the 31 computations in their order; each produces only its own keys", () => {
    expect(COMPUTATIONS.map((c) => c.name)).toHaveLength(31);
    expect(PRICE_PANE_COMPUTATIONS.map((c) => c.key).slice(-2)).toEqual(["marketStructure", "orderBlocks"]);
    const seen = new Map<string, string>();
    const traced: ComputationEntry[] = COMPUTATIONS.map((c) => ({
      ...c,
      run: (...a) => {
        const out = c.run(...a);
        for (const k of Object.keys(out)) {
          expect(seen.has(k)).toBe(false);
          seen.set(k, c.name);
        }
        return out;
      },
    }));
    const out = computeIndicators(bars, allOn(), ctx, traced);
    expect(Object.keys(out).sort()).toEqual([...seen.keys()].sort());
    expect(seen.size).toBeGreaterThan(40);
  });

  it("order blocks see the structure breaks of the same run", () => {
    const s = settingsWith({ marketStructure: { swingLength: 2 }, orderBlocks: { requireBos: true } });
    const both = computeIndicators(bars, s, ctx);
    const alone = computeIndicators(bars, settingsWith({ orderBlocks: { requireBos: true } }), ctx);
    expect((both.marketStructureBreaks as unknown[]).length).toBeGreaterThan(0);
    expect((both.orderBlockZones as unknown[]).length).toBeGreaterThan(0);
    expect(alone.orderBlockZones).toEqual([]);
  });

  it.each([
    ["one bar without a cluster step or tick size", [bar(0, 1, 1, 1, 1)], {}, 1e-8],
    ["bars from 100 to 105", [bar(0, 100, 101, 100, 101), bar(60, 104, 105, 103, 104)], { tickSize: 0 }, 0.01],
    ["a positive cluster step", [bar(0, 100, 101, 100, 101)], { clusterPriceStep: 0.25, tickSize: 3 }, 0.25],
    ["a zero cluster step falls to the tick size", [bar(0, 100, 101, 100, 101)], { clusterPriceStep: 0, tickSize: 3 }, 3],
  ])("the price step with %s", (_n, b, c, step) => expect(pipelineStep(b, c)).toBeCloseTo(step, 14));

  it("the profile computations take their places once handed in", () => {
    setProfileComputations({ volumeProfile: () => ({ volumeProfileLines: [1] }) });
    try {
      expect(computeIndicators(bars, settingsWith({}), ctx)).toEqual({ volumeProfileLines: [1] });
    } finally {
      setProfileComputations({ volumeProfile: undefined });
    }
  });

  it("fractional, null, text and non-finite numbers in every record neither throw nor spoil the series", { timeout: 60_000 }, () => {
    const bars = richBars(120, 10);
    for (const bad of [2.5, 0.4, null, "7", NaN, -3, 1e9]) {
      const s = allOn();
      for (const [k, r] of Object.entries(s)) {
        const patched: Record<string, unknown> = { ...r };
        for (const [f, v] of Object.entries(r)) if (typeof v === "number") patched[f] = bad;
        s[k] = patched;
      }
      const out = computeIndicators(bars, s, ctx);
      for (const key of ["sma", "ema", "bbMiddle", "vwap"]) {
        const y = (out[key] as { y: number[] }).y;
        expect(y.every(Number.isFinite), `${key} with ${bad}`).toBe(true);
      }
      const macd = out.macd as { macd: number[] };
      expect(macd.macd.every(Number.isFinite)).toBe(true);
    }
  });

  it("a fractional period is its whole part", () => {
    const a = computeIndicators(bars, settingsWith({ sma: { period: 20.9 }, rsi: { period: 14.2 } }), ctx);
    const b = computeIndicators(bars, settingsWith({ sma: { period: 20 }, rsi: { period: 14 } }), ctx);
    expect(a).toEqual(b);
  });
});

describe("the price pane's incremental route", () => {
  const counting = () => {
    const calls = new Map<string, number>();
    const table = PRICE_PANE_COMPUTATIONS.map((c) => ({ ...c, run: ((...a) => (calls.set(c.name, (calls.get(c.name) ?? 0) + 1), c.run(...a))) as typeof c.run }));
    const take = () => {
      const names = [...calls.keys()].sort();
      calls.clear();
      return names;
    };
    return { pane: new PricePaneIndicators(table), take };
  };
  const bars = richBars(200, 12);
  const overlay = PRICE_PANE_COMPUTATIONS.filter((c) => c.dependence === "overlay").map((c) => c.name).sort();
  const nonOverlay = PRICE_PANE_COMPUTATIONS.filter((c) => c.dependence !== "overlay").map((c) => c.name).sort();
  const withContext = PRICE_PANE_COMPUTATIONS.filter((c) => c.dependence !== "series").map((c) => c.name).sort();

  it("re-runs only what a change reaches", () => {
    const { pane, take } = counting();
    let settings = allOn();
    const input = { bars, settings, context: ctx, visible: true };
    const first = pane.update(input)!;
    expect(take()).toHaveLength(27);
    expect(first).toEqual(computeIndicators(bars, settings, ctx, PRICE_PANE_COMPUTATIONS));

    pane.update(input);
    expect(take()).toEqual([]);

    settings = { ...settings, sma: { ...settings.sma, period: 5 } };
    pane.update({ ...input, settings });
    expect(take()).toEqual(["sma"]);

    settings = { ...settings, rsi: { ...settings.rsi, period: 9 } };
    pane.update({ ...input, settings });
    expect(take()).toEqual(["rsi", "rsiDivergence"]);

    settings = { ...settings, marketStructure: { ...settings.marketStructure, swingLength: 3 } };
    pane.update({ ...input, settings });
    expect(take()).toEqual(["marketStructure", "orderBlocks"]);

    pane.update({ ...input, settings, context: { ...ctx, tickSize: 2 } });
    expect(take()).toEqual(withContext);

    pane.update({ ...input, settings, context: { ...ctx, tickSize: 2 }, bars: [...bars] });
    expect(take()).toHaveLength(27);
  });

  it("hiding computes only the overlays; showing again leaves them alone", () => {
    const { pane, take } = counting();
    const settings = allOn();
    pane.update({ bars, settings, context: ctx, visible: true });
    take();
    const hidden = pane.update({ bars, settings, context: ctx, visible: false })!;
    expect(take()).toEqual([]);
    expect(Object.keys(hidden).sort()).toEqual(["bbLower", "bbMiddle", "bbUpper", "ema", "fvgZones", "sessionLevelLines", "sma", "vwap"]);
    const newBars = [...bars];
    pane.update({ bars: newBars, settings, context: ctx, visible: false });
    expect(take()).toEqual(overlay);
    pane.update({ bars: newBars, settings, context: ctx, visible: true });
    expect(take()).toEqual(nonOverlay);
  });

  it("has no results without settings or bars", () => {
    const { pane } = counting();
    expect(pane.update({ bars, settings: undefined, context: ctx, visible: true })).toBeUndefined();
    expect(pane.update({ bars: [], settings: allOn(), context: ctx, visible: true })).toBeUndefined();
    expect(pane.results).toBeUndefined();
  });
});

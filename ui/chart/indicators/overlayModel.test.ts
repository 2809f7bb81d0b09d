import { describe, expect, it } from "vitest";
import type { BookSnapshot } from "../../indicators";
import {
  bandDominance, cloudOverlayLines, computeDiamondSignals, computeObDepthBands, darkenRgb, intervalLength, lightenRgb, overlayAlpha, parseColor, pixelScale, stackedOverlayLines,
} from "./overlayModel";
import { withAlpha } from "./priceSeries";

/** A book of 20 levels one unit apart from 90, the first ask at 100 (last price 100): bids 90..99, asks 100..109. */
const book = (t: number, bid: number, ask: number): BookSnapshot => ({ t, pg: 1, minp: 90, lp: 100, si: 10, s: Array.from({ length: 20 }, (_, i) => (i < 10 ? bid : ask)) });

describe("overlay colours and sizes", () => {
  it.each([
    ["#3b82f6", [59, 130, 246, 1]],
    ["#3b82f6fc", [59, 130, 246, 252 / 255]],
    ["rgba(1, 2, 3, 0.5)", [1, 2, 3, 0.5]],
    ["rgb(1,2,3)", [1, 2, 3, 1]],
    ["blue", [128, 128, 128, 1]],
  ])("parseColor %s", (c, want) => expect(parseColor(c)).toEqual(want));

  it("the two alpha forms differ on purpose: blanks and the required #", () => {
    expect(overlayAlpha("#22c55e", 0.5)).toBe("rgba(34, 197, 94, 0.5)");
    expect(withAlpha("#22c55e", 0.5)).toBe("rgba(34,197,94,0.5)");
    expect(overlayAlpha("22c55e", 0.5)).toBe("22c55e");
    expect(withAlpha("22c55e", 0.5)).toBe("rgba(34,197,94,0.5)");
    expect(overlayAlpha("rgb(1,2,3)", 0.2)).toBe("rgba(1, 2, 3, 0.2)");
  });

  it("lighten and darken", () => {
    expect(lightenRgb(0, 100, 255, 0.5)).toEqual([128, 178, 255]);
    expect(darkenRgb(100, 51, 0, 0.5)).toEqual([50, 26, 0]);
  });

  it.each([["4h", 14400], ["h", 3600], ["1M", 900], ["0m", 1], ["15m", 900], ["1d", 86400], ["2w", 1209600], ["x", 900]])("interval %s is %d s", (iv, s) => {
    expect(intervalLength(iv)).toBe(s);
  });
  it.each([[1, 1], [1.5, 1], [1.75, 2], [2, 2], [2.5, 2.5], [3, 2.5], [0.5, 1]])("device pixel ratio %d paints at scale %d", (r, s) => expect(pixelScale(r)).toBe(s));
});

describe("depth bands and dominance", () => {
  it("300 of bids and 100 of asks in a band is a dominance of 50", () => {
    // 1..2.5 %: bid levels 97.5..99 (indexes 7..8), ask levels 101..102.5 (indexes 11..12)
    expect(bandDominance(book(0, 150, 50), 1, 2.5)).toBe(50);
    expect(bandDominance({ ...book(0, 1, 1), pg: 0 }, 1, 2.5)).toBe(0);
  });

  it("keeps the later snapshot of a bar and leaves out snapshots without sizes", () => {
    const r = { enabled: true, bands: [{ fromPct: 1, toPct: 2.5, bidColor: "#00ff00", askColor: "#ff0000" }] };
    const out = computeObDepthBands([book(60, 1, 3), book(90, 150, 50), { ...book(120, 1, 1), s: [] }], "1m", r)!;
    expect(out.timestamps).toEqual([60]);
    expect(out.bands).toEqual([[{ bidRatio: 50, askRatio: 0 }]]);
    expect(out).toMatchObject({ ratioMinBids: 20, ratioMinAsks: 20, opacityCap: 75 });
    expect(computeObDepthBands([book(60, 1, 1)], "1m", { ...r, enabled: false })).toBeUndefined();
    expect(computeObDepthBands([book(60, 1, 1)], "1m", { enabled: true, bands: [] })).toBeUndefined();
  });
});

describe("diamond signals", () => {
  // dominance D for bids b and asks a: (b - a) / (b + a) × 100; 70 for 85/15, 40 for 70/30
  const perp = [book(60, 70, 30), book(120, 30, 70)];
  const spot = [book(60, 85, 15), book(120, 15, 85), book(180, 85, 15)];
  const rules = { enabled: true, enableSingleDiamond: true, enableDoubleDiamond: true };
  it("thresholds reached exactly give a signal; double when the secondary band also reaches them", () => {
    expect(computeDiamondSignals(perp, spot, "1m", rules)).toEqual([
      { candleTime: 60, type: "long", isDouble: true, perpDom: 40, spotDom: 70 },
      { candleTime: 120, type: "short", isDouble: true, perpDom: -40, spotDom: -70 },
    ]);
    expect(computeDiamondSignals(perp, spot, "1m", { ...rules, enableDoubleDiamond: false }).map((s) => s.isDouble)).toEqual([false, false]);
  });
  it("no signal with single diamonds off, below a threshold, or without a spot book at the bar", () => {
    expect(computeDiamondSignals(perp, spot, "1m", { ...rules, enableSingleDiamond: false })).toEqual([]);
    expect(computeDiamondSignals(perp, spot, "1m", { ...rules, perpBidThreshold: 41 }).map((s) => s.type)).toEqual(["short"]);
    expect(computeDiamondSignals(perp, [], "1m", rules)).toEqual([]);
  });
});

describe("glowing level-line sets", () => {
  const line = { price: 10, startX: 1, endX: 2, isBuy: true, volume: 2500, isActive: false };
  it("stacked imbalance: none in the flat visual; crossed lines left out on request", () => {
    const w = () => 3;
    expect(stackedOverlayLines({ enabled: true, lineVisual: "flat" }, [line], w)).toBeUndefined();
    expect(stackedOverlayLines({ enabled: true, lineOpacity: 50, buyColor: "#00ff00" }, [line], w)).toEqual({ visual: "neon", lines: [{ price: 10, startX: 1, endX: 2, color: "#00ff00", width: 3, opacity: 0.5 }] });
    expect(stackedOverlayLines({ enabled: true, hideCrossedLines: true }, [line], w)!.lines).toEqual([]);
  });
  it("cloud lines of two layers are all drawn in the first qualifying layer's visual", () => {
    const layer = (visual: string) => ({ layerEnabled: true, showCloudLine: true, cloudLineVisual: visual, cloudLineColor: "#123456", cloudLineWidth: 2 });
    const set = cloudOverlayLines({ enabled: true, layers: [layer("neon"), layer("chrome"), layer("flat")] }, [
      { price: 1, startX: 0, endX: 1, layerIdx: 0 }, { price: 2, startX: 0, endX: 1, layerIdx: 1 }, { price: 3, startX: 0, endX: 1, layerIdx: 2 },
    ])!;
    expect(set.visual).toBe("neon");
    expect(set.lines.map((l) => l.price)).toEqual([1, 2]);
  });
});

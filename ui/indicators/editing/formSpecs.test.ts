import { describe, expect, it } from "vitest";
import { defaultIndicatorSettings } from "../defaults";
import { indicatorCatalogue } from "../catalogue";
import { cloudLayerTitle, commitFor, formSpecs, numberItems, toggledDepths } from "./formSpecs";
import { committedMinNumber, committedNumber, shownText } from "./numberCommit";

describe("number field commits", () => {
  it.each([
    ["", 0],
    ["-", 0],
    ["  12.5 ", 12.5],
    ["-3", -3],
    ["1e3", 1000],
    ["abc", null],
    ["Infinity", null],
  ])("%j commits %j", (text, out) => expect(committedNumber(text)).toBe(out));

  it("the second field raises to its minimum, reads empty as 0 and rejects non-numbers", () => {
    expect([committedMinNumber("", 1), committedMinNumber("0.5", 1), committedMinNumber("7"), committedMinNumber("x", 1)]).toEqual([1, 1, 7, null]);
  });

  it("with a placeholder the value 0 shows as an empty field", () => {
    expect([shownText(0, "auto"), shownText(0), shownText(2.5, "auto")]).toEqual(["", "0", "2.5"]);
  });
});

describe("form clamps", () => {
  it.each<[string, string, number, number | undefined, Record<string, unknown>?]>([
    ["rsi", "period", 1, 2],
    ["rsi", "period", 0, 2],
    ["rsi", "overbought", 150, 150],
    ["vwap", "sessionStartHour", 23.6, 23],
    ["vwap", "sessionStartHour", -2, 0],
    ["vwap", "bandMultiplier", 10, 10],
    ["volumeBars", "heightPercent", 3.4, 5],
    ["volumeBars", "heightPercent", 72, 50],
    ["volumeBars", "opacity", 0, 0.05],
    ["rsiDivergence", "lookback", 3, 10],
    ["macd", "fastPeriod", 0, 1],
    ["orderBlocks", "lookbackPeriod", 1, 3],
    ["absorptionAlpha", "minDeltaThreshold", 50, 100],
    ["obDepthOverlay", "opacityCap", 120, 100],
    ["diamondAlerts", "markerSize", 2, 4],
    ["diamondAlerts", "primaryFrom", 30, 25],
    ["domOnChart", "pollIntervalMs", 100, 250],
    ["domOnChart", "depthLevels", 7000, 5000],
    ["domOnChart", "labelFontSize", 20.4, 16],
    ["netLongs", "depthIndex", 2.6, 3],
    ["netLongs", "depthIndex", 9, 6],
    ["netLongs", "depthIndex", -1, 0],
    ["fundingRate", "lineWidth", 0.2, 0.5],
    ["longShortRatio", "lineWidth", 7, 5],
    ["longShortRatio", "lineWidth", 0.2, 0.5],
    ["anchoredCvd", "sessionStartHour", 30, 23],
    ["cvd", "minOpacity", 1.5, 1],
    ["cvd", "barWidth", 0, 0.1],
    ["liqLevels", "leverageLowTo", 5, 11, { leverageLowFrom: 10 }],
    ["liqLevels", "leverageLowFrom", 0.4, 1],
    ["liqLevels", "glowIntensity", 300, 255],
    ["liqLevels", "glowLayers", 3.6, 3],
    ["liqLevels", "opacity", 1, 5],
    ["liqLevels", "heatmapOpacity", 2, 1],
    ["cloudLayer", "maximum", 0, undefined],
    ["cloudLayer", "minimum", -5, undefined],
    ["cloudLayer", "bidAskImbalance", 1.5, 1.5],
    ["cloudLayer", "cloudLineWidth", 0.1, 0.5],
  ])("%s.%s: %d is stored as %j", (key, field, n, out, record) => expect(commitFor(key, field, n, record)).toBe(out));

  it("every form key is a catalogue key and every number row names a field of the defaults or a documented optional one", () => {
    const keys = new Set(indicatorCatalogue.map((e) => e.key));
    const defaults = defaultIndicatorSettings() as Record<string, Record<string, unknown>>;
    const optional = new Set(["anomalyThreshold", "anomalyPeriod", "minOpacity", "barWidth", "stackedImbalanceRatio"]);
    for (const [key, spec] of Object.entries(formSpecs)) {
      expect(keys.has(key)).toBe(true);
      for (const row of numberItems(spec.items)) if (!optional.has(row.f)) expect([key, row.f, row.f in (defaults[key] ?? {})]).toEqual([key, row.f, true]);
    }
  });
});

describe("depth list and layer titles", () => {
  it("the depth list stays ordered, limited to the choices and never empty", () => {
    expect(toggledDepths([1], 1, false)).toEqual([1]);
    expect(toggledDepths(toggledDepths([1], 20, true), 0.5, true)).toEqual([0.5, 1, 20]);
    expect(toggledDepths([3, 5], 10, true)).toEqual([5, 10]);
  });

  it.each([
    ["layer 3", 1, "Layer 1"],
    ["Слой", 2, "Layer 2"],
    ["", 3, "Layer 3"],
    ["Layers", 1, "Layers"],
  ])("%j at %d shows %j", (name, pos, shown) => expect(cloudLayerTitle(name, pos, "Layer")).toBe(shown));
});

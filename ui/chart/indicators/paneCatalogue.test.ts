import { describe, expect, it } from "vitest";
import { IndicatorBarBuilder } from "./indicatorBars";
import {
  buildSubChartPanes, paneAnomaliesFromResults, paneDisplayMode, paneFillFromResults, referenceLines, valuesToCandles,
} from "./paneCatalogue";
import { minAlphaOf, paneStyle } from "./paneStyle";

const on = (keys: Record<string, Record<string, unknown>>) => Object.fromEntries(Object.entries(keys).map(([k, v]) => [k, { enabled: true, ...v }]));

describe("pane catalogue", () => {
  it.each([
    ["no settings (all indicators hidden)", undefined, []],
    ["nothing enabled", { rsi: { enabled: false } }, []],
    ["the fixed order, whatever was enabled first", on({ macd: {}, rsi: {}, cvd: {} }), ["cvd", "rsi", "macd"]],
    ["keys whose id differs from the key", on({ activeBuySellVolume: {}, openInterest: {}, fundingRate: {}, netLongsShorts: {} }), ["activebuysell", "oi", "funding", "netls"]],
    ["imbalance depths by default, after every other pane", on({ obImbalance: {}, enhancedLiquidations: {} }), ["enhancedliquidations", "obimbalance-1", "obimbalance-2.5", "obimbalance-5", "obimbalance-10"]],
    ["imbalance depths in list order", on({ obImbalance: { depths: [10, 1] } }), ["obimbalance-10", "obimbalance-1"]],
    ["an empty depth list", on({ obImbalance: { depths: [] } }), []],
    ["a repeated depth gives one pane", on({ obImbalance: { depths: [2.5, 2.5] } }), ["obimbalance-2.5"]],
  ])("%s", (_n, settings, ids) => {
    expect(buildSubChartPanes(settings as never).map((p) => p.id)).toEqual(ids);
  });

  it("captions, types and depths", () => {
    expect(buildSubChartPanes(on({ whaleRetailDelta: {}, obImbalance: { depths: [2.5] } }))).toEqual([
      { id: "whaleretaildelta", label: "Whale vs Retail", type: "whaleretaildelta" },
      { id: "obimbalance-2.5", label: "OB Imbalance 2.5%", type: "obimbalance", depth: 2.5 },
    ]);
  });

  it.each([
    ["cvd", {}, "line"],
    ["deltaVolume", {}, "columns"],
    ["rsi", { displayMode: "candles" }, "candles"],
    ["oi", { mode: "columns" }, "columns"],
    ["oi", { mode: "columns", displayMode: "line" }, "line"],
    ["whaleretaildelta", { displayMode: "candles" }, "line"],
    ["whaleretaildelta", {}, "columns"],
    ["enhancedliquidations", { displayMode: "line" }, "columns"],
    ["longshortratio", { displayMode: "columns" }, undefined],
    ["macd", { displayMode: "bogus" }, "columns"],
  ])("display mode of %s with %j: %s", (type, record, mode) => {
    expect(paneDisplayMode(type, record)).toBe(mode);
  });

  it("values to candles: each opens at the previous value, the first is flat", () => {
    expect(valuesToCandles([10, 20, 30], [5, 8, 2])).toEqual({ x: [10, 20, 30], open: [5, 5, 8], close: [5, 8, 2], high: [5, 8, 8], low: [5, 5, 2] });
    expect(valuesToCandles([], [])).toEqual({ x: [], open: [], close: [], high: [], low: [] });
  });

  it.each([
    ["rsi", [{ y: 70, color: "#ef444440", dash: [4, 4] }, { y: 30, color: "#22c55e40", dash: [4, 4] }, { y: 50, color: "#ffffff15", dash: [2, 4] }]],
    ["longshortratio", [{ y: 1, color: "#ffffff30", dash: [4, 4] }]],
    ["whaleretaildelta", [{ y: 0, color: "#ffffff30", dash: [4, 4] }]],
    ["funding", [{ y: 0, color: "#ffffff20", dash: [4, 4] }]],
    ["oi", []],
  ])("reference lines of %s", (type, lines) => {
    expect(referenceLines(type)).toEqual(lines);
  });
});

describe("pane fills and anomalies from the results", () => {
  const results = {
    cvd: { x: [1, 2, 3], y: [-2, 0, 4], anomalyIndices: [2] },
    deltaVolume: { x: [1, 2], y: [3, -1] },
    macd: { x: [1, 2], histogram: [-1, 2], macd: [0.5, 1], signal: [NaN, 0.2], anomalyIndices: [0] },
    activeBuySellSubchart: { x: [1, 2], buy: [5, 1], sell: [2, 4], anomalyIndices: [1, 9] },
    tradeCounterSubchart: { x: [1], buyTrades: [7], sellTrades: [3] },
  };
  it.each([
    ["cvd", { kind: "one", x: [1, 2, 3], values: [-2, 0, 4] }],
    ["deltaVolume", { kind: "two", x: [1, 2], up: [3, 0], down: [0, -1] }],
    ["macd", { kind: "two", x: [1, 2], up: [0, 2], down: [-1, 0], macd: [0.5, 1], signal: [NaN, 0.2] }],
    ["activebuysell", { kind: "two", x: [1, 2], up: [5, 1], down: [-2, -4] }],
    ["tradecounter", { kind: "two", x: [1], up: [7], down: [-3] }],
    ["rsi", undefined],
    ["oi", undefined],
  ])("%s", (type, fill) => {
    expect(paneFillFromResults(type, results)).toEqual(fill);
  });

  it("boxes the anomalies with the value that picks their colour; indexes past the series are left out", () => {
    expect(paneAnomaliesFromResults("cvd", results)).toEqual([{ x: 3, value: 4 }]);
    expect(paneAnomaliesFromResults("macd", results)).toEqual([{ x: 1, value: -1 }]);
    expect(paneAnomaliesFromResults("activebuysell", results)).toEqual([{ x: 2, value: 5 }]);
    expect(paneAnomaliesFromResults("deltaVolume", results)).toEqual([]);
  });
});

describe("pane styles", () => {
  it.each([[0.25, 64], [0.3, 77], [1, 255]])("minimum opacity %d is alpha %d", (o, a) => expect(minAlphaOf(o)).toBe(a));
  it.each([
    ["cvd", {}, { pos: "#22c55e", neg: "#ef4444", lineWidth: 1.5, glowWidth: 4.5, barWidth: 0.7, minAlpha: 64, signLine: true, glow: true, gradient: true }],
    ["rsi", { color: "#a78bfa", lineWidth: 2, gradientIntensity: false, minOpacity: 0.9 }, { stroke: "#a78bfa", lineWidth: 2, glowWidth: 5, minAlpha: 60, gradient: true, glowAlpha: "30" }],
    ["oi", {}, { minAlpha: 77, stroke: "#3b82f6" }],
    ["whaleretaildelta", {}, { barWidth: 0.6, minAlpha: 77 }],
    ["enhancedliquidations", { enableGlow: true }, { glow: false, barWidth: 0.6 }],
    ["volumeratio", { gradientIntensity: false }, { signLine: false, gradient: false }],
  ])("%s with %j", (type, record, want) => {
    expect(paneStyle(type, record)).toMatchObject(want);
  });
});

describe("indicator bars of the price pane", () => {
  const bars = [{ x: 60, o: 1, h: 2, l: 0.5, c: 1.5, vb: 3, vs: 1 }, { x: 120, o: 1.5, h: 2, l: 1, c: 1.2 }];
  it("take the candle volume, the row and its delta; without a row, buy minus sell volume", () => {
    const rows = [{ t: 120, p: [1, 2], b: [4, NaN], s: [1, 2], pg: 1 }];
    const out = new IndicatorBarBuilder().build(bars, new Map([[60, 10]]), rows);
    expect(out[0]).toMatchObject({ v: 10, delta: 2 });
    expect(out[0].vp).toBeUndefined();
    expect(out[1]).toMatchObject({ v: 0, delta: 1, vp: { p: [1, 2], b: [4, NaN], s: [1, 2] } });
  });
  it("keep their identity while bar, row and volume stay the same", () => {
    const b = new IndicatorBarBuilder();
    const rows = [{ t: 60, p: [1], b: [1], s: [1], pg: 1 }];
    const first = b.build(bars, new Map(), rows);
    const again = b.build([...bars], new Map(), rows);
    expect(again[0]).toBe(first[0]);
    expect(again[1]).toBe(first[1]);
    const moved = b.build(bars, new Map(), [{ ...rows[0] }]);
    expect(moved[0]).not.toBe(first[0]);
    expect(moved[1]).toBe(first[1]);
  });
  it.each([
    ["the same bars with new row and volume lists", (b: IndicatorBarBuilder) => b.build([...bars], new Map(), []), true],
    ["a volume that changed", (b: IndicatorBarBuilder) => b.build(bars, new Map([[60, 7]]), []), false],
    ["a bar more", (b: IndicatorBarBuilder) => b.build([...bars, { x: 180, o: 1, h: 1, l: 1, c: 1 }], new Map(), []), false],
    ["a bar fewer", (b: IndicatorBarBuilder) => b.build(bars.slice(1), new Map(), []), false],
  ])("give back the last list itself when every bar came out the same: %s", (_n, next, same) => {
    const b = new IndicatorBarBuilder();
    const first = b.build(bars, new Map(), []);
    const out = next(b);
    expect(out === first).toBe(same);
    if (!same) expect(b.build([...bars], new Map(), [])).not.toBe(out);
  });
});

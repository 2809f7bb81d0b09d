import { describe, expect, it } from "vitest";
import { blockSpecs, fadeBlockColor, fadeGapColor, gapLabel, gapSpecs, labelHex, structureSpecs, styleDash } from "./zones";

const zone = (id: string, extra: Record<string, unknown> = {}) => ({ id, startX: 100, endX: 200, upper: 20, lower: 10, isBullish: true, isInvalidated: false, timeframe: "base", ...extra });

describe("zone colours and texts", () => {
  it.each([
    ["base", "FVG"], ["d", "D FVG"], ["w", "W FVG"], ["4h", "4H FVG"], ["1h", "1H FVG"], ["15m", "15M FVG"],
  ])("a %s gap reads %s", (tf, text) => expect(gapLabel(tf)).toBe(text));

  it.each([
    ["#22c55e55", "#22c55e22"], ["#22c55e", "#22c55e22"], ["rgba(34, 197, 94, 0.4)", "rgba(34, 197, 94, 0.13)"],
  ])("an invalidated gap %s fades to %s", (c, want) => expect(fadeGapColor(c)).toBe(want));

  it.each([
    ["#22c55e40", 0.3, "#22c55e13"], ["#22c55e", 0.3, "#22c55e4d"], ["red", 0.3, "red"],
  ])("an invalidated block %s × %d is %s", (c, f, want) => expect(fadeBlockColor(c, f)).toBe(want));

  it("label colours lose their alpha and any tail; dashes by style name", () => {
    expect(labelHex("#ffffffcc")).toBe("#ffffff");
    expect(labelHex("#000 x")).toBe("#000");
    expect([styleDash("dotted"), styleDash("dashed"), styleDash("solid")]).toEqual([[2, 2], [6, 3], []]);
  });
});

describe("fair value gaps and order blocks", () => {
  it("boxes, centred labels and midlines of the gaps; higher-timeframe colours unless unified", () => {
    const s = { fvg: { enabled: true, bullishColor: "#22c55e55", bullish1HColor: "#00c80020", showMidline: true, labelBackgroundColor: "#ffffffcc", labelColor: "#000000" } };
    const res = { fvgZones: [zone("a"), zone("b", { timeframe: "1h", isInvalidated: true })] };
    const g = gapSpecs(s, res);
    expect(g.boxes.map((b) => [b.key, b.fill, b.y1, b.y2])).toEqual([["a", "#22c55e55", 20, 10], ["b", "#00c80022", 20, 10]]);
    expect(g.labels.map((l) => [l.key, l.text, l.x, l.y, l.background, l.borderThickness, l.hAnchor, l.vAnchor])).toEqual([
      ["fvg-label-a", "FVG", 150, 15, "#ffffff", 1, "center", "center"],
      ["fvg-label-b", "1H FVG", 150, 15, "#ffffff", 1, "center", "center"],
    ]);
    expect(g.midlines.map((m) => [m.key, m.hidden, m.dash])).toEqual([["fvg-mid-a", false, [4, 3]], ["fvg-mid-b", true, [4, 3]]]);
    const unified = gapSpecs({ fvg: { ...s.fvg, unifiedStyle: true, showLabels: false, showMidline: false } }, res);
    expect(unified.boxes[1].fill).toBe("#22c55e22");
    expect([unified.labels, unified.midlines]).toEqual([[], []]);
  });

  it("order blocks: label at the start, midline hidden once invalidated, nothing while off", () => {
    const s = { orderBlocks: { enabled: true, bullishColor: "#22c55e40", invalidatedAlpha: 0.3, labelBackgroundColor: "#00000088" } };
    const b = blockSpecs(s, { orderBlockZones: [zone("ob1", { isInvalidated: true })] });
    expect(b.boxes[0].fill).toBe("#22c55e13");
    expect(b.labels.map((l) => [l.key, l.text, l.x, l.y, l.hAnchor, l.background])).toEqual([["ob-label-ob1", "OB", 100, 15, "left", "#00000088"]]);
    expect(b.midlines.map((m) => [m.hidden, m.dash])).toEqual([[true, [2, 2]]]);
    expect(blockSpecs({ orderBlocks: { enabled: false } }, { orderBlockZones: [zone("x")] }).boxes).toEqual([]);
  });
});

describe("market structure", () => {
  const res = {
    marketStructureSwings: [
      { x: 10, price: 110, isHigh: true, type: "HH" },
      { x: 20, price: 90, isHigh: false, type: "LL" },
    ],
    marketStructureBreaks: [
      { type: "BOS", isBullish: true, swingX: 10, swingPrice: 110, breakX: 30 },
      { type: "CHoCH", isBullish: false, swingX: 20, swingPrice: 90, breakX: 40 },
    ],
  };
  const base = { enabled: true, bosLineColor: "#3b82f6", chochLineColor: "#f59e0b", bosLabelSize: 11, swingDotSize: 6, showZigzag: true };

  it("break lines with labels above bullish and below bearish breaks, swing dots and labels, and the zigzag", () => {
    const m = structureSpecs({ marketStructure: base }, res);
    expect(m.breaks.map((b) => [b.key, b.x1, b.x2, b.y1, b.stroke, b.dash, b.hidden])).toEqual([
      ["ms-break-0", 10, 30, 110, "#3b82f6", [6, 3], false],
      ["ms-break-1", 20, 40, 90, "#f59e0b", [6, 3], false],
    ]);
    expect(m.labels.map((l) => [l.key, l.text, l.x, l.vAnchor, l.fontSize])).toEqual([
      ["ms-break-0", "BOS", 20, "bottom", 11],
      ["ms-break-1", "CHoCH", 30, "top", 11],
      ["ms-swlbl-0", "HH", 10, "bottom", 10],
      ["ms-swlbl-1", "LL", 20, "top", 10],
    ]);
    expect(m.dots.map((d) => [d.key, d.radius, d.color])).toEqual([["ms-swing-0", 3, "#22c55e"], ["ms-swing-1", 3, "#ef4444"]]);
    expect(m.zigzag.map((z) => [z.key, z.x1, z.y1, z.x2, z.y2])).toEqual([["ms-zig-0", 10, 110, 20, 90]]);
  });

  it.each([
    ["showBos off hides BOS lines and labels", { showBos: false }, (m: ReturnType<typeof structureSpecs>) => [m.breaks[0].hidden, m.labels.find((l) => l.key === "ms-break-0")?.hidden], [true, true]],
    ["bosLabelShow off removes BOS labels and keeps the lines", { bosLabelShow: false }, (m: ReturnType<typeof structureSpecs>) => [m.breaks[0].hidden, m.labels.some((l) => l.key === "ms-break-0")], [false, false]],
    ["showSwingPoints off hides dots and removes swing labels", { showSwingPoints: false }, (m: ReturnType<typeof structureSpecs>) => [m.dots.every((d) => d.hidden), m.labels.some((l) => l.key.startsWith("ms-swlbl"))], [true, false]],
  ])("%s", (_n, extra, probe, want) => {
    expect(probe(structureSpecs({ marketStructure: { ...base, ...extra } }, res))).toEqual(want);
  });

  it("one swing draws no zigzag", () => {
    expect(structureSpecs({ marketStructure: base }, { marketStructureSwings: res.marketStructureSwings.slice(0, 1) }).zigzag).toEqual([]);
  });
});

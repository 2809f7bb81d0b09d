import { describe, expect, it } from "vitest";
import type { LiquidationLevelLine } from "../../indicators";
import {
  cloudMarkerShape,
  cloudSpecs,
  hvnSpecs,
  liquidationLevelSpecs,
  liquidationMapSpecs,
  liquidationOverlayLines,
  priceSpanOf,
  stackedVolumeLabels,
  tradesCountLabels,
  tradesFilterSpecs,
} from "./levelLines";
import { stackedLineWidth } from "./priceSeries";

const liqLine = (volume: number, tier: LiquidationLevelLine["tier"] = "high", side: LiquidationLevelLine["side"] = "long"): LiquidationLevelLine => ({ tier, side, sizeTier: 1, price: 100, startX: 10, endX: 20, volume, crossed: false });
const liqRec = (extra: Record<string, unknown> = {}) => ({
  liqLevels: { enabled: true, displayMode: "lines", lineVisual: "flat", showLongsHigh: true, showShortsHigh: true, highLongColor: "#15803d", highWidth: 2, opacity: 100, ...extra },
});
const levels = (lines: LiquidationLevelLine[]) => ({ lines, heatmap: [], currentPrice: 100 });

describe("liquidation-level lines", () => {
  it("grades width and alpha by volume: the largest gets the tier width, a quarter 0.75 of it and 0.675 of the opacity", () => {
    const specs = liquidationLevelSpecs(liqRec(), levels([liqLine(400), liqLine(100)]));
    expect(specs.map((s) => [s.key, s.width, s.color, s.dash])).toEqual([
      ["liq-lvl-0", 2, "rgba(21,128,61,1)", "solid"],
      ["liq-lvl-1", 1.5, "rgba(21,128,61,0.675)", "solid"],
    ]);
  });

  it("glows only up to 400 lines", () => {
    const glowing = (n: number) => liquidationLevelSpecs(liqRec({ enableGlow: true, glowLayers: 2 }), levels(Array.from({ length: n }, () => liqLine(1)))).filter((s) => s.key.startsWith("liq-glow"));
    expect(glowing(400)).toHaveLength(800);
    expect(glowing(401)).toHaveLength(0);
  });

  it("hands the glowing visuals to the overlay and draws nothing itself; a hidden side or tier is left out", () => {
    const neon = liqRec({ lineVisual: "neon" });
    expect(liquidationLevelSpecs(neon, levels([liqLine(1)]))).toEqual([]);
    expect(liquidationOverlayLines(neon, levels([liqLine(1), liqLine(1, "low")]))?.lines).toEqual([{ price: 100, startX: 10, endX: 20, color: "#15803d", width: 2, opacity: 1 }]);
    expect(liquidationLevelSpecs(liqRec({ displayMode: "heatmap" }), levels([liqLine(1)]))).toEqual([]);
  });
});

describe("stacked-imbalance widths and labels", () => {
  it.each([[500, 1], [2500, 3], [9000, 5]])("volume %d gives width %d", (v, w) => {
    expect(stackedLineWidth(v, { volumeStep: 1000, minVolume: 0, minLineWidth: 1, maxLineWidth: 5 })).toBe(w);
  });

  it("lines of one start, end and side share a label at their mean price showing the first total", () => {
    const res = {
      stackedImbalanceLines: [
        { price: 100, startX: 0, endX: 60, isBuy: true, volume: 1000, totalVolume: 12345.6, isActive: true },
        { price: 102, startX: 0, endX: 60, isBuy: true, volume: 2000, totalVolume: 1, isActive: true },
        { price: 90, startX: 0, endX: 60, isBuy: false, volume: 700, isActive: true },
        { price: 80, startX: 0, endX: 60, isBuy: false, volume: 700, isActive: false },
      ],
    };
    const s = { stackedImbalance: { enabled: true, showVolumeLabel: true, labelColor: "#ffffffcc", labelFontSize: 11 } };
    expect(stackedVolumeLabels(s, res, 1000)).toEqual([
      { key: "si-vol-0", text: "12,346", x: 30, y: 104, color: "#ffffff", fontSize: 11 },
      { key: "si-vol-1", text: "700", x: 30, y: 93, color: "#ffffff", fontSize: 11 },
    ]);
    expect(stackedVolumeLabels({ stackedImbalance: { enabled: true } }, res, 1000)).toEqual([]);
  });
});

describe("high-volume, cloud and trades-filter lines", () => {
  const hvnRes = { multipleHVNLines: [{ price: 5, startX: 1, endX: 2, isBuy: false, isActive: true }] };
  it.each([
    ["VPOC colours with the line colour on top", { showVPOC: true, lineColor: "#eab308" }, "rgba(234,179,8,0.3)"],
    ["the base colour without a line colour", { showVPOC: true, lineColor: "", sellColor: "#ef4444" }, "rgba(239,68,68,0.3)"],
  ])("hvn: %s", (_n, extra, color) => {
    const specs = hvnSpecs({ multipleHVN: { enabled: true, hvnOpacity: 30, ...extra } }, hvnRes);
    expect(specs.map((s) => s.color)).toEqual([color]);
  });

  it("trades-filter lines are 2 px while active, glow by trade count, and carry count labels", () => {
    const res = { tradesFilterLines: [{ price: 10, startX: 0, endX: 100, isBuy: true, isActive: true, tradesCount: 1500 }, { price: 9, startX: 0, endX: 100, isBuy: false, isActive: false, tradesCount: 50 }] };
    const s = { tradesFilter: { enabled: true, neutralColor: "#eab308", glowLayers: 1, glowIntensity: 10, tradesStep: 100, showTradesLabel: true } };
    const specs = tradesFilterSpecs(s, res);
    expect(specs.map((x) => [x.key, x.width])).toEqual([["trades-glow-0-1", 2 + 150 / 20], ["trades-0", 2], ["trades-glow-1-1", 1 + 1], ["trades-1", 1]]);
    expect(tradesCountLabels(s, res, 100).map((l) => [l.key, l.text, l.y])).toEqual([["trades-vol-0", "1,500", 10.2], ["trades-vol-1", "50", 9.2]]);
    expect(tradesCountLabels({ tradesFilter: { enabled: true, showTradesLabel: false } }, res, 100)).toEqual([]);
  });

  it("cloud markers of a single-value layer stand at the middle size; shapes map to marker names", () => {
    const res = { cloudsPoints: [{ x: 1, y: 2, value: 7, barIdx: 0, selected: true, layerIdx: 0 }, { x: 2, y: 3, value: 7, barIdx: 1, selected: false, layerIdx: 0 }] };
    const specs = cloudSpecs({ clouds: { enabled: true, layers: [{ objectMinSize: 4, objectMaxSize: 20, objectType: "rectangle" }] } }, res);
    expect(specs.map((s) => [s.key, s.size, s.width, s.markerShape])).toEqual([["clouds-0", 12, 2, "square"], ["clouds-1", 12, 1, "square"]]);
    expect(["triangle", "star", "blob", undefined].map(cloudMarkerShape)).toEqual(["triangleUp", "star", "circle", "circle"]);
  });
});

describe("liquidation map and price span", () => {
  it("marks zones below and above each record's price whose intensity reaches the least", () => {
    const stats = [{ t: 60, lp: 100, sk: [0.05, -0.5] }, { t: 120, lp: 0, mp: 200, sk: [0.01] }, { t: 180, mp: 0 }];
    const [long, short] = liquidationMapSpecs({ liquidationMap: { enabled: true, depthPct: 10, minIntensity: 0.1 } }, stats);
    expect([long.x, long.y, short.y, long.markerShape, short.markerShape]).toEqual([[60], [90], [110.00000000000001], "triangleDown", "triangleUp"]);
    expect(priceSpanOf([])).toBe(0);
    expect(priceSpanOf([{ h: 5, l: 5 }])).toBe(1e-9);
  });
});

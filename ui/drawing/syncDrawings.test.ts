import { describe, expect, it } from "vitest";
import { paletteOrigin, selectPaletteTool } from "./DrawingToolsPalette";
import { drawingSettingsToolList, symbolPeers, syncDrawingsToSymbolTabs, withFavoritesShown } from "./syncDrawings";
import type { DrawingSettings } from "./types";

const sh = (id: string) => ({ id, type: "ray" });
const tabs = [
  { id: "src", symbol: "BTCUSDT", drawingShapes: [sh("a"), sh("b")] },
  { id: "t1", symbol: "BTCUSDT", type: "orderbook", drawingShapes: [sh("b")] },
  { id: "t2", symbol: "BTCUSDT", exchange: "bybit", drawingShapes: [] },
  { id: "t3", symbol: "ETHUSDT", drawingShapes: [] },
];

describe("copying drawings to the symbol's tabs", () => {
  it("adds to each tab of the symbol only the shapes it lacks, in the source's order", () => {
    const out = syncDrawingsToSymbolTabs(tabs, "src")!;
    expect(out.map((t) => t.drawingShapes.map((s) => s.id))).toEqual([["a", "b"], ["b", "a"], ["a", "b"], []]);
    expect(out[0]).toBe(tabs[0]);
    expect(out[3]).toBe(tabs[3]);
  });
  it("a second run adds nothing, and a missing source changes nothing", () => {
    const once = syncDrawingsToSymbolTabs(tabs, "src")!;
    expect(syncDrawingsToSymbolTabs(once, "src")).toEqual(once);
    expect(syncDrawingsToSymbolTabs(tabs, "gone")).toBeNull();
  });
  it("counts the other tabs of exactly the symbol, whatever their kind or exchange", () => {
    expect(symbolPeers(tabs, "src").peers.map((t) => t.id)).toEqual(["t1", "t2"]);
    expect(symbolPeers(tabs, "t3")).toEqual({ symbol: "ETHUSDT", peers: [] });
    expect(symbolPeers(tabs, "none")).toEqual({ symbol: "", peers: [] });
  });
});

describe("choosing a tool", () => {
  const base = { enabled: false, hideObjects: true, tool: "cursor", showFavoritesPanel: false } as DrawingSettings;
  it.each([
    ["palette, a drawing tool", selectPaletteTool(base, "ray"), { enabled: true, hideObjects: false, tool: "ray", showFavoritesPanel: true }],
    ["palette, a cursor", selectPaletteTool(base, "dotCursor"), { enabled: true, hideObjects: false, tool: "dotCursor", showFavoritesPanel: false }],
    ["panel list, a drawing tool", withFavoritesShown({ ...base, tool: "ray" }, "ray"), { enabled: false, hideObjects: true, tool: "ray", showFavoritesPanel: true }],
    ["panel list, a cursor", withFavoritesShown({ ...base, tool: "arrowCursor" }, "arrowCursor"), { enabled: false, hideObjects: true, tool: "arrowCursor", showFavoritesPanel: false }],
  ])("%s", (_n, got, want) => expect(got).toEqual(want));
  it("the panel lists fifty tools without the Wyckoff and quasimodo ones", () => {
    expect(drawingSettingsToolList).toHaveLength(50);
    expect(drawingSettingsToolList.some((x) => x.id.startsWith("wyckoff") || x.id.startsWith("quasimodo"))).toBe(false);
  });
  it("opens the palette below the chart container's corner", () => {
    expect(paletteOrigin(null)).toEqual({ x: 8, y: 96 });
    expect(paletteOrigin({ left: 100, top: 40 })).toEqual({ x: 108, y: 96 });
    expect(paletteOrigin({ left: -50, top: -100 })).toEqual({ x: 8, y: 8 });
  });
});

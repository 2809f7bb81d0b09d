import { describe, expect, it } from "vitest";
import { configFromStored, isDockNode, normalizeTab } from "./migrate";
import type { AppConfig } from "./schema";

const tab = (extra: Record<string, unknown> = {}) => ({ id: "t1", ...extra });
const stored = (extra: Record<string, unknown> = {}) => ({ version: 2, tabs: [tab()], ...extra });
function fromStored(value: unknown): AppConfig {
  const c = configFromStored(value);
  if (!c) throw new Error("not a usable record");
  return c;
}

describe("configFromStored", () => {
  it.each([
    ["appTheme unknown", { appTheme: "pink" }, "appTheme", "dark"],
    ["blank font", { appFontFamily: "  " }, "appFontFamily", '"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif'],
    ["empty themeId", { themeId: "" }, "themeId", "dark"],
    ["layout empty", { layout: [] }, "layout", [{ i: "pane-0", x: 0, y: 0, w: 12, h: 12, tabId: "tab-0" }]],
    ["layoutMode forced", { layoutMode: "grid" }, "layoutMode", "dockable"],
    ["gridCols text", { gridCols: "3" }, "gridCols", 2],
    ["showCrosshair null", { showCrosshair: null }, "showCrosshair", true],
    ["crosshairLineType odd", { crosshairLineType: "wavy" }, "crosshairLineType", undefined],
    ["showGrid truthy", { showGrid: 1 }, "showGrid", false],
    ["chartFontSize text", { chartFontSize: "14" }, "chartFontSize", 12],
    ["alertSounds false", { alertSounds: false }, "alertSounds", false],
    ["autoSave 0 kept", { autoSaveIntervalSec: 0 }, "autoSaveIntervalSec", 0],
    ["language EN", { language: "EN" }, "language", "ru"],
    ["language en", { language: "en" }, "language", "en"],
    ["defaultSymbol null", { defaultSymbol: null }, "defaultSymbol", "BTCUSDT"],
    ["windowSize small", { windowSize: { w: 300, h: 600 } }, "windowSize", undefined],
    ["windowSize ok", { windowSize: { w: 800, h: 600 } }, "windowSize", { w: 800, h: 600, x: 100, y: 100 }],
    ["persistentCache absent", {}, "persistentCache", true],
    ["telegramEnabled text", { telegramEnabled: "true" }, "telegramEnabled", false],
    ["telegramFilter list", { telegramFilter: [] }, "telegramFilter", undefined],
    ["watermark opacity", { watermark: { opacity: 5 } }, "watermark", expect.objectContaining({ opacity: 1, fontSize: 48, enabled: true })],
    ["watermark fontSize", { watermark: { fontSize: 4, position: "middle" } }, "watermark", expect.objectContaining({ fontSize: 8, position: "center" })],
    ["connectors all idle", { connectors: [{ id: "a", enabled: false }, { id: "b", enabled: false }] }, "connectors", undefined],
    ["connectors with key", { connectors: [{ id: "a", enabled: false, endpoint: "x" }] }, "connectors", [{ id: "a", enabled: false, endpoint: "x" }]],
    ["calendar", { calendarSettings: { minImpact: "Huge", showOnChart: 0 } }, "calendarSettings",
      { enabled: false, showOnChart: true, minImpact: "High", countries: [], alertMinutesBefore: 5, subscribedEvents: [] }],
  ])("%s", (_name, extra, field, want) => {
    expect((fromStored(stored(extra)) as Record<string, unknown>)[field]).toEqual(want);
  });

  it("keeps the first 20 recent symbols, reduced", () => {
    const list = Array.from({ length: 25 }, (_, i) => ({ ticker: `S${i}`, connectorId: "streaming", extra: 1, ...(i === 0 ? { ts: 5 } : {}) }));
    const c = fromStored(stored({ recentSymbols: [{ ticker: 1 }, ...list] }));
    const recent = c.recentSymbols as unknown[];
    expect(recent).toHaveLength(20);
    expect(recent[0]).toEqual({ ticker: "S0", connectorId: "streaming", ts: 5 });
    expect(recent[1]).toEqual({ ticker: "S1", connectorId: "streaming", ts: 0 });
  });

  it("keeps the favourite symbols in their order, dropping entries without texts", () => {
    const favoriteSymbols = [{ ticker: "B", connectorId: "zuv", extra: 1 }, { ticker: "A" }, 7, { ticker: "A", connectorId: "streaming" }];
    const c = fromStored(stored({ favoriteSymbols }));
    expect(c.favoriteSymbols).toEqual([{ ticker: "B", connectorId: "zuv" }, { ticker: "A", connectorId: "streaming" }]);
    expect(fromStored(stored({})).favoriteSymbols).toBeUndefined();
  });

  it("normalises templates", () => {
    const c = fromStored(stored({
      visualTemplates: [{ name: 3 }, "x"],
      tabTemplates: [{ name: "P", type: "profiles-tab", tpoSettings: { a: 1 } }, { name: "C", tpoSettings: { a: 1 } }, { id: 1 }],
      drawingStyleTemplates: [{ id: 9, name: "D", style: 1 }, {}],
    }));
    const vt = (c.visualTemplates as Record<string, unknown>[])[0];
    expect(vt).toMatchObject({ name: "3", themeId: "dark", colorOverrides: {} });
    // missing parts take the chart's defaults
    expect(vt.clusterValues).toMatchObject({ showValues: true, minBarWidth: 22, pocFrameColor: "#f59e0b" });
    expect(vt.candleStyle).toEqual({ cornerRadius: 1, bodyOpacity: 0.88, borderWidth: 1, glowIntensity: 0.28 });
    expect(vt.id).toMatch(/^vt-\d+-[0-9a-z]{0,6}$/);
    const [p, ch] = c.tabTemplates as Record<string, unknown>[];
    expect(p).toMatchObject({ type: "profiles-tab", presetId: "volume-profile", tpoSettings: { a: 1 } });
    expect(ch).toMatchObject({ type: "chart", presetId: "candles" });
    expect(ch.tpoSettings).toBeUndefined();
    expect((c.tabTemplates as unknown[]).length).toBe(2);
    expect(c.drawingStyleTemplates).toEqual([{ id: "9", name: "D", style: {} }]);
  });
});

describe("normalizeTab", () => {
  it.each([
    [{ connectorId: "zuv" }, { connectorId: "streaming" }],
    [{ type: "tpo-tab" }, { type: "profiles-tab", profilesMode: "tpo" }],
    [{ type: "spreadsheet" }, { type: "chart" }],
    [{ historyDays: 2.6 }, { historyDays: 3 }],
    [{ presetId: "liquidation-heatmap" }, { presetId: "heatmap" }],
    [{ presetId: "volume-trades" }, { presetId: "volume-trade" }],
    [{ presetId: "volume-trades-profile" }, { presetId: "volume-trade-profile" }],
    [{ presetId: "nope" }, { presetId: "candles" }],
    [{ drawingSettings: { enabled: true, tool: "line", color: "#000" } }, { drawingSettings: expect.objectContaining({ enabled: false, tool: "cursor", color: "#000", magnet: true }) }],
    [{ favoriteDrawingStyles: [{ id: "a", type: "line", style: {} }, { id: 2, type: "x" }] }, { favoriteDrawingTools: [{ id: "a", type: "line" }] }],
    [{ favoriteDrawingTools: [{ id: "a", type: "line", pinned: true }, { id: "b" }], favoriteDrawingStyles: [{ id: "c", type: "x" }] }, { favoriteDrawingTools: [{ id: "a", type: "line", pinned: true }] }],
    [{ type: "liquidation-maps-tab", liquidationMapsSelected: ["kuvrel", "other"] }, { liquidationMapsSelected: ["kuvrel"] }],
    [{ chartVisibleRange: { x: { min: 1, max: 2 }, y: { min: 3, max: 4 } } }, { chartVisibleRange: { x: { min: 1, max: 2 }, y: { min: 3, max: 4 } } }],
  ])("%j", (input, want) => {
    expect(normalizeTab(tab(input))).toMatchObject(want);
  });

  it.each([
    [{ historyDays: 0 }, "historyDays"],
    [{ historyDays: 400 }, "historyDays"],
    [{ historyDays: "7" }, "historyDays"],
    [{ connectorId: "" }, "connectorId"],
    [{ tpoSettings: {}, type: "chart" }, "tpoSettings"],
    [{ type: "liquidation-maps-tab", liquidationMapsSelected: ["other"] }, "liquidationMapsSelected"],
    [{ chartVisibleRange: { x: { min: 2, max: 2 }, y: { min: 3, max: 4 } } }, "chartVisibleRange"],
    [{ label: "" }, "label"],
    [{ hideAllIndicators: 1 }, "hideAllIndicators"],
  ])("%j leaves the field out", (input, field) => {
    expect(normalizeTab(tab(input))).not.toHaveProperty(field);
  });

  it("survives any value", () => {
    for (const v of [null, 3, "x", [], { presetConfig: [] }]) expect(normalizeTab(v).type).toBe("chart");
  });

  it("migrates the global crosshair into tabs without one", () => {
    const c = fromStored(stored({
      showCrosshair: false,
      crosshairStroke: "#abc",
      crosshairLineType: "dot",
      tabs: [tab(), { id: "t2", presetConfig: { crosshair: { show: true } } }],
    }));
    expect(c.tabs[0].presetConfig.crosshair).toEqual({ show: false, color: "#abc", thickness: 1, lineType: "dot" });
    expect(c.tabs[1].presetConfig.crosshair).toEqual({ show: true });
  });
});

describe("values that do not fit their type", () => {
  const pane = { id: "p1", type: "pane", tabIds: ["t1"], activeTabId: "t1" };
  const split = { id: "s1", type: "split", direction: "vertical", sizes: [0.5, 0.5], children: [pane, { id: "p2", type: "pane", tabIds: [] }] };
  // well-formed values come through as they are; the others load as absent or as their default
  it.each([
    ["dock tree kept", { dockRoot: split }, "dockRoot", split],
    ["dock tree with an odd child", { dockRoot: { ...split, children: [pane, { id: "x", type: "pane", tabIds: [3] }] } }, "dockRoot", undefined],
    ["dock split without direction", { dockRoot: { ...split, direction: "diagonal" } }, "dockRoot", undefined],
    ["dock tree not an object", { dockRoot: "pane" }, "dockRoot", undefined],
    ["defaultSymbol a number", { defaultSymbol: 7 }, "defaultSymbol", "BTCUSDT"],
    ["defaultInterval empty text kept", { defaultInterval: "" }, "defaultInterval", ""],
    ["layout cells checked", { layout: [{ i: "a", x: 0, y: 0, w: 6, h: 12 }, { i: "b" }, 3] }, "layout", [{ i: "a", x: 0, y: 0, w: 6, h: 12 }]],
    ["layout of odd cells only", { layout: [{ i: 1 }] }, "layout", [{ i: "pane-0", x: 0, y: 0, w: 12, h: 12, tabId: "tab-0" }]],
    ["telegram filter switches", { telegramFilter: { priceAlerts: false, calendarAlerts: "no", other: false } }, "telegramFilter", { priceAlerts: false }],
    ["calendar lists of texts", { calendarSettings: { countries: ["US", 1], subscribedEvents: [null, "e1"] } }, "calendarSettings",
      { enabled: false, showOnChart: true, minImpact: "High", countries: ["US"], alertMinutesBefore: 5, subscribedEvents: ["e1"] }],
    ["connector entries", { connectors: [{ id: "streaming", enabled: true, endpoint: "http://h", apiKey: 5 }, { enabled: true }, null] }, "connectors",
      [{ id: "streaming", enabled: true, endpoint: "http://h" }]],
  ])("%s", (_name, extra, field, want) => {
    expect((fromStored(stored(extra)) as Record<string, unknown>)[field]).toEqual(want);
  });

  it("keeps only object entries in a tab's lists and a text profiles mode", () => {
    const t = normalizeTab(tab({ type: "profiles-tab", profilesMode: 2, drawingShapes: [{ id: "s" }, "x"], alerts: [null, { id: "a" }], clusterAlerts: [1] }));
    expect(t).toMatchObject({ profilesMode: "tpo", drawingShapes: [{ id: "s" }], alerts: [{ id: "a" }], clusterAlerts: [] });
  });

  it("gives visual templates default parts for parts that are no objects", () => {
    const [vt] = fromStored(stored({ visualTemplates: [{ name: "V", colorOverrides: "red", crosshair: 1 }] })).visualTemplates;
    expect(vt.colorOverrides).toEqual({});
    expect(vt.crosshair).toMatchObject({ show: true, lineType: "solid" });
  });

  it("keeps a visual template's DOM colours and adds none to a template without them", () => {
    const [withDom, without] = fromStored(stored({ visualTemplates: [{ name: "D", domVisual: { bidColor: "#112233" } }, { name: "O" }] })).visualTemplates;
    expect(withDom.domVisual).toEqual({ bidColor: "#112233" });
    expect("domVisual" in without).toBe(false);
  });

  it("tells whole dock trees apart", () => {
    expect([split, pane, { ...pane, activeTabId: 1 }, { ...split, sizes: ["1"] }, null].map(isDockNode)).toEqual([true, true, false, false, false]);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createTab,
  defaultConfig,
  defaultTicksPerRow,
  ensureUniqueTabLabels,
  flushConfigSave,
  importOrdvaneConfigFromJson,
  loadConfig,
  normalizeTab,
  saveConfig,
  saveConfigDebounced,
  serializeConfig,
  type AppConfig,
} from "./configStore";
import { MemoryStore, setStore } from "./storage";
import { defaultChartVisualConfig } from "../../chart/presets/chartPresets";

let mem: MemoryStore;
beforeEach(() => {
  mem = new MemoryStore();
  setStore(mem);
});
afterEach(() => {
  setStore(null);
  vi.useRealTimers();
});

const tab = (extra: Record<string, unknown> = {}) => ({ id: "t1", ...extra });
const stored = (extra: Record<string, unknown> = {}) => ({ version: 2, tabs: [tab()], ...extra });
function loadFrom(value: unknown): AppConfig {
  mem.setItem("ordvaneConfig", typeof value === "string" ? value : JSON.stringify(value));
  return loadConfig();
}

describe("loadConfig", () => {
  it("falls back for unusable records", () => {
    // version 1 and an empty tab list use the chart preset store's fallback record
    mem.setItem("chartConfig", JSON.stringify({ v: 1, presetId: "bid-ask-ladder", themeId: "light", presets: { "bid-ask": { tickSize: 7 } } }));
    for (const bad of [{ version: 1, tabs: [tab()] }, { version: 2, tabs: [] }]) {
      const c = loadFrom(bad);
      expect(c.appTheme).toBe("dark");
      expect(c.themeId).toBe("light");
      expect(c.tabs).toHaveLength(1);
      expect(c.tabs[0]).toMatchObject({ id: "tab-0", presetId: "bid-ask", presetConfig: { tickSize: 7 }, label: "График 1" });
      expect(c.watermark).toBeUndefined();
    }
    // text that is no JSON loads the default record
    expect(loadFrom("{not json")).toEqual(defaultConfig());
    // and so does a store that cannot be read
    setStore({ getItem: () => { throw new Error("denied"); }, setItem: () => {}, removeItem: () => {} });
    expect(loadConfig()).toEqual(defaultConfig());
    setStore(mem);
    mem.map.clear();
    expect(loadConfig().tabs[0].presetId).toBe("candles");
  });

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
    expect((loadFrom(stored(extra)) as Record<string, unknown>)[field]).toEqual(want);
  });

  it("keeps the first 20 recent symbols, reduced", () => {
    const list = Array.from({ length: 25 }, (_, i) => ({ ticker: `S${i}`, connectorId: "streaming", extra: 1, ...(i === 0 ? { ts: 5 } : {}) }));
    const c = loadFrom(stored({ recentSymbols: [{ ticker: 1 }, ...list] }));
    const recent = c.recentSymbols as unknown[];
    expect(recent).toHaveLength(20);
    expect(recent[0]).toEqual({ ticker: "S0", connectorId: "streaming", ts: 5 });
    expect(recent[1]).toEqual({ ticker: "S1", connectorId: "streaming", ts: 0 });
  });

  it("normalises templates", () => {
    const c = loadFrom(stored({
      visualTemplates: [{ name: 3 }, "x"],
      tabTemplates: [{ name: "P", type: "profiles-tab", tpoSettings: { a: 1 } }, { name: "C", tpoSettings: { a: 1 } }, { id: 1 }],
      drawingStyleTemplates: [{ id: 9, name: "D", style: 1 }, {}],
    }));
    const vt = (c.visualTemplates as Record<string, unknown>[])[0];
    expect(vt).toMatchObject({ name: "3", themeId: "dark", colorOverrides: {} });
    // missing parts take the chart's defaults
    const d = defaultChartVisualConfig();
    expect(vt).toMatchObject({ clusterValues: d.clusterValues, crosshair: d.crosshair, candleStyle: d.candleStyle });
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
    const c = loadFrom(stored({
      showCrosshair: false,
      crosshairStroke: "#abc",
      crosshairLineType: "dot",
      tabs: [tab(), { id: "t2", presetConfig: { crosshair: { show: true } } }],
    }));
    expect(c.tabs[0].presetConfig.crosshair).toEqual({ show: false, color: "#abc", thickness: 1, lineType: "dot" });
    expect(c.tabs[1].presetConfig.crosshair).toEqual({ show: true });
  });
});

describe("value filter bounds", () => {
  it("round-trips infinities through texts", () => {
    const c = defaultConfig();
    c.tabs[0].presetConfig = { valueFilters: [{ minValue: -Infinity, maxValue: Infinity, bg: "#fff" }, { minValue: 2, maxValue: 9 }] };
    const text = serializeConfig(c);
    expect(text).toContain('"minValue":"__neg_inf","maxValue":"__inf"');
    mem.setItem("ordvaneConfig", text);
    expect(loadConfig().tabs[0].presetConfig.valueFilters).toEqual([
      { minValue: -Infinity, maxValue: Infinity, bg: "#fff" },
      { minValue: 2, maxValue: 9 },
    ]);
    const read = loadFrom(stored({ tabs: [tab({ presetConfig: { valueFilters: [{ minValue: null, maxValue: "5" }] } })] }));
    expect(read.tabs[0].presetConfig.valueFilters).toEqual([{ minValue: -Infinity, maxValue: 5 }]);
  });
});

describe("ensureUniqueTabLabels", () => {
  const labels = (tabs: { type?: string; label?: string }[]) => ensureUniqueTabLabels(tabs).map((t) => t.label);
  it.each([
    [[{ label: "BTC" }, { label: "BTC" }], ["BTC", "BTC (2)"]],
    [[{ label: "BTC" }, { label: "BTC" }, { label: " BTC " }], ["BTC", "BTC (2)", "BTC (3)"]],
    [[{}, {}], ["График 1", "График 2"]],
    [[{ label: "График 1" }, { label: "График 1" }], ["График 1", "График 2"]],
    [[{ type: "profiles-tab" }, { type: "indicator-widget-tab", label: "" }], ["TPO 1", "Виджет индикаторов 2"]],
    [[{ label: "График 5" }, { label: "x" }, { label: "График 5" }], ["График 5", "x", "График 7"]],
  ])("%j", (tabs, want) => {
    expect(labels(tabs)).toEqual(want);
  });
});

describe("serializeConfig", () => {
  it("writes the fields in order with their defaults, nothing else", () => {
    const c = { version: 2, tabs: [], favoriteSymbols: [{ ticker: "X" }], defaultSymbol: null } as unknown as AppConfig;
    const out = JSON.parse(serializeConfig(c));
    expect(Object.keys(out)).toEqual([
      "version", "appTheme", "appFontFamily", "tabs", "layoutMode", "gridCols", "gridRows", "showCrosshair", "showGrid",
      "showFractionalData", "chartFontSize", "alertSounds", "autoSaveIntervalSec", "language", "defaultSymbol",
      "defaultInterval", "visualTemplates", "tabTemplates", "drawingStyleTemplates", "persistentCache",
    ]);
    expect(out).toMatchObject({ appTheme: "dark", gridCols: 2, defaultSymbol: "BTCUSDT", persistentCache: true });
  });

  it("never writes the secrets", () => {
    const c = { ...defaultConfig(), telegramBotToken: "123:SECRET", calendarSettings: { enabled: true, jblankedApiKey: "KEYSECRET" } };
    const text = serializeConfig(c);
    expect(text).not.toContain("SECRET");
    expect(JSON.parse(text).calendarSettings).toEqual({ enabled: true });
  });
});

describe("saveConfig", () => {
  const list = () => JSON.parse(mem.getItem("workspaces") as string);
  it("mirrors into the hidden record, and the active workspace when one is set", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1000);
    saveConfig(defaultConfig());
    expect(list()).toEqual([{ id: "__last_session__", name: "__last_session__", config: mem.getItem("ordvaneConfig"), createdAt: 1000, updatedAt: 1000 }]);
    mem.setItem("workspaces", JSON.stringify([{ id: "w1", name: "A", config: "{}", createdAt: 1, updatedAt: 1 }, ...list()]));
    mem.setItem("activeWorkspaceId", "w1");
    vi.setSystemTime(2000);
    saveConfig({ ...defaultConfig(), language: "en" });
    const [w1, hidden, ...rest] = list();
    expect(rest).toEqual([]);
    expect(w1).toMatchObject({ id: "w1", name: "A", createdAt: 1, updatedAt: 2000, config: mem.getItem("ordvaneConfig") });
    expect(hidden).toMatchObject({ createdAt: 1000, updatedAt: 2000 });
  });

  it("leaves a workspace list that is no list alone", () => {
    mem.setItem("workspaces", '{"a":1}');
    saveConfig(defaultConfig());
    expect(mem.getItem("workspaces")).toBe('{"a":1}');
    expect(mem.getItem("ordvaneConfig")).not.toBeNull();
  });

  it("ignores a failing store", () => {
    setStore({ getItem: () => null, setItem: () => { throw new Error("quota"); }, removeItem: () => {} });
    expect(() => saveConfig(defaultConfig())).not.toThrow();
  });
});

describe("debounced save", () => {
  it("writes once, 5000 ms after the last call, with the last record", () => {
    vi.useFakeTimers();
    for (const lang of ["a", "b", "en"]) {
      saveConfigDebounced({ ...defaultConfig(), language: lang });
      vi.advanceTimersByTime(300);
    }
    vi.advanceTimersByTime(4699);
    expect(mem.getItem("ordvaneConfig")).toBeNull();
    vi.advanceTimersByTime(1);
    expect(JSON.parse(mem.getItem("ordvaneConfig") as string).language).toBe("en");
  });

  it("flush saves at once, and nothing when nothing is pending", () => {
    vi.useFakeTimers();
    flushConfigSave();
    expect(mem.getItem("ordvaneConfig")).toBeNull();
    saveConfigDebounced({ ...defaultConfig(), language: "en" });
    flushConfigSave();
    expect(JSON.parse(mem.getItem("ordvaneConfig") as string).language).toBe("en");
    mem.map.clear();
    vi.advanceTimersByTime(10000);
    expect(mem.getItem("ordvaneConfig")).toBeNull();
  });
});

describe("importOrdvaneConfigFromJson", () => {
  it("accepts a byte-order mark and white space, fills tabs, drops the stored-only fields", () => {
    const text = "\uFEFF  " + JSON.stringify({ version: 2, watermark: { enabled: false }, persistentCache: false, language: "en" }) + "\n";
    const c = importOrdvaneConfigFromJson(text) as AppConfig;
    expect(c.tabs.map((t) => t.id)).toEqual(["tab-0"]);
    expect(c.language).toBe("en");
    for (const f of ["watermark", "persistentCache", "connectors", "recentSymbols"]) expect(c).not.toHaveProperty(f);
    expect(importOrdvaneConfigFromJson(JSON.stringify({ version: 2, tabs: [] }))?.tabs).toEqual([]);
  });

  it("gives none for other versions, empty text and bad JSON, with the console texts", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(importOrdvaneConfigFromJson('{"version":1}')).toBeNull();
    expect(warn).toHaveBeenCalledWith("importOrdvaneConfigFromJson: version mismatch", { got: 1, expected: 2 });
    expect(importOrdvaneConfigFromJson("   ")).toBeNull();
    expect(importOrdvaneConfigFromJson("{oops")).toBeNull();
    expect(error.mock.calls[0][0]).toBe("importOrdvaneConfigFromJson failed:");
    warn.mockRestore();
    error.mockRestore();
  });
});

describe("createTab", () => {
  const templates = [
    { id: "c1", type: "chart", presetId: "heatmap", presetConfig: { a: 1 } },
    { id: "p1", type: "profiles-tab", presetId: "tpo-x", tpoSettings: { t: 1 } },
  ];
  it.each([
    [{ type: "dom-tab" }, { type: "dom-tab", label: "" }],
    [{ type: "liquidation-maps-tab" }, { type: "liquidation-maps-tab", liquidationMapsSelected: [] }],
    [{ type: "weird" }, { type: "chart", presetId: "bid-ask-delta-profile", label: "" }],
    [{ templateId: "c1", type: "profiles-tab" }, { type: "chart", presetId: "heatmap", presetConfig: { a: 1 } }],
    [{ templateId: "p1" }, { type: "profiles-tab", presetId: "tpo-x", tpoSettings: { t: 1 } }],
    [{ type: "profiles-tab", defaultSymbol: "ethusdt" }, { symbol: "ethusdt", tpoSettings: expect.objectContaining({ general: expect.objectContaining({ ticksPerRow: 200 }) }) }],
    [{ type: "profiles-tab", defaultSymbol: "SOLUSDT", defaultThemeId: "x" }, { tpoSettings: expect.objectContaining({ themeId: "x", general: expect.objectContaining({ ticksPerRow: 5 }) }) }],
    [{ presetId: "delta", defaultInterval: "1h" }, { presetId: "delta", interval: "1h", symbol: "BTCUSDT" }],
  ])("%j", (options, want) => {
    const t = createTab(options, templates);
    expect(t).toMatchObject(want);
    expect(t.id).toMatch(/^tab-\d+-[0-9a-z]{0,7}$/);
  });

  it("defaultTicksPerRow", () => {
    expect([undefined, "btcusdt", "ETHBTC", "SOLUSDT"].map(defaultTicksPerRow)).toEqual([5, 200, 200, 5]);
  });
});

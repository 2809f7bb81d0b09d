import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushConfigSave, importOrdvaneConfigFromJson, loadConfig, saveConfig, saveConfigDebounced, serializeConfig } from "./persist";
import { defaultConfig } from "./defaults";
import type { AppConfig } from "./schema";
import { MemoryStore, setStore } from "../platform/storage";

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
    mem.setItem("chartConfig", JSON.stringify({ presetId: "bid-ask-ladder", themeId: "light", presets: { "bid-ask": { tickSize: 7 } } }));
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
      saveConfigDebounced({ ...defaultConfig(), language: lang } as AppConfig);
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

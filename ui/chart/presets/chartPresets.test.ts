import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryStore, setStore } from "../../platform/storage";
import en from "../../platform/i18n/en.json";
import {
  CHART_PRESETS,
  DEFAULT_CANDLE_STYLE,
  DEFAULT_CLUSTER_VALUES,
  applyChartVisualPatch,
  clusterModeForPreset,
  defaultChartVisualConfig,
  getChartPreset,
  getPresetCellFeatures,
  isCandlesPreset,
  isHeatmapPreset,
  loadChartPresetStore,
  migrateLegacyChartKeys,
  normalizeChartVisualConfig,
  parseLegacyValueFilters,
  resolvePresetId,
  saveChartPresetStore,
  serializeChartPresetStore,
} from "./chartPresets";

let mem: MemoryStore;
beforeEach(() => {
  mem = new MemoryStore();
  setStore(mem);
});
afterEach(() => setStore(null));

describe("catalogue", () => {
  it("holds twenty presets in order, with the two-column and imbalance fields only where they belong", () => {
    expect(CHART_PRESETS.map((p) => p.id)).toEqual([
      "candles", "heatmap", "volume", "volume-profile", "delta-colored-volume", "delta-colored-volume-profile",
      "volume-trade", "volume-trade-profile", "volume-delta", "volume-delta-profile", "trades", "trades-profile",
      "delta-colored-trades", "delta-colored-trades-profile", "bid-ask", "bid-ask-profile", "bid-ask-delta-profile",
      "bid-ask-imbalance", "delta", "delta-profile",
    ]);
    expect(CHART_PRESETS.filter((p) => p.combinedWith).map((p) => [p.id, p.combinedWith, p.displayMode])).toEqual([
      ["volume-trade", "trades", "both"],
      ["volume-trade-profile", "trades", "both"],
      ["volume-delta", "delta", "both"],
      ["volume-delta-profile", "delta", "both"],
    ]);
    expect(CHART_PRESETS.filter((p) => "imbalance" in p).map((p) => p.id)).toEqual(["bid-ask-imbalance"]);
    expect(getChartPreset("bid-ask-delta-profile")).toMatchObject({ labelKey: "preset.bidAskDeltaProfile", displayMode: "bid-ask", cellStyle: "profile", colorByDelta: true, descKey: "preset.bidAskDeltaProfile.desc" });
    expect(getChartPreset("nope")).toBeUndefined();
  });

  it("has an English name and description for every preset", () => {
    const dict = en as Record<string, string>;
    for (const p of CHART_PRESETS) {
      expect(dict[p.labelKey], p.labelKey).toBe(p.id === "candles" ? "Candles" : p.label);
      expect(dict[p.descKey], p.descKey).toBeTruthy();
    }
  });

  it.each([
    ["", undefined, "candles"],
    [undefined, undefined, "candles"],
    ["bid-ask-ladder", undefined, "bid-ask"],
    ["bid-ask-volume-profile", undefined, "bid-ask-profile"],
    ["liquidation-heatmap", undefined, "heatmap"],
    ["volume-trades", undefined, "volume-trade"],
    ["volume-trades-profile", undefined, "volume-trade-profile"],
    ["heatmap", undefined, "heatmap"],
    ["made-up", "volume", "volume"],
    ["toString", undefined, "candles"],
  ])("resolvePresetId(%j, %j) is %j", (id, fallback, want) => {
    expect(resolvePresetId(id, fallback)).toBe(want);
  });

  it.each([
    ["bid-ask-imbalance", { proportion: false, imbalance: true, border: true, background: true }],
    ["heatmap", { proportion: false, imbalance: false, border: false, background: false }],
    ["candles", { proportion: false, imbalance: false, border: false, background: false }],
    ["volume-profile", { proportion: true, imbalance: false, border: true, background: true }],
    ["made-up", { proportion: true, imbalance: false, border: true, background: true }],
  ])("cell features of %s", (id, want) => expect(getPresetCellFeatures(id)).toEqual(want));

  it.each([
    ["volume-delta", "both"],
    ["volume-trade-profile", "both"],
    ["delta-profile", "delta"],
    ["bid-ask", "delta"],
    ["candles", "volume"],
    ["heatmap", "volume"],
    ["trades", "volume"],
    ["made-up", "delta"],
  ])("cluster mode of %s is %s", (id, want) => expect(clusterModeForPreset(id)).toBe(want));

  it("tells candles and heatmap apart by id alone", () => {
    expect([isCandlesPreset("candles"), isCandlesPreset("heatmap"), isHeatmapPreset("heatmap"), isHeatmapPreset("liquidation-heatmap")]).toEqual([true, false, true, false]);
  });
});

describe("visual configuration", () => {
  it("makes new sub-records on every call", () => {
    const a = defaultChartVisualConfig();
    const b = defaultChartVisualConfig();
    expect(a).toEqual(b);
    a.clusterValues.showValues = false;
    a.valueFilters.push({} as never);
    expect(b.clusterValues.showValues).toBe(true);
    expect(DEFAULT_CLUSTER_VALUES.showValues).toBe(true);
    expect(b.valueFilters).toEqual([]);
  });

  it("lays a partial stored record over the defaults one level deep and carries unknown keys", () => {
    const filters = [{ id: "f-1", odd: true }];
    const n = normalizeChartVisualConfig({
      themeId: "",
      tickSize: 0,
      crosshair: { thickness: 3 },
      clusterValues: { showValues: false, volumeUnit: "quote", extra: 1 },
      candleStyle: "broken",
      valueFilters: filters,
      colorOverrides: { bid: "#111111" },
    });
    expect(n.themeId).toBe("");
    expect(n.tickSize).toBe(0);
    expect(n.crosshair).toEqual({ ...defaultChartVisualConfig().crosshair, thickness: 3 });
    expect(n.clusterValues).toEqual({ ...DEFAULT_CLUSTER_VALUES, showValues: false, extra: 1 });
    expect(n.candleStyle).toEqual(DEFAULT_CANDLE_STYLE);
    expect(n.valueFilters).toBe(filters);
    expect(n.colorOverrides).toEqual({ bid: "#111111" });
    expect(n.domVisual).toEqual(defaultChartVisualConfig().domVisual);
    expect(normalizeChartVisualConfig({ tickSize: null, valueFilters: {} })).toMatchObject({ tickSize: 150, valueFilters: [] });
    expect(normalizeChartVisualConfig(undefined)).toEqual(defaultChartVisualConfig());
  });

  it.each([
    [{ proportionType: "day", proportionTypeLeft: "day", proportionTypeRight: "all" }, { proportionTypeRight: "all" }],
    [{ proportionTypeLeft: "candle" }, {}],
    [{ proportionTypeLeft: "own", proportionTypeRight: "candle" }, { proportionTypeLeft: "own" }],
  ])("drops side overrides equal to the main type: %j", (stored, sides) => {
    const cv = normalizeChartVisualConfig({ clusterValues: stored }).clusterValues;
    expect({ left: cv.proportionTypeLeft, right: cv.proportionTypeRight }).toEqual({
      left: (sides as Record<string, string>).proportionTypeLeft,
      right: (sides as Record<string, string>).proportionTypeRight,
    });
  });

  it("applies a patch as the keys to store", () => {
    const current = normalizeChartVisualConfig({ colorOverrides: { bid: "#111111" } });
    expect(applyChartVisualPatch(current, { clusterValues: { showValues: false } })).toEqual({ clusterValues: { ...DEFAULT_CLUSTER_VALUES, showValues: false } });
    expect(applyChartVisualPatch(current, { colorOverrides: "reset" })).toEqual({ colorOverrides: {} });
    expect(applyChartVisualPatch(current, { colorOverrides: { ask: "#222222" } })).toEqual({ colorOverrides: { bid: "#111111", ask: "#222222" } });
    const filters = [{ id: "f-2" }] as never[];
    expect(applyChartVisualPatch(current, { valueFilters: filters, tickSize: 0, themeId: null, domVisual: { bidColor: "#fff" } })).toEqual({ valueFilters: filters, tickSize: 0 });
  });
});

describe("preset store", () => {
  it("reads a version-1 store, dropping entries that are not records and reading bounds back", () => {
    mem.setItem("chartConfig", JSON.stringify({
      v: 1,
      presetId: "",
      presets: {
        volume: { valueFilters: [{ id: "a", minValue: "__neg_inf", maxValue: "__inf" }, { id: "b", minValue: 5, maxValue: null }, { id: "c" }] },
        bad: 3,
      },
    }));
    const s = loadChartPresetStore();
    expect(s.presetId).toBe("candles");
    expect(s.themeId).toBe("dark");
    expect(Object.keys(s.presets)).toEqual(["volume"]);
    expect((s.presets.volume.valueFilters as { minValue: number; maxValue: number }[]).map((f) => [f.minValue, f.maxValue])).toEqual([
      [-Infinity, Infinity],
      [5, Infinity],
      [-Infinity, Infinity],
    ]);
  });

  it.each([
    ["another version", JSON.stringify({ v: 2, presetId: "delta" })],
    ["no JSON", "{oops"],
  ])("gives the empty store for %s and leaves the text", (_name, text) => {
    mem.setItem("chartConfig", text);
    expect(loadChartPresetStore()).toEqual({ presetId: "candles", themeId: "dark", presets: {} });
    expect(mem.getItem("chartConfig")).toBe(text);
  });

  it("writes v, presetId, themeId, presets in order with infinite bounds as texts, and reads them back", () => {
    const store = { presetId: "delta", themeId: "light", presets: { delta: { tickSize: 3, valueFilters: [{ id: "x", minValue: -Infinity, maxValue: 7 }] } } };
    const text = serializeChartPresetStore(store);
    expect(text).toBe('{"v":1,"presetId":"delta","themeId":"light","presets":{"delta":{"tickSize":3,"valueFilters":[{"id":"x","minValue":"__neg_inf","maxValue":7}]}}}');
    saveChartPresetStore(store);
    expect(loadChartPresetStore()).toEqual(store);
  });

  it("leaves a lone preset or theme key alone", () => {
    mem.setItem("chartPreset", "delta");
    mem.setItem("chartTheme", "light");
    expect(migrateLegacyChartKeys()).toBeNull();
    expect(loadChartPresetStore()).toEqual({ presetId: "candles", themeId: "dark", presets: {} });
    expect([mem.getItem("chartPreset"), mem.getItem("chartConfig")]).toEqual(["delta", null]);
  });

  it("migrates the legacy keys once, then reads chartConfig", () => {
    mem.setItem("chartPreset", "bid-ask");
    mem.setItem("chartClusterValues", JSON.stringify({ showValues: false }));
    mem.setItem("chartValueFilters", JSON.stringify([{ maxValue: "__inf" }]));
    mem.setItem("chartColorOverrides", JSON.stringify({ ask: "#ff0000" }));
    const s = loadChartPresetStore();
    expect(s.presetId).toBe("bid-ask");
    expect(s.themeId).toBe("dark");
    const entry = s.presets["bid-ask"];
    expect(entry).toMatchObject({
      tickSize: 150,
      clusterValues: { ...DEFAULT_CLUSTER_VALUES, showValues: false },
      candleStyle: DEFAULT_CANDLE_STYLE,
      colorOverrides: { ask: "#ff0000" },
    });
    expect(entry).not.toHaveProperty("crosshair");
    const [f] = entry.valueFilters as Record<string, unknown>[];
    expect(f).toMatchObject({ dataType: "delta+", filterMode: "everywhere", minValue: -Infinity, maxValue: Infinity, backgroundColor: "#1e90ff", textColor: "#ffffff" });
    expect(f.id).toMatch(/^f-\d+$/);
    for (const k of ["chartPreset", "chartTheme", "chartClusterValues", "chartValueFilters", "chartCandleStyle", "chartColorOverrides"]) expect(mem.getItem(k)).toBeNull();
    expect(JSON.parse(mem.getItem("chartConfig") as string).v).toBe(1);
    // the second load reads the saved store
    expect(loadChartPresetStore()).toEqual(s);
  });

  it("stops at an unparsable legacy value with nothing removed", () => {
    mem.setItem("chartClusterValues", JSON.stringify({ showValues: false }));
    mem.setItem("chartCandleStyle", "{broken");
    expect(migrateLegacyChartKeys()).toBeNull();
    expect(loadChartPresetStore()).toEqual({ presetId: "candles", themeId: "dark", presets: {} });
    expect(mem.getItem("chartClusterValues")).not.toBeNull();
    expect(mem.getItem("chartConfig")).toBeNull();
  });

  it.each([
    ['[{"id":7,"dataType":"bid","filterMode":"body","minValue":"2","maxValue":9,"backgroundColor":"#000000","textColor":3}]',
      [{ id: "7", dataType: "bid", filterMode: "body", minValue: 2, maxValue: 9, backgroundColor: "#000000", textColor: "#ffffff" }]],
    ['{"not":"a list"}', []],
    ["no json", []],
  ])("parses legacy filters %s", (text, want) => expect(parseLegacyValueFilters(text)).toEqual(want));
});

import { describe, expect, it } from "vitest";
import type { AppConfig, TabConfig, VisualTemplate } from "../../config/schema";
import { getChartTheme } from "../../platform/themes/chartThemes";
import { DEFAULT_CANDLE_STYLE, DEFAULT_DOM_VISUAL, normalizeChartVisualConfig } from "../presets/chartPresets";
import {
  addFilter,
  appearanceEntry,
  applyVisualToTabs,
  changeFilter,
  deleteFilter,
  historyLimit,
  newTabTemplate,
  parseHexColorInput,
  presetColorRows,
  presetFacts,
  settingsEntry,
  tabTemplatePatch,
  templateParts,
  themeIndicatorPatch,
  visualParts,
} from "./panelModel";

describe("settings panel entries", () => {
  it.each([
    // control, typed, stored
    ["tickSize", "", 0.1],
    ["tickSize", "0", 0.1],
    ["tickSize", "0.05", 0.1],
    ["tickSize", "1000", 1000],
    ["tickSize", "abc", 0.1],
    ["cornerRadius", "15", 12],
    ["cornerRadius", "-3", 0],
    ["cornerRadius", "4", 4],
    ["pocFrameWidth", "0", 2],
    ["pocFrameWidth", "9", 6],
    ["dirMarkerWidth", "0", 2],
    ["dirMarkerWidth", "9", 8],
    ["imbalanceRatio", "0", 1.5],
    ["imbalanceRatio", "1", 1.1],
    ["imbalanceRatio", "7", 5],
    ["ownValue", "0", 1000],
    ["ownValue", "-5", 1],
    ["ownValue", "250", 250],
    ["minValue", "", 0],
    ["minValue", "-4", 0],
    ["minValue", "12", 12],
    ["borderWidth", "0", 0],
    ["borderWidth", "", 1],
    ["borderWidth", "7", 6],
    ["borderWidth", "2.5", 2.5],
    ["fontWeight", "500", 500],
    ["fontWeight", "x", 0],
  ] as const)("%s: %j stores %d", (control, text, out) => {
    expect((settingsEntry[control] as (t: string) => number)(text)).toBe(out);
  });

  it.each([
    ["", 89, undefined],
    ["0", 89, 1],
    ["400", 89, 89],
    ["2.6", 89, 3],
    ["500", 730, 500],
  ])("history days %j under %d", (text, limit, out) => expect(settingsEntry.historyDays(text, limit)).toBe(out));

  it("reads the history limit of the tab's connector, streaming without one", () => {
    expect(historyLimit(undefined)).toBe(730);
    expect(historyLimit("zuv")).toBe(89);
    expect(historyLimit("nope")).toBe(89);
  });

  it.each([
    ["", -Infinity, -Infinity],
    ["-5", -Infinity, -5],
    ["", Infinity, Infinity],
    ["30", Infinity, 30],
  ])("filter bound %j", (text, unbounded, out) => expect(settingsEntry.filterBound(text, unbounded)).toBe(out));
});

describe("appearance panel entries", () => {
  it.each([
    ["shadowBlur", "9", 8],
    ["shadowBlur", "", 0],
    ["strokeWidth", "0.1", 0.5],
    ["strokeWidth", "x", 1],
    ["thickness", "7", 4],
    ["thickness", "0", 1],
    ["bodyOpacity", "0", 0],
    ["bodyOpacity", "2", 1],
    ["candleCornerRadius", "0", 1],
    ["candleCornerRadius", "12", 10],
    ["candleBorderWidth", "5", 4],
    ["candleBorderWidth", "", 0],
    ["glow", "-1", 0],
    ["clusterCornerRadius", "", 1],
  ] as const)("%s: %j stores %d", (control, text, out) => {
    expect((appearanceEntry[control] as (t: string) => number)(text)).toBe(out);
  });
  it.each([
    ["40", 0.4],
    ["150", 1],
    ["-5", 0],
    ["abc", undefined],
  ])("heatmap opacity %j", (text, out) => expect(appearanceEntry.heatmapOpacity(text)).toBe(out));
});

describe("colour text", () => {
  it.each([
    ["1e90ff", "#1E90FF"],
    ["#abc", "#AABBCC"],
    ["abc", "#AABBCC"],
    [" #11223344 ", "#11223344"],
    ["#12345", null],
    ["", null],
    ["red", null],
  ])("%j", (text, out) => expect(parseHexColorInput(text)).toBe(out));
});

describe("preset facts and colour rows", () => {
  it("tells the two-column profiles, their own sides and the trade choices", () => {
    const f = presetFacts("volume-trade-profile", { proportionType: "candle", proportionTypeLeft: "own" });
    expect(f).toMatchObject({ twoColumn: true, leftOwn: true, rightOwn: false, offersTrades: true, hasDelta: false });
    expect(presetFacts("delta-colored-volume", {})).toMatchObject({ hasDelta: true, twoColumn: false, offersTrades: false });
    expect(presetFacts("trades", {})).toMatchObject({ tradeCount: true, offersTrades: true });
  });

  it.each([
    ["candles", ["volume"]],
    ["heatmap", ["borderNeutral", "neutral", "volume"]],
    ["delta", ["borderNeutral", "neutral", "deltaPos", "deltaNeg"]],
    ["volume-trade", ["borderNeutral", "neutral", "volume", "trades"]],
    ["volume-delta-profile", ["borderNeutral", "neutral", "deltaPos", "deltaNeg", "volume"]],
    ["delta-colored-trades", ["borderNeutral", "neutral", "deltaPos", "deltaNeg"]],
    ["bid-ask-delta-profile", ["borderNeutral", "neutral", "deltaPos", "deltaNeg", "bid", "ask", "strongBid", "strongAsk", "profile", "volumeArea"]],
    ["bid-ask-imbalance", ["borderNeutral", "neutral", "bid", "ask", "strongBid", "strongAsk", "profile", "volumeArea", "imbalance"]],
    ["unknown", ["borderNeutral", "neutral"]],
  ])("%s", (id, rows) => expect(presetColorRows(id)).toEqual(rows));
});

describe("value filters", () => {
  it("adds, changes and deletes by position", () => {
    const one = addFilter([], 5);
    expect(one).toEqual([{ id: "f-5", dataType: "delta+", filterMode: "everywhere", minValue: 0, maxValue: Infinity, backgroundColor: "#1e90ff", textColor: "#ffffff" }]);
    const three = addFilter(addFilter(one, 6), 7);
    const changed = changeFilter(three, 1, { minValue: 3 });
    expect(changed[1]).toMatchObject({ id: "f-6", minValue: 3 });
    expect(changed[0]).toBe(three[0]);
    expect(deleteFilter(three, 1).map((f) => f.id)).toEqual(["f-5", "f-7"]);
  });
});

const tab = (id: string, extra: Partial<TabConfig> = {}): TabConfig => ({ id, type: "chart", symbol: "BTCUSDT", interval: "1m", presetId: "volume", ...extra }) as TabConfig;

describe("templates and apply to all", () => {
  it("saves a chart template and applies it, keeping the tab's drawing settings when it has none", () => {
    const src = tab("a", { presetConfig: { tickSize: 7 } as never, indicatorSettings: { heatmap: { enabled: true } } as never, drawingSettings: undefined });
    const tt = newTabTemplate(src, "Mine", 9);
    expect(tt).toMatchObject({ name: "Mine", type: "chart", presetId: "volume", indicatorSettings: { heatmap: { enabled: true } } });
    expect(tt.id).toMatch(/^tt-9-[0-9a-z]{6}$/);
    expect((tt.presetConfig as { tickSize: number }).tickSize).toBe(7);
    const target = tab("b", { drawingSettings: { magnet: true } as never });
    const patch = tabTemplatePatch([tt], tt.id, target)!;
    expect(patch.drawingSettings).toEqual({ magnet: true });
    expect(patch.presetId).toBe("volume");
    expect(tabTemplatePatch([tt], "gone", target)).toBeNull();
    expect(tabTemplatePatch([{ ...tt, type: "profiles-tab" }], tt.id, target)).toBeNull();
  });

  it("rewrites every tab's visual records, keeping their other fields", () => {
    const v = normalizeChartVisualConfig({ colorOverrides: { grid: "#111111" }, candleStyle: { bodyOpacity: 0 } });
    const parts = visualParts(v, "classic-dark");
    const cfg = { tabs: [tab("a"), tab("n", { type: "notifications-tab" as never, presetConfig: { tickSize: 3 } as never })] } as unknown as AppConfig;
    const out = applyVisualToTabs(cfg, parts);
    for (const t of out.tabs) expect(t.presetConfig).toMatchObject({ themeId: "classic-dark", colorOverrides: { grid: "#111111" }, candleStyle: { bodyOpacity: 0 } });
    expect((out.tabs[1].presetConfig as { tickSize: number }).tickSize).toBe(3);
    expect(applyVisualToTabs(cfg, parts, "a").tabs[1]).toBe(cfg.tabs[1]);
  });

  it("gives an older template the default candle style and DOM colours", () => {
    const t = { id: "vt-1", name: "old", themeId: "dark", colorOverrides: {}, clusterValues: {}, crosshair: {}, candleStyle: undefined } as unknown as VisualTemplate;
    expect(templateParts(t)).toMatchObject({ candleStyle: DEFAULT_CANDLE_STYLE, domVisual: DEFAULT_DOM_VISUAL });
  });
});

describe("picking a theme", () => {
  it("rewrites the volume profile's colours from the theme and keeps its other keys and records", () => {
    const t = tab("a", { indicatorSettings: { volumeProfile: { enabled: true, periodType: "H1", colorScheme: "solid" }, sma: { enabled: true } } });
    const out = themeIndicatorPatch(t, "mod-dark-game-cyberpunk").indicatorSettings!;
    expect(out.sma).toBe(t.indicatorSettings.sma);
    expect(out.volumeProfile).toMatchObject({ enabled: true, periodType: "H1", colorScheme: "heatmap", profileColor: getChartTheme("mod-dark-game-cyberpunk")!.colors.profile });
  });

  it("changes nothing for an unknown theme or a tab without the record", () => {
    expect(themeIndicatorPatch(tab("a", { indicatorSettings: { volumeProfile: { enabled: true } } }), "no-such-theme")).toEqual({});
    expect(themeIndicatorPatch(tab("a", { indicatorSettings: {} }), "dark")).toEqual({});
  });
});

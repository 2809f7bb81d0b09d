import { describe, expect, it } from "vitest";
import { createTab, defaultTicksPerRow, ensureUniqueTabLabels } from "./tabs";
import type { TabTemplate } from "./schema";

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

describe("createTab", () => {
  const templates = [
    { id: "c1", type: "chart", presetId: "heatmap", presetConfig: { a: 1 } },
    { id: "p1", type: "profiles-tab", presetId: "tpo-x", tpoSettings: { t: 1 } },
  ] as unknown as TabTemplate[]; // partial on purpose: missing parts come from the default tab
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

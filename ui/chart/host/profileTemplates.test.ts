import { describe, expect, it } from "vitest";
import type { TabConfig, TabTemplate } from "../../config/schema";
import { profilesTemplateFromTab, profilesTemplatePatch } from "./profileTemplates";
import { profilesRemountKey, profilesThemeId, profilesTickSize } from "./ProfilesTab";

const tab = { id: "t1", type: "profiles-tab", symbol: "BTCUSDT", interval: "30m", presetId: "volume-profile", presetConfig: {}, indicatorSettings: { sma: { enabled: true } }, drawingSettings: { color: "#fff" }, tpoSettings: { general: { ticksPerRow: 3 } }, drawingShapes: [] } as unknown as TabConfig;

describe("profiles templates", () => {
  it("saves a copy of the tab with the theme filled as dark", () => {
    const t = profilesTemplateFromTab(tab, "  mine ", 42);
    expect(t).toMatchObject({ name: "mine", type: "profiles-tab", presetId: "volume-profile", indicatorSettings: { sma: { enabled: true } }, drawingSettings: { color: "#fff" }, tpoSettings: { themeId: "dark", general: { ticksPerRow: 3 } } });
    expect(t.id).toMatch(/^tt-42-[0-9a-z]{6}$/);
    expect((tab.tpoSettings as { themeId?: string }).themeId).toBeUndefined();
  });

  it("applies a template of this kind and ignores others", () => {
    const saved = profilesTemplateFromTab(tab, "x");
    const bare = { ...saved, id: "bare", drawingSettings: undefined, tpoSettings: undefined };
    const chart = { ...saved, id: "c", type: "chart" } as TabTemplate;
    expect(profilesTemplatePatch([saved], saved.id)).toMatchObject({ presetId: "volume-profile", tpoSettings: saved.tpoSettings, drawingSettings: saved.drawingSettings });
    expect(Object.keys(profilesTemplatePatch([bare], "bare")!)).toEqual(["presetId", "presetConfig", "indicatorSettings"]);
    expect(profilesTemplatePatch([chart], "c")).toBeNull();
    expect(profilesTemplatePatch([saved], "gone")).toBeNull();
  });
});

describe("profiles tab chart", () => {
  it.each([[200, 1], [10, 10], [0, 1], [undefined, 1]])("tick multiplier %s gives %s", (m, want) => expect(profilesTickSize(m)).toBe(want));

  it("remounts on symbol, exchange, interval and refresh", () => {
    expect(profilesRemountKey(tab, 0)).toBe("t1--tpo--BTCUSDT--30m-0");
    expect(profilesRemountKey({ ...tab, exchange: "bybit", interval: "1h" }, 2)).toBe("t1--tpo--BTCUSDT-bybit-1h-2");
  });

  it("takes the TPO theme, else the preset's, else the layout's", () => {
    const a = profilesThemeId({ ...tab, tpoSettings: { themeId: "classic-light" }, presetConfig: { themeId: "mono-dark" } }, "classic-dark", "light");
    const b = profilesThemeId({ ...tab, presetConfig: { themeId: "mono-dark" } }, "classic-dark", "dark");
    expect([a, b]).toEqual(["classic-light", "mono-dark"]);
  });
});

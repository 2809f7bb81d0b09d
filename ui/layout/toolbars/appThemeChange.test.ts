import { describe, expect, it } from "vitest";
import type { AppConfig, TabConfig } from "../../config/schema";
import { getChartThemeVisualDefaults } from "../../platform/themes/chartThemes";
import { appThemeChangeConfig } from "./appThemeChange";

const tab = (id: string, type: string, presetConfig?: object): TabConfig => ({ id, type, symbol: "BTCUSDT", interval: "1m", presetConfig }) as unknown as TabConfig;

describe("app theme change", () => {
  it("keeps every tab's theme id and fields but clears overrides and takes the theme's text and crosshair colours", () => {
    const cfg = {
      appTheme: "light",
      themeId: "classic-light",
      tabs: [tab("a", "chart", { themeId: "classic-light", colorOverrides: { background: "#000000" }, keep: 1 }), tab("b", "notifications-tab"), tab("c", "profiles-tab", { clusterValues: { clusterGradientColor2: "#ff0000", showValues: false } })],
    } as unknown as AppConfig;
    const out = appThemeChangeConfig(cfg);
    const d = getChartThemeVisualDefaults("classic-light")!;
    for (const t of out.tabs) {
      const pc = t.presetConfig as Record<string, Record<string, unknown>>;
      expect(pc.colorOverrides).toEqual({});
      expect(pc.clusterValues.clusterGradientColor2).toBe("");
      expect(pc.clusterValues.textStrokeColor).toBe(d.textStrokeColor);
      expect(pc.crosshair.color).toBe(d.crosshairColor);
    }
    const [a, b, c] = out.tabs.map((t) => t.presetConfig as Record<string, unknown>);
    expect(a.themeId).toBe("classic-light");
    expect(a.keep).toBe(1);
    expect(b.themeId).toBeUndefined();
    expect((c.clusterValues as Record<string, unknown>).showValues).toBe(false);
  });
});

import { describe, expect, it, vi } from "vitest";
import { configWith, tabWith } from "../config/fixtures";
import { DEFAULT_FONT_STACK } from "../config/schema";
import { applyThemeAndFont, PricePublisher, withCoherentThemes, withStyleTemplateDeleted, withStyleTemplateSaved } from "./rootModel";
import { APP_THEME_IDS } from "../platform/themes/appThemes";

describe("price publication", () => {
  it("publishes a copy of the latest prices at most once per 2 s, only after a change", () => {
    vi.useFakeTimers();
    try {
      const seen: Record<string, number>[] = [];
      const p = new PricePublisher((m) => seen.push(m));
      p.report("BTCUSDT", 1);
      vi.advanceTimersByTime(1000);
      p.report("BTCUSDT", 2);
      p.report("ETHUSDT", 3);
      vi.advanceTimersByTime(1000);
      expect(seen).toEqual([{ BTCUSDT: 2, ETHUSDT: 3 }]);
      p.report("BTCUSDT", 2); // unchanged: nothing scheduled
      vi.advanceTimersByTime(5000);
      expect(seen).toHaveLength(1);
      p.report("BTCUSDT", 4);
      p.stop();
      vi.advanceTimersByTime(5000);
      expect(seen).toHaveLength(1);
      expect(p.latest).toEqual({ BTCUSDT: 4, ETHUSDT: 3 });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("chart themes kept in tune with the application theme", () => {
  const tab = (id: string, presetConfig: Record<string, unknown>) => tabWith({ id, type: "chart", symbol: "BTCUSDT", interval: "1m", presetId: "candles", presetConfig });
  const cfg = (appTheme: string, themeId: string, tabs: ReturnType<typeof tab>[]) => configWith({ appTheme, themeId, tabs });

  it.each([
    // [app theme, record theme, tab presetConfig, record theme after, tab presetConfig after]
    ["dark", "classic-light", { themeId: "classic-light" }, "classic-dark", { themeId: "classic-dark" }],
    ["light", "", {}, "light", { themeId: "light" }],
    ["dark", "classic-dark", { themeId: "classic-dark", colorOverrides: { background: "#FFFFFF", grid: "#111111" } }, "classic-dark", { themeId: "classic-dark", colorOverrides: { grid: "#111111" } }],
    ["dark", "classic-dark", { themeId: "classic-dark", colorOverrides: { background: "#ffffffcc" } }, "classic-dark", { themeId: "classic-dark", colorOverrides: {} }],
    ["light", "classic-light", { themeId: "classic-light", colorOverrides: { background: "#101010" } }, "classic-light", { themeId: "classic-light", colorOverrides: {} }],
    ["moderate-dark", "mod-dark-game-cyberpunk", { colorOverrides: { background: "white" } }, "mod-dark-game-cyberpunk", { themeId: "mod-dark-game-cyberpunk", colorOverrides: { background: "white" } }],
  ])("%s over %s: %j", (app, own, visual, ownAfter, visualAfter) => {
    const next = withCoherentThemes(cfg(app, own, [tab("t1", visual)]));
    expect(next?.themeId).toBe(ownAfter);
    expect(next?.tabs[0].presetConfig).toEqual(visualAfter);
    // a fitting configuration is left alone, so the check settles after one change
    expect(withCoherentThemes(next!)).toBeNull();
  });

  it("leaves a fitting configuration and its fitting tabs untouched", () => {
    const fitting = tab("ok", { themeId: "classic-dark", colorOverrides: { background: "#000000" } });
    expect(withCoherentThemes(cfg("dark", "classic-dark", [fitting]))).toBeNull();
    const next = withCoherentThemes(cfg("dark", "classic-dark", [fitting, tab("off", { themeId: "classic-light" })]));
    expect(next?.tabs[0]).toBe(fitting);
    expect(next?.tabs[1].presetConfig).toEqual({ themeId: "classic-dark" });
  });

  it("settles for every application theme", () => {
    for (const app of APP_THEME_IDS) {
      const next = withCoherentThemes(cfg(app, "", [tab("t", {})]))!;
      expect(withCoherentThemes(next), app).toBeNull();
    }
  });
});

describe("drawing style template events", () => {
  const base = configWith({ drawingStyleTemplates: [{ id: "a" }] });
  it.each([
    ["save without detail", withStyleTemplateSaved(base, undefined), null],
    ["save without id", withStyleTemplateSaved(base, { name: "x" }), null],
    ["save", withStyleTemplateSaved(base, { id: "b" })?.drawingStyleTemplates, [{ id: "a" }, { id: "b" }]],
    ["save into an absent list", withStyleTemplateSaved(configWith(), { id: "b" })?.drawingStyleTemplates, [{ id: "b" }]],
    ["delete without detail", withStyleTemplateDeleted(base, undefined), null],
    ["delete an unknown id (still saved)", withStyleTemplateDeleted(base, "zz")?.drawingStyleTemplates, [{ id: "a" }]],
    ["delete", withStyleTemplateDeleted(base, "a")?.drawingStyleTemplates, []],
  ])("%s", (_name, got, want) => expect(got).toEqual(want));
});

describe("theme attribute and font variable", () => {
  it.each([
    [{ appTheme: "nord", appFontFamily: "Inter" }, "nord", "Inter"],
    [{ appTheme: "no-such-theme", appFontFamily: "   " }, "dark", DEFAULT_FONT_STACK],
    [{}, "dark", DEFAULT_FONT_STACK],
  ])("%j", (fields, theme, font) => {
    const attrs: Record<string, string> = {};
    const vars: Record<string, string> = {};
    const root = { setAttribute: (k: string, v: string) => (attrs[k] = v), style: { setProperty: (k: string, v: string) => (vars[k] = v) } };
    applyThemeAndFont(root as unknown as HTMLElement, configWith(fields));
    expect([attrs["data-theme"], vars["--app-font-family"]]).toEqual([theme, font]);
  });
});

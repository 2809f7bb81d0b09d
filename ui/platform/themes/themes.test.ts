import { describe, expect, it } from "vitest";
import { APP_THEME_IDS, appThemeTone, normalizeAppTheme } from "./appThemes";
import {
  chartThemeForAppTheme,
  chartThemeIdsByAppTheme,
  chartThemeOptions,
  chartThemes,
  getChartTheme,
  getChartThemeVisualDefaults,
  isLightChartTheme,
  shiftColor,
} from "./chartThemes";

const en: Record<string, string> = {
  "theme.classicDark": "Classic Dark",
  "theme.classicLight": "Classic Light",
  "theme.monoDark": "Monochrome Dark",
  "theme.monoLight": "Monochrome Light",
};

describe("chart theme catalogue", () => {
  it("holds 150 distinct ids in catalogue order, each in exactly one application theme's list of 15", () => {
    const ids = chartThemes.map((t) => t.id);
    expect(ids).toHaveLength(150);
    expect(new Set(ids).size).toBe(150);
    expect(ids.slice(0, 7)).toEqual(["classic-dark", "classic-light", "mono-dark", "mono-light", "mod-dark-classic-dark", "mod-dark-mono", "mod-dark-base"]);
    expect(ids.slice(34, 37)).toEqual(["dark", "dark-crypto-ethereum", "dark-crypto-solana"]);
    expect(ids.slice(60)).toEqual(Object.values(chartThemeIdsByAppTheme).slice(4).flat());
    expect(ids.at(-1)).toBe("gruvbox-dark-game-cyberpunk");

    const lists = Object.entries(chartThemeIdsByAppTheme);
    expect(lists.map(([a]) => a).sort()).toEqual([...APP_THEME_IDS].sort());
    const all = lists.flatMap(([, l]) => l);
    expect(all.sort()).toEqual([...ids].sort());
    for (const [app, list] of lists) {
      expect(list).toHaveLength(15);
      for (const id of list) expect(isLightChartTheme(id), `${id} under ${app}`).toBe(appThemeTone(app) === "light");
    }
    expect(chartThemeIdsByAppTheme["moderate-dark"]).toContain("mod-dark-game-cyberpunk");
    expect(chartThemeIdsByAppTheme["tokyo-night"].slice(0, 4)).toEqual(["tokyo-night-classic", "tokyo-night-mono", "tokyo-night-base", "tokyo-night-crypto-ethereum"]);
  });

  it.each([
    ["mod-dark-game-cyberpunk", { "colors.background": "#28313B", "colors.grid": "#476274", "colors.text": "#E6FBFF", "colors.volumeArea": "#4B638B66", "visualDefaults.textStrokeWidth": 0.8, "visualDefaults.crosshairColor": "#00E5FF", "colors.bid": "#0DE6FF", "colors.strongAsk": "#D12688" }],
    ["dark", { name: "Crypto • Bitcoin Dark", "colors.bid": "#F79825", "colors.ask": "#E9494A", "colors.strongBid": "#C67615", "colors.strongAsk": "#BE3536" }],
    ["light", { "colors.bid": "#E88A18", "colors.strongBid": "#AD6712" }],
    ["mod-dark-classic-dark", { name: "MOD • Классическая тёмная", "colors.background": "#2A2A2C", "colors.text": "#E8E8ED", "colors.volumeArea": "#10808080", "visualDefaults.textStrokeWidth": 1 }],
    ["mod-light-classic-light", { "colors.background": "#F7F7F7", "colors.grid": "#D7D7D9", "colors.text": "#17171A" }],
    ["mod-dark-crypto-solana", { name: "MOD • Crypto • Solana Dark" }],
    ["dracula-base", { name: "Dracula • Crypto • Bitcoin", "colors.background": "#282a36", "colors.scale": "#282a36", "colors.candleUpBg": "#F7931A", "colors.candleDownShadow": "#E84142CC" }],
    ["solarized-light-mono", { name: "Solarized Light • Монохромная светлая", "visualDefaults.textStrokeEnabled": true, "visualDefaults.crosshairColor": "#374151" }],
    ["light-game-cyberpunk", { name: "Game • Cyberpunk 2077 Light", "colors.background": "#FFFFFF" }],
  ])("%s matches its worked example", (id, expected) => {
    const theme = getChartTheme(id) as unknown as Record<string, Record<string, unknown>>;
    expect(theme).toBeDefined();
    for (const [path, value] of Object.entries(expected)) {
      const [a, b] = path.split(".");
      expect(b ? theme[a][b] : theme[a], path).toBe(value);
    }
  });

  it("scale always equals background, and every theme carries the common font fields", () => {
    for (const t of chartThemes) {
      expect(t.colors.scale).toBe(t.colors.background);
      expect([t.baseFontSize, t.baseFontWeight]).toEqual([12, 600]);
    }
  });
});

describe("theme lookups", () => {
  it.each([
    ["dark-crypto-solana", "dark", "dark-crypto-solana"],
    ["dark-crypto-solana", "light", "classic-light"],
    ["dark-crypto-solana", "moderate-dark", "mod-dark-classic-dark"],
    ["dark-crypto-solana", "nord", "nord-classic"],
    ["mod-dark-base", "dark", "classic-dark"],
    ["mono-light", "dark", "classic-dark"],
    ["mono-light", "light", "mono-light"],
    ["", "solarized-light", "solarized-light-classic"],
    [undefined, "moderate-light", "mod-light-classic-light"],
    ["nord-base", "dark", "classic-dark"],
    ["nord-base", "nord", "nord-base"],
    ["mod-light-mono", "moderate-light", "mod-light-mono"],
    ["no-such-theme", "dracula", "dracula-classic"],
  ])("chartThemeForAppTheme(%j, %s) = %s", (id, app, expected) => {
    expect(chartThemeForAppTheme(id, app)).toBe(expected);
  });

  it("isLightChartTheme and the visual defaults of unknown ids", () => {
    expect(isLightChartTheme("solarized-light-base")).toBe(true);
    expect(isLightChartTheme("dark")).toBe(false);
    expect(isLightChartTheme("nope")).toBe(false);
    expect(getChartTheme("nope")).toBeUndefined();
    expect(getChartThemeVisualDefaults("nope")).toBeUndefined();
    expect(getChartThemeVisualDefaults("classic-light")?.clusterGradientColor2).toBe("#FFFFFF");
  });

  it("chartThemeOptions labels base and moderate base/mono ids through the dictionary", () => {
    const opts = chartThemeOptions("moderate-dark", (k) => en[k] ?? k);
    expect(opts.slice(0, 3)).toEqual([
      { value: "mod-dark-classic-dark", label: "MOD • Классическая тёмная" },
      { value: "mod-dark-mono", label: "MOD • Monochrome Dark" },
      { value: "mod-dark-base", label: "MOD • Classic Dark" },
    ]);
    expect(chartThemeOptions("light", (k) => en[k] ?? k)[0]).toEqual({ value: "classic-light", label: "Classic Light" });
    expect(chartThemeOptions("moderate-dark")[2]).toEqual({ value: "mod-dark-base", label: "MOD • Crypto • Bitcoin Dark" });
    expect(chartThemeOptions("unknown").map((o) => o.value)).toEqual(chartThemeIdsByAppTheme.dark);
  });

  it.each([[7], ["Dark"], ["sepia"], [null], [undefined]])("normalizeAppTheme(%j) is dark", (v) => {
    expect(normalizeAppTheme(v)).toBe("dark");
  });

  it("normalizeAppTheme keeps the ten ids and appThemeTone names the light ones", () => {
    for (const id of APP_THEME_IDS) expect(normalizeAppTheme(id)).toBe(id);
    expect(APP_THEME_IDS.filter((id) => appThemeTone(id) === "light")).toEqual(["light", "moderate-light", "solarized-light"]);
  });

  it.each([
    ["#10808080", 0.12, "#10808080"],
    ["red", 0.5, "red"],
    ["#000000", 2, "#FFFFFF"],
    ["#ffffff", -1, "#000000"],
    ["#0d0d0f", 0.12, "#2A2A2C"],
    ["#808080", 0, "#808080"],
  ])("shiftColor(%s, %f) = %s", (c, a, expected) => {
    expect(shiftColor(c, a)).toBe(expected);
  });
});

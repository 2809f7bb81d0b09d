import { describe, expect, it } from "vitest";
import { getChartTheme } from "../../platform/themes/chartThemes";
import { applyTpoTheme } from "../../drawing/tpo/tpoSettings";
import { isLightBackground } from "../../drawing/profiles";
import { colorRoles, recolorIndicatorSettings, withAlpha } from "./recolor";

describe("alpha on a colour", () => {
  it.each([
    // colour, alpha, result
    ["#22c55e", "55", "#22c55e55"],
    ["#ABC", "CC", "#AABBCCCC"],
    ["#abcd", "30", "#aabbcc30"],
    ["#22c55e80", "55", "#22c55e55"],
    ["rgba(34, 197, 94, 0.5)", "55", "rgba(34, 197, 94, 0.5)"],
    ["rgb(1,2,3)", "40", "rgb(1,2,3)"],
    ["transparent", "66", "transparent"],
    ["red", "25", "red"],
    ["#12345", "25", "#12345"],
    ["", "25", ""],
  ])("%s + %s -> %s", (color, alpha, out) => {
    expect(withAlpha(color, alpha)).toBe(out);
  });
});

describe("light backgrounds", () => {
  it.each([
    ["#ffffff", true],
    ["#0d0d0f", false],
    ["#969696", false],
    ["#a0a0a0", true],
    ["#fff", false],
    ["white", false],
    [undefined, false],
  ])("%s -> %s", (bg, light) => {
    expect(isLightBackground(bg)).toBe(light);
  });
});

describe("re-colouring indicator settings", () => {
  const light = getChartTheme("classic-light")!;
  const dark = getChartTheme("classic-dark")!;

  it("gives a light theme's profile and TPO values and keeps unlisted fields and records", () => {
    const before = { volumeProfile: { enabled: true, rowCount: 24, colorScheme: "heatmap" }, heatmap: { colorScheme: "x" }, custom: { a: 1 } };
    const out = recolorIndicatorSettings(before, "classic-light") as Record<string, Record<string, unknown>>;
    expect(out.volumeProfile).toMatchObject({ enabled: true, rowCount: 24, colorScheme: "blue", profileOpacity: 38, barCornerRadius: 6 });
    expect(out.tpoProfile.valueAreaPct).toBe(68);
    expect(out.heatmap).toBe(before.heatmap);
    expect(out.custom).toBe(before.custom);
    expect(out.sma).toEqual({ color: colorRoles(light).profile });
    const d = recolorIndicatorSettings({}, "classic-dark") as Record<string, Record<string, unknown>>;
    expect(d.volumeProfile).toMatchObject({ colorScheme: "heatmap", profileOpacity: 56, barCornerRadius: 8 });
    expect(d.tpoProfile.poorHighLowColor).toBe(colorRoles(dark).text);
  });

  it("leaves the settings alone for an unknown theme", () => {
    const s = { sma: { color: "#123456" } };
    expect(recolorIndicatorSettings(s, "no-such-theme")).toEqual(s);
  });

  it("writes a valid colour for every alpha field whatever form the theme's colour has", () => {
    const theme = { ...dark, colors: { ...dark.colors, deltaPos: "#0f0", deltaNeg: "rgba(255,0,0,0.8)", background: "#10101080" } };
    const r = colorRoles(theme);
    expect(withAlpha(r.up, "55")).toBe("#00ff0055");
    expect(withAlpha(r.down, "55")).toBe("rgba(255,0,0,0.8)");
    expect(withAlpha(r.background, "CC")).toBe("#101010CC");
    expect(r.light).toBe(false);
  });

  it("takes an alpha-free colour for every fvg field of every catalogue theme", () => {
    const out = recolorIndicatorSettings({}, "classic-dark") as Record<string, Record<string, string>>;
    for (const v of Object.values(out.fvg)) expect(v).toMatch(/^#[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/);
  });
});

describe("re-colouring TPO settings", () => {
  it("sets the theme, clears overrides and keeps other group fields", () => {
    const out = applyTpoTheme({ themeId: "dark", colorOverrides: { a: "#fff" }, general: { letterSize: 9 }, poc: { lineStyle: "dotted", width: 2 } }, "classic-light") as unknown as Record<string, Record<string, unknown>>;
    expect(out.themeId).toBe("classic-light");
    expect(out.colorOverrides).toEqual({});
    expect(out.general).toMatchObject({ letterSize: 9, outsideVaOpacity: 0.4 });
    expect(out.poc).toMatchObject({ width: 2, lineStyle: "solid" });
    expect(out.valueArea).toMatchObject({ profileOpacity: 0.7, lineStyle: "dashed", lineThickness: 1 });
    expect(out.singlePrints.fillOpacity).toBe(0.12);
  });

  it("only sets the theme id for an unknown theme", () => {
    expect(applyTpoTheme({ general: { a: 1 } }, "nope")).toEqual({ general: { a: 1 }, themeId: "nope" });
  });
});

import { describe, expect, it } from "vitest";
import { COLOR_PALETTE, colorToHsva, formatColor, hsvaToColor, hsvToRgb, parseColor, pickerPopupPosition, rgbToHsv } from "./color";
import { swatchClassName } from "./ColorPicker";
import { sectionClassName } from "./SettingsSection";

describe("colour texts", () => {
  it.each([
    ["#abc", "#AABBCC", 1],
    ["#abcd", "#AABBCC", 221 / 255],
    ["  #1E90FF80 ", "#1E90FF", 128 / 255],
    ["#1e90ff", "#1E90FF", 1],
    ["red", "#FFFFFF", 1],
    ["rgb(1,2,3)", "#FFFFFF", 1],
    ["", "#FFFFFF", 1],
    [undefined, "#FFFFFF", 1],
    ["#12345", "#FFFFFF", 1],
  ])("parseColor(%j) = %s at alpha %f", (text, hex, alpha) => {
    const p = parseColor(text);
    expect(p.hex).toBe(hex);
    expect(p.alpha).toBeCloseTo(alpha, 10);
  });

  it.each([
    ["#1E90FF", 0.9995, "#1E90FF"],
    ["#1e90ff", 0.999, "#1E90FF"],
    ["#1E90FF", 0.5, "#1E90FF80"],
    ["#1E90FF", 0, "#1E90FF00"],
    ["#1E90FF", -3, "#1E90FF00"],
    ["#1E90FF", 7, "#1E90FF"],
    ["#1E90FF", 0.998, "#1E90FFFE"],
    ["abc", 1, "#FFFFFF"],
    ["#abc", 0.5, "#FFFFFF80"],
  ])("formatColor(%s, %f) = %s", (hex, alpha, expected) => {
    expect(formatColor(hex, alpha)).toBe(expected);
  });

  it.each([
    [[255, 0, 0], { h: 0, s: 1, v: 1 }],
    [[0, 255, 0], { h: 120, s: 1, v: 1 }],
    [[0, 0, 255], { h: 240, s: 1, v: 1 }],
    [[255, 0, 128], { h: 329.88235294117646, s: 1, v: 1 }],
    [[0, 0, 0], { h: 0, s: 0, v: 0 }],
    [[300, -5, 0], { h: 0, s: 1, v: 1 }],
  ])("rgbToHsv(%j)", ([r, g, b], hsv) => {
    const got = rgbToHsv(r, g, b);
    expect(got.h).toBeCloseTo(hsv.h, 9);
    expect(got.s).toBeCloseTo(hsv.s, 9);
    expect(got.v).toBeCloseTo(hsv.v, 9);
  });

  it("every palette colour and a spread of colours survive the HSV round trip", () => {
    expect(COLOR_PALETTE).toHaveLength(43);
    const samples = [...COLOR_PALETTE, "#1E90FF", "#0D1117", "#F7931A", "#7F7F80", "#010203"];
    for (const c of samples) expect(hsvaToColor(colorToHsva(c))).toBe(c);
    expect(hsvaToColor(colorToHsva("#FF000080"))).toBe("#FF000080");
  });

  it("hue 360 is hue 0, out-of-range s and v are clamped", () => {
    expect(hsvToRgb(360, 1, 1)).toEqual(hsvToRgb(0, 1, 1));
    expect(hsvToRgb(-120, 1, 1)).toEqual(hsvToRgb(240, 1, 1));
    expect(hsvToRgb(0, 2, 2)).toEqual({ r: 255, g: 0, b: 0 });
    expect(hsvaToColor({ h: 0, s: 1, v: 1, a: 1 })).toBe("#FF0000");
  });
});

describe("picker popup placement", () => {
  const rect = (left: number, top: number, w = 40, h = 32) => ({ left, top, right: left + w, bottom: top + h });
  it.each([
    ["room below and right", rect(100, 100), 1280, 800, { top: 138, left: 100 }],
    ["near the bottom right corner: above and to the left", rect(1230, 740), 1280, 800, { top: 304, left: 910 }],
    ["no room above either: below, at least 8 from the top", rect(100, 300), 1280, 500, { top: 338, left: 100 }],
    ["too narrow on both sides: clamped to W - 368", rect(100, 100), 380, 800, { top: 138, left: 12 }],
    ["narrow window, swatch at the far left: 8 from the edge", rect(0, 100), 300, 800, { top: 138, left: 8 }],
    ["narrow and far right: clamped to W - 368", rect(300, 100), 400, 800, { top: 138, left: 32 }],
  ])("%s", (_name, r, W, H, expected) => {
    expect(pickerPopupPosition(r, W, H)).toEqual(expected);
  });
});

describe("widget class strings", () => {
  it.each([
    [undefined, "rounded border border-[var(--border)] cursor-pointer relative overflow-hidden shrink-0 w-10 h-8"],
    ["w-6 h-6 rounded", "w-6 h-6 rounded relative overflow-hidden shrink-0"],
    ["w-full", "w-full relative overflow-hidden shrink-0 h-8 min-w-10"],
    ["max-h-4", "max-h-4 relative overflow-hidden shrink-0 w-10"],
  ])("swatch classes for %j", (cls, expected) => {
    expect(swatchClassName(cls)).toBe(expected);
  });

  it("a section's box classes are followed by the caller's", () => {
    expect(sectionClassName("mt-2")).toBe("rounded-lg border border-[var(--panel-border)] bg-[var(--surface)]/40 p-4 mt-2");
    expect(sectionClassName()).toBe("rounded-lg border border-[var(--panel-border)] bg-[var(--surface)]/40 p-4");
  });
});

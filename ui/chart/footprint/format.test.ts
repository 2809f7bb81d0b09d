import { describe, expect, it } from "vitest";
import { formatCellValue, formatExactValue, formatFractionalValue } from "./format";
import { deltaProfileColor, firstValidColor, intensityColor, mixHex, parseRgb } from "./colors";

describe("number texts", () => {
  it.each([
    [1234.5, true, 0, "1.2K"], [-1234.5, true, 0, "-1.2K"], [1234.5, false, -2, "1200"], [2.5, false, 0, "3"],
    [0.125, false, 2, "0.13"], [1_250_000, true, 0, "1.3M"], [1000, true, 0, "1K"], [999.4, true, 0, "999"],
  ])("formatCellValue(%d, %s, %d) = %s", (v, m, d, out) => expect(formatCellValue(v, m, d)).toBe(out));

  it.each([[0.5, "0.5"], [1234.6, "1235"], [0, "0"], [0.1234567, "0.123457"], [-3.4, "-3"]])("formatExactValue(%d)", (v, out) =>
    expect(formatExactValue(v)).toBe(out));

  it.each([
    [1500, true, "1.5K"], [1234567, true, "1.23M"], [1500, false, "1500"], [123.45, false, "123.5"], [2.5, false, "2.5"], [0.00012, false, "0.00012"],
  ])("formatFractionalValue(%d, %s)", (v, m, out) => expect(formatFractionalValue(v, m)).toBe(out));
});

describe("colours", () => {
  const alpha = (c: string) => Number(/,([0-9.]+)\)$/.exec(c)![1]);
  it("shades by intensity and saturates at 0.78", () => {
    expect(alpha(intensityColor("#3b82f6", 0, false))).toBeCloseTo(0.08);
    expect(intensityColor("#3b82f6", 0.78, false)).toBe(intensityColor("#3b82f6", 1, false));
    expect(alpha(intensityColor("#3b82f6", 1, false))).toBeCloseTo(0.76);
    expect(intensityColor("#3b82f6", 1, true)).toBe("rgba(59,130,246,1)");
    expect(intensityColor("#3b82f6aa", 0.5, false)).toBe("#3b82f6aa");
    expect(alpha(intensityColor("rgba(10,20,30,0.3)", 1, false))).toBeCloseTo(0.3);
  });
  it("parses, picks and mixes", () => {
    expect(parseRgb("#ff000080")).toEqual([255, 0, 0]);
    expect(parseRgb("rgb(1, 2, 3)")).toEqual([1, 2, 3]);
    expect(parseRgb("red")).toBeNull();
    expect(firstValidColor("", " red ", " #abcdef ")).toBe("#abcdef");
    expect(firstValidColor(undefined, "")).toBeUndefined();
    expect(mixHex("#000000", "#FFFFFF", 0.5)).toBe("#808080");
    expect(mixHex("bad", "#123456", 0.5)).toBe("#123456");
    expect(deltaProfileColor(1, 1, "#1E90FF", "#DE35B6", true)).toBe("#1e90ff");
    expect(deltaProfileColor(-1, 0, "#1E90FF", "#DE35B6", false)).toBe("rgba(253,239,252,0.1)");
  });
});

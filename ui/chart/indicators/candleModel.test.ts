import { describe, expect, it } from "vitest";
import { bodyRadius, candleGeometry, candleLook, diagnosticLine, logsPaint } from "./candleModel";

describe("candle geometry", () => {
  // plot width, bars in view (span / interval), then slot, share, candle and wick widths
  it.each([
    [800, 40, 20, 0.72, 14.4, 2],
    [1000, 20, 50, 0.84, 42, 2],
    [1000, 5, 200, 0.9, 180, 2],
    [1000, 25, 40, 0.72, 28.8, 2],
    [1000, 1, 1000, 0.916, 916, 2],
    [1000, 200, 5, 0.72, 3.6, 1],
    [1000, 500, 2, 0.72, 2, 1],
    [1000, 2000, 0.5, 0.72, 2, 1],
    [600, 100, 6, 0.72, 4.32, 1],
  ])("%d px with %d bars: slot %d, share %d, candle %d, wick %d", (plot, bars, slot, share, width, wick) => {
    const g = candleGeometry(plot, bars * 60, 60);
    expect(g.bars).toBeCloseTo(bars, 9);
    expect(g.slot).toBeCloseTo(slot, 9);
    expect(g.share).toBeCloseTo(share, 9);
    expect(g.width).toBeCloseTo(width, 9);
    expect(g.half).toBeCloseTo(width / 2, 9);
    expect(g.wick).toBe(wick);
  });

  it("the wider share needs a slot over 40 px and fewer than 50 bars in view", () => {
    expect(candleGeometry(41, 60, 60).share).toBeCloseTo(0.916, 9);
    const many = candleGeometry(4100, 100 * 60, 60);
    expect([many.slot, many.share]).toEqual([41, 0.72]);
  });

  it("a span shorter than one interval counts as one bar; the candle stays a pixel under its slot and at least 2 px wide", () => {
    const g = candleGeometry(30, 10, 60);
    expect(g.bars).toBe(1);
    expect(g.width).toBeCloseTo(30 * 0.72, 9);
    expect(candleGeometry(3.5, 60, 60).width).toBeCloseTo(2.5, 9);
    expect(candleGeometry(3, 60, 60).width).toBe(2);
  });
});

describe("candle look", () => {
  it("defaults for an absent style and absent colours", () => {
    const l = candleLook(undefined, {});
    expect([l.radius, l.bodyOpacity, l.borderWidth, l.glow]).toEqual([1, 0.88, 1, 0.28]);
    expect(l.blur).toBeCloseTo(3 + 12 * 0.28, 9);
    expect(l.up).toEqual({ fill: "rgba(34, 197, 94, 0.88)", border: "#22c55e", wick: "rgba(34, 197, 94, 0.92)", glow: `rgba(34, 197, 94, ${0.28 * 0.8})` });
    expect(l.down).toEqual({ fill: "rgba(239, 68, 68, 0.88)", border: "#ef4444", wick: "rgba(239, 68, 68, 0.92)", glow: `rgba(239, 68, 68, ${0.28 * 0.8})` });
  });

  it.each([
    [{ cornerRadius: 0 }, "radius", 1],
    [{ cornerRadius: 25 }, "radius", 10],
    [{ cornerRadius: 4 }, "radius", 4],
    [{ cornerRadius: Number.NaN }, "radius", 1],
    [{ bodyOpacity: 1.5 }, "bodyOpacity", 1],
    [{ bodyOpacity: -1 }, "bodyOpacity", 0],
    [{ borderWidth: 0 }, "borderWidth", 0],
    [{ borderWidth: 9 }, "borderWidth", 4],
    [{ glowIntensity: 3 }, "glow", 1],
    [{ glowIntensity: -0.5 }, "glow", 0],
  ] as const)("style %j gives %s %d", (style, key, want) => {
    expect(candleLook(style, {})[key]).toBe(want);
  });

  it("the glow is off at intensity 0.01 and below, full at 1", () => {
    expect(candleLook({ glowIntensity: 0 }, {}).blur).toBe(0);
    expect(candleLook({ glowIntensity: 0.01 }, {}).blur).toBe(0);
    expect(candleLook({ glowIntensity: 1 }, {}).blur).toBe(15);
    expect(candleLook({ glowIntensity: 1 }, {}).up.glow).toBe("rgba(34, 197, 94, 0.8)");
  });

  it.each([
    // theme colours, then up and down: fill, border, wick
    [{ candleUpBg: "#0000ff", candleDownBg: "#ff0000" }, ["rgba(0, 0, 255, 0.5)", "#0000ff", "rgba(0, 0, 255, 0.92)"], ["rgba(255, 0, 0, 0.5)", "#ff0000", "rgba(255, 0, 0, 0.92)"]],
    [{ candleUpBg: "#0000ff", candleUpBorder: "#00ff00" }, ["rgba(0, 0, 255, 0.5)", "#00ff00", "rgba(0, 255, 0, 0.92)"], ["rgba(239, 68, 68, 0.5)", "#ef4444", "rgba(239, 68, 68, 0.92)"]],
    [{ candleUpBorder: "#00ff00", candleUpShadow: "#ffffff", candleDownShadow: "rgb(1,2,3)" }, ["rgba(34, 197, 94, 0.5)", "#00ff00", "rgba(255, 255, 255, 0.92)"], ["rgba(239, 68, 68, 0.5)", "#ef4444", "rgba(1, 2, 3, 0.92)"]],
    [{ candleUpBg: "", candleDownBorder: "" }, ["rgba(34, 197, 94, 0.5)", "#22c55e", "rgba(34, 197, 94, 0.92)"], ["rgba(239, 68, 68, 0.5)", "#ef4444", "rgba(239, 68, 68, 0.92)"]],
    [{ candleUpBg: "teal", candleDownBg: "#ff000080" }, ["teal", "teal", "teal"], ["#ff000080", "#ff000080", "#ff000080"]],
  ])("colours %j", (colors, up, down) => {
    const l = candleLook({ bodyOpacity: 0.5 }, colors);
    expect([l.up.fill, l.up.border, l.up.wick]).toEqual(up);
    expect([l.down.fill, l.down.border, l.down.wick]).toEqual(down);
  });

  it("the glow takes the border colour", () => {
    expect(candleLook({ glowIntensity: 0.5 }, { candleDownBg: "#ff0000", candleDownBorder: "#0000ff" }).down.glow).toBe("rgba(0, 0, 255, 0.4)");
  });

  it.each([
    [4, 14.4, 30, 4],
    [10, 6, 30, 3],
    [10, 20, 1, 0.5],
    [1, 20, 20, 1],
  ])("radius %d on a %d by %d body is %d", (r, w, h, want) => expect(bodyRadius(r, w, h)).toBe(want));
});

describe("diagnostic line", () => {
  it.each([
    [1, true], [2, true], [3, true], [4, false], [299, false], [300, true], [301, false], [600, true],
  ])("paint %d logs: %s", (n, want) => expect(logsPaint(n)).toBe(want));

  it("names the interval, count, canvas, range, span and widths", () => {
    const line = diagnosticLine({ interval: "1m", count: 3, width: 800, height: 400, min: 1000.4, max: 3399.6, geometry: candleGeometry(800, 2400, 60), candles: 120 });
    expect(line).toBe("[overlay] tf=1m draw#3 | canvas=800x400 | range=[1000..3400] span=40.0bars | 120candles | slotW=20.0 candleW=14.4px");
  });
});

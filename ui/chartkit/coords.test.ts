import { describe, expect, it } from "vitest";
import { NumberRange, Point, Rect } from "./core";
import { CoordinateCalculator, clampVisibleRange, panRange, translateFromCanvasToSeriesViewRect, zoomRange } from "./coords";

describe("CoordinateCalculator", () => {
  it("maps horizontal values left to right and back", () => {
    const c = new CoordinateCalculator(100, 200, 500, false);
    expect(c.getCoordinate(100)).toBe(0);
    expect(c.getCoordinate(150)).toBe(250);
    expect(c.getCoordinate(200)).toBe(500);
    expect(c.getDataValue(125)).toBeCloseTo(125);
    expect(c.getDataValue(c.getCoordinate(173.25))).toBeCloseTo(173.25, 9);
  });
  it("maps vertical values upwards: the minimum sits at the bottom edge", () => {
    const c = new CoordinateCalculator(-1, 1, 200, true);
    expect(c.getCoordinate(-1)).toBe(200);
    expect(c.getCoordinate(1)).toBe(0);
    expect(c.getCoordinate(0)).toBe(100);
    expect(c.getDataValue(50)).toBeCloseTo(0.5);
  });
  it("survives an empty range without producing NaN", () => {
    const c = new CoordinateCalculator(5, 5, 100, false);
    expect(Number.isFinite(c.getCoordinate(5))).toBe(true);
    expect(c.getDataValue(40)).toBe(5);
  });
});

describe("clampVisibleRange", () => {
  const cases: [string, NumberRange, NumberRange | undefined, [number, number] | undefined][] = [
    ["keeps a valid range", new NumberRange(1, 2), undefined, [1, 2]],
    ["swaps reversed ends", new NumberRange(9, 3), undefined, [3, 9]],
    ["refuses NaN", new NumberRange(NaN, 3), undefined, undefined],
    ["refuses infinity", new NumberRange(0, Infinity), undefined, undefined],
    ["moves a range back inside the limit, keeping its span", new NumberRange(-5, 5), new NumberRange(0, 100), [0, 10]],
    ["moves from the top edge", new NumberRange(95, 110), new NumberRange(0, 100), [85, 100]],
    ["cuts a range wider than the limit", new NumberRange(-50, 150), new NumberRange(0, 100), [0, 100]],
  ];
  it.each(cases)("%s", (_name, proposed, limit, expected) => {
    const r = clampVisibleRange(proposed, limit);
    if (expected === undefined) expect(r).toBeUndefined();
    else expect([r!.min, r!.max]).toEqual(expected);
  });
  it("widens a zero span around its centre", () => {
    const r = clampVisibleRange(new NumberRange(1000, 1000))!;
    expect(r.max).toBeGreaterThan(r.min);
    expect((r.min + r.max) / 2).toBeCloseTo(1000);
  });
});

describe("zoom and pan arithmetic", () => {
  it("zooms around the anchor, keeping the anchor's place", () => {
    const r = zoomRange(new NumberRange(0, 100), 0.5, 80);
    expect([r.min, r.max]).toEqual([40, 90]);
  });
  it("pans by pixels: dragging right shows earlier values", () => {
    const calc = new CoordinateCalculator(0, 100, 1000, false);
    const r = panRange(new NumberRange(0, 100), 100, calc);
    expect(r.min).toBeCloseTo(-10);
    expect(r.max).toBeCloseTo(90);
    const vcalc = new CoordinateCalculator(0, 100, 1000, true);
    const v = panRange(new NumberRange(0, 100), 100, vcalc);
    expect(v.min).toBeCloseTo(10); // dragging down shows higher values
  });
  it("translates canvas points into the series view and rejects outside points", () => {
    const rect = new Rect(10, 20, 100, 50);
    expect(translateFromCanvasToSeriesViewRect(new Point(60, 45), rect)).toEqual(new Point(50, 25));
    expect(translateFromCanvasToSeriesViewRect(new Point(5, 45), rect)).toBeUndefined();
    expect(translateFromCanvasToSeriesViewRect(new Point(5, 45), rect, true)).toEqual(new Point(-5, 25));
  });
});

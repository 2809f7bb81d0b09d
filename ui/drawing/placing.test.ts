import { describe, expect, it } from "vitest";
import { ALL_TOOLS, TOOL_GROUPS, placingClass } from "./catalogue";
import { mergePoints, shiftConstrain, wyckoffPoints } from "./placing";

describe("shiftConstrain", () => {
  const start = { x: 100, y: 10 };
  it.each([
    ["a rectangle gets equal sides", "rectangle", { x: 130, y: 5 }, { x: 130, y: -20 }],
    ["an ellipse keeps the signs", "ellipse", { x: 90, y: 12 }, { x: 90, y: 20 }],
    ["a price range squares too", "priceRange", { x: 103, y: 50 }, { x: 140, y: 50 }],
  ])("%s", (_w, tool, end, want) => {
    expect(shiftConstrain(start, end, tool)).toEqual(want);
  });

  it.each([
    ["30 degrees goes to 45", { x: 100 + Math.cos(Math.PI / 6) * 10, y: 10 + Math.sin(Math.PI / 6) * 10 }, Math.PI / 4],
    ["10 degrees goes to 0", { x: 100 + Math.cos(0.17) * 10, y: 10 + Math.sin(0.17) * 10 }, 0],
    ["100 degrees goes to 90", { x: 100 + Math.cos(1.75) * 10, y: 10 + Math.sin(1.75) * 10 }, Math.PI / 2],
  ])("a trend line at %s, same distance", (_w, end, angle) => {
    const out = shiftConstrain(start, end, "trendline");
    expect(Math.hypot(out.x - 100, out.y - 10)).toBeCloseTo(10);
    expect(Math.atan2(out.y - 10, out.x - 100)).toBeCloseTo(angle);
  });

  it("leaves other tools alone", () => {
    expect(shiftConstrain(start, { x: 7, y: 8 }, "callout")).toEqual({ x: 7, y: 8 });
  });
});

describe("mergePoints", () => {
  it("merges consecutive equal points only", () => {
    const a = { x: 1, y: 1 };
    expect(mergePoints([a, { x: 1 + 1e-9, y: 1 }, { x: 2, y: 2 }, a])).toEqual([a, { x: 2, y: 2 }, a]);
  });
});

describe("wyckoffPoints", () => {
  it("builds the box corners and the events, with the first two events on the clicks", () => {
    const pts = wyckoffPoints("wyckoffAccum1", { x: 0, y: 100 }, { x: 10, y: 50 }, { x: 1000, y: 70 });
    expect(pts.length).toBe(2 + 13);
    expect(pts.slice(0, 2)).toEqual([{ x: 0, y: 100 }, { x: 1000, y: 50 }]);
    expect(pts[2]).toEqual({ x: 0, y: 100 });
    expect(pts[3]).toEqual({ x: 10, y: 50 });
    // "SPRING" at rx 0.55, ry 1.2
    expect(pts[9].x).toBeCloseTo(550);
    expect(pts[9].y).toBeCloseTo(100 - 1.2 * 50);
  });

  it("takes the high from either click", () => {
    const pts = wyckoffPoints("wyckoffReaccum", { x: 0, y: 20 }, { x: 5, y: 80 }, { x: 100, y: 0 });
    expect(pts.slice(0, 2)).toEqual([{ x: 0, y: 80 }, { x: 100, y: 20 }]);
    expect(pts.length).toBe(2 + 11);
  });
});

describe("catalogue", () => {
  it("has 56 palette tools in 9 groups and 58 named tools", () => {
    expect(TOOL_GROUPS.length).toBe(9);
    expect(TOOL_GROUPS.flatMap((g) => g.tools).length).toBe(56);
    expect(new Set(ALL_TOOLS).size).toBe(58);
  });

  it.each([
    ["cursor", "cursor"], ["eraser", "eraser"], ["hline", "oneClick"], ["hline-shape", "oneClick"], ["vline", "oneClick"],
    ["arrowUp", "oneClick"], ["note", "oneClickText"], ["callout", "twoClick"], ["gannFan", "twoClick"],
    ["parallelChannel", "threeClick"], ["xabcd", "path"], ["curve", "fixedPath"], ["quasimodoBear", "fixedPath"],
    ["highlighter", "freehand"], ["wyckoffRedistrib", "wyckoff"],
  ])("%s places as %s", (tool, cls) => {
    expect(placingClass(tool)).toBe(cls);
  });
});

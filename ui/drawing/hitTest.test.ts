import { describe, expect, it } from "vitest";
import { extendToEdge, hitTestHandle, hitTestShape, hitsShape } from "./hitTest";
import { makeMapping } from "./mapping";
import type { DrawingShape } from "./types";

// one chart unit is one pixel: x = t, y = 1000 - p
const m = makeMapping({ min: 0, max: 1000 }, { min: 0, max: 1000 }, 1000, 1000)!;
const at = (x: number, y: number) => ({ x, y: 1000 - y });
const shape = (type: string, geo: Partial<DrawingShape>, style = {}): DrawingShape => ({ id: type, type, style, ...geo });

describe("hitsShape", () => {
  const two = (type: string, style = {}) => shape(type, { p1: { x: 400, y: 400 }, p2: { x: 600, y: 500 } }, style);
  it.each([
    ["a level within 52 px", shape("hline-shape", { y: 500 }), at(10, 552), true],
    ["a level beyond 52 px", shape("hline-shape", { y: 500 }), at(10, 553), false],
    ["a text box grown by 52", shape("text", { point: { x: 100, y: 500 }, text: "Hi" }), at(100 + 40 + 50, 500), true],
    ["beyond a text box", shape("text", { point: { x: 100, y: 500 }, text: "Hi" }), at(100 + 40 + 53, 500), false],
    ["an icon by distance", shape("iconStar", { point: { x: 100, y: 100 } }), at(130, 140), true],
    ["a point list by segments", shape("polyline", { points: [{ x: 0, y: 0 }, { x: 100, y: 0 }] }), at(50, 50), true],
    ["a rectangle's grown box", two("rectangle"), at(650, 550), true],
    ["a rectangle extended right", two("rectangle", { extendRight: true }), at(990, 450), true],
    ["an unextended rectangle far right", two("rectangle"), at(990, 450), false],
    ["a circle inside", two("ellipse"), at(500, 450), true],
    ["a ray beyond p2", two("ray"), at(900, 650), true],
    ["a trend line beyond p2", two("trendline"), at(900, 650), false],
    ["a trend line extended right", two("trendline", { extendRight: true }), at(900, 650), true],
    ["a vertical line anywhere along it", shape("vline", { p1: { x: 300, y: 0 }, p2: { x: 300, y: 10 } }), at(330, 900), true],
    ["an arc on its lower half", two("arc"), at(500, 400), true],
    ["an arc far above", two("arc"), at(500, 600), false],
    ["a fib box", two("fibRetracement"), at(620, 520), true],
    ["inside a premium/discount zone, off its diagonal", two("premiumDiscount"), at(410, 490), true],
    ["a premium/discount zone extended left", two("premiumDiscount", { extendLeft: true }), at(10, 450), true],
    ["left of an unextended premium/discount zone", two("premiumDiscount"), at(10, 450), false],
  ])("%s: %s", (_w, s, p, want) => {
    expect(hitsShape(s, p, m)).toBe(want);
  });
});

describe("hitTestShape", () => {
  const a = shape("hline-shape", { y: 500 });
  const b = { ...shape("hline-shape", { y: 510 }), id: "b" };
  it.each([
    ["the topmost one", [a, b], "b"],
    ["skipping invisible shapes", [a, { ...b, visible: false }], "hline-shape"],
    ["skipping unselectable shapes", [a, { ...b, style: { disableSelection: true } }], "hline-shape"],
  ])("finds %s", (_w, list, want) => {
    expect(hitTestShape(list, at(5, 505), m)).toBe(want);
  });

  it("finds an unselectable shape for the eraser", () => {
    expect(hitTestShape([{ ...b, style: { disableSelection: true } }], at(5, 505), m, true)).toBe("b");
  });

  it("finds a vertical line at any height after the price axis moved", () => {
    const moved = makeMapping({ min: 0, max: 1000 }, { min: 5000, max: 9000 }, 1000, 1000)!;
    const v = shape("vline", { p1: { x: 300, y: 0 }, p2: { x: 300, y: 10 } });
    expect(hitTestShape([v], { x: 300, y: 500 }, moved)).toBe("vline");
  });
});

describe("hitTestHandle", () => {
  const box = shape("rectangle", { p1: { x: 400, y: 600 }, p2: { x: 600, y: 400 } });
  it.each([
    [at(400, 600), "rect-nw"],
    [at(610, 410), "rect-se"],
    [at(500, 600), "rect-n"],
    [at(600, 500), "rect-e"],
    [at(500, 500), null],
  ])("box handle at %j: %s", (p, want) => {
    expect(hitTestHandle(box, p, m)?.kind ?? null).toBe(want);
  });

  it.each([
    ["a locked shape", { ...box, locked: true }, false],
    ["with every drawing locked", box, true],
  ])("gives none for %s", (_w, s, lockAll) => {
    expect(hitTestHandle(s, at(400, 600), m, lockAll)).toBeNull();
  });

  it("offers the size handle of an icon before its point", () => {
    const icon = shape("iconStar", { point: { x: 100, y: 100 } });
    expect(hitTestHandle(icon, at(109.6, 100), m)).toEqual({ id: "iconStar", kind: "point-size" });
    expect(hitTestHandle(icon, at(80, 100), m)).toEqual({ id: "iconStar", kind: "point" });
  });

  it("skips hidden and unlabelled Wyckoff events and offers the centre", () => {
    const pts = Array.from({ length: 15 }, (_, i) => ({ x: i * 60, y: 500 }));
    const w = shape("wyckoffAccum1", { points: pts }, { wyckoffHiddenEvents: ["ST"] });
    expect(hitTestHandle(w, at(240, 500), m)).toBeNull(); // index 4: "ST", hidden
    expect(hitTestHandle(w, at(360, 500), m)).toBeNull(); // index 6: unlabelled
    expect(hitTestHandle(w, at(300, 500), m)).toEqual({ id: "wyckoffAccum1", kind: "poly", index: 5 });
    expect(hitTestHandle({ ...w, points: [{ x: 0, y: 0 }, { x: 200, y: 200 }, ...pts.slice(2)] }, at(100, 100), m)?.kind).toBe("center");
  });
});

describe("extendToEdge", () => {
  it.each([
    ["to the right edge", { x: 0, y: 0 }, { x: 10, y: 10 }, { x: 100, y: 100 }],
    ["to the left edge", { x: 50, y: 50 }, { x: 40, y: 40 }, { x: 0, y: 0 }],
    ["down a vertical line", { x: 5, y: 10 }, { x: 5, y: 20 }, { x: 5, y: 80 }],
    ["up a vertical line", { x: 5, y: 20 }, { x: 5, y: 10 }, { x: 5, y: 0 }],
    ["nowhere from one point", { x: 5, y: 5 }, { x: 5, y: 5 }, { x: 5, y: 5 }],
  ])("%s", (_w, a, b, want) => {
    expect(extendToEdge(a, b, 100, 80)).toEqual(want);
  });
});

import { describe, expect, it } from "vitest";
import { groupTransform, makeMapping } from "./mapping";

describe("makeMapping", () => {
  const plot = { left: 10, top: 20, width: 200, height: 100 };
  const m = makeMapping({ min: 1000, max: 2000 }, { min: 50, max: 150 }, 300, 200, plot)!;

  it.each([
    [1000, 50, 10, 120],
    [2000, 150, 210, 20],
    [1500, 100, 110, 70],
    [2500, 0, 310, 170],
  ])("time %d price %d sits at (%d, %d) and maps back", (t, p, x, y) => {
    expect(m.x(t)).toBeCloseTo(x);
    expect(m.y(p)).toBeCloseTo(y);
    expect(m.time(x)).toBeCloseTo(t);
    expect(m.price(y)).toBeCloseTo(p);
  });

  it("uses the layer's own size without a plot rectangle", () => {
    const w = makeMapping({ min: 0, max: 10 }, { min: 0, max: 10 }, 100, 50, { left: 5, top: 5, width: 0, height: 0 })!;
    expect([w.x(5), w.y(5)]).toEqual([50, 25]);
  });

  it.each([
    ["no time range", null, { min: 0, max: 1 }, 10, 10],
    ["no price range", { min: 0, max: 1 }, undefined, 10, 10],
    ["zero width", { min: 0, max: 1 }, { min: 0, max: 1 }, 0, 10],
  ])("maps nothing with %s", (_w, x, y, w, h) => {
    expect(makeMapping(x, y, w, h)).toBeNull();
  });

  it("survives an empty span", () => {
    const z = makeMapping({ min: 5, max: 5 }, { min: 1, max: 1 }, 100, 100)!;
    expect(Number.isFinite(z.x(6))).toBe(true);
  });
});

describe("groupTransform", () => {
  const painted = { x: { min: 0, max: 100 }, y: { min: 0, max: 50 } };
  it.each([
    ["a pan right by 10 %", { x: { min: 10, max: 110 }, y: { min: 0, max: 50 } }, [1, 0, 0, 1, -40, 0]],
    ["a zoom out in time", { x: { min: 0, max: 200 }, y: { min: 0, max: 50 } }, [0.5, 0, 0, 1, 0, 0]],
    ["prices moved up", { x: { min: 0, max: 100 }, y: { min: 5, max: 55 } }, [1, 0, 0, 1, 0, 20]],
  ])("%s", (_w, live, want) => {
    const t = groupTransform(painted, live, 400, 200)!;
    t.forEach((v, i) => expect(v).toBeCloseTo(want[i]));
  });

  it.each([
    ["the same ranges", painted],
    ["a shift below half a pixel", { x: { min: 0.1, max: 100.1 }, y: { min: 0, max: 50 } }],
    ["no live ranges", null],
    ["an empty live span", { x: { min: 1, max: 1 }, y: { min: 0, max: 50 } }],
  ])("is none for %s", (_w, live) => {
    expect(groupTransform(painted, live as never, 400, 200)).toBeNull();
  });
});

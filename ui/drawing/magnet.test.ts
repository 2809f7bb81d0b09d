import { describe, expect, it } from "vitest";
import { magnetActive, snapPoint, type MagnetBar } from "./magnet";
import { makeMapping } from "./mapping";

// 11 bars 60 s apart on a 1200 px wide plot spanning 6000 s: bars are 12 px apart; prices
// 0..1000 over 1000 px, so one price unit is one pixel.
const bars: MagnetBar[] = Array.from({ length: 11 }, (_, i) => ({ x: 6000 + i * 60, o: 500, h: 600, l: 400, c: 550 }));
const m = makeMapping({ min: 5700, max: 11700 }, { min: 0, max: 1000 }, 1200, 1000)!;
const px = (t: number) => m.x(t);
const py = (p: number) => m.y(p);

describe("snapPoint", () => {
  it.each([
    ["30 px above the high: the bar's time and high", px(6300) + 2, py(600) - 30, 40, { x: 6300, y: 600 }],
    ["50 px above the high: the bar's time and the pointer's price", px(6300), py(600) - 50, 40, { x: 6300, y: 650 }],
    ["near the body top", px(6300), py(552), 40, { x: 6300, y: 550 }],
    ["near the body bottom", px(6300), py(505), 40, { x: 6300, y: 500 }],
    ["near the low", px(6300), py(380), 40, { x: 6300, y: 400 }],
    ["a radius below 10 counts as 10", px(6300), py(600) - 15, 2, { x: 6300, y: 615 }],
    ["a radius above 80 counts as 80", px(6300), py(600) - 79, 200, { x: 6300, y: 600 }],
  ])("%s", (_w, x, y, radius, want) => {
    const p = snapPoint(m, x, y, bars, { active: true, radiusPx: radius });
    expect(p.x).toBeCloseTo(want.x);
    expect(p.y).toBeCloseTo(want.y);
  });

  it("gives the raw point beyond the bar spacing and when inactive", () => {
    const far = snapPoint(m, px(6600) + 30, py(600), bars, { active: true, radiusPx: 40 });
    expect(far.x).toBeCloseTo(m.time(px(6600) + 30));
    const off = snapPoint(m, px(6300), py(600) - 3, bars, { active: false });
    expect(off.y).toBeCloseTo(603);
  });

  it("prefers the earlier bar on equal distances", () => {
    const p = snapPoint(m, px(6330), py(600), bars, { active: true, radiusPx: 40 });
    expect(p.x).toBe(6300);
  });

  it("uses a 20 px reach with one visible bar and ignores bars outside the range", () => {
    const one = makeMapping({ min: 6290, max: 6310 }, { min: 0, max: 1000 }, 1200, 1000)!;
    const near = snapPoint(one, one.x(6300) + 19, one.y(600), bars, { active: true });
    expect(near.x).toBe(6300);
    const beyond = snapPoint(one, one.x(6300) + 21, one.y(600), bars, { active: true });
    expect(beyond.x).not.toBe(6300);
    const none = makeMapping({ min: 0, max: 100 }, { min: 0, max: 1000 }, 1200, 1000)!;
    expect(snapPoint(none, 600, 400, bars, { active: true }).x).toBeCloseTo(50);
  });
});

describe("magnetActive", () => {
  it.each([
    [true, false, true],
    [true, true, false],
    [false, true, true],
    [false, false, false],
  ])("magnet %s, Ctrl %s: %s", (on, ctrl, want) => {
    expect(magnetActive(on, ctrl)).toBe(want);
  });
});

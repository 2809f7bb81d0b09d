import { describe, expect, it } from "vitest";
import {
  headAndShoulders, quasimodoBand, quasimodoLabel, quasimodoLabelAbove, wyckoffEventLabels, wyckoffTrajectoryShown, xabcdLabel, xabcdRatios,
} from "./patterns";

const pts = (...ys: number[]) => ys.map((y, i) => ({ x: i * 10, y }));

describe("head and shoulders", () => {
  it.each([
    { name: "one point", p: pts(50), neck: [0, 0], neckPrice: 50, target: 50 },
    { name: "three points", p: pts(100, 120, 104), neck: [0, 2], neckPrice: 102, target: 84 },
    { name: "four points", p: pts(100, 110, 130, 104), neck: [0, 3], neckPrice: 102, target: 74 },
    { name: "seven points", p: pts(90, 110, 100, 130, 104, 112, 95), neck: [2, 4], neckPrice: 102, target: 74 },
  ])("$name", ({ p, neck, neckPrice, target }) => {
    const h = headAndShoulders(p)!;
    expect(h.neck).toEqual(neck);
    expect(h.neckPrice).toBe(neckPrice);
    expect(h.target).toBe(target);
  });
  it("has nothing without points", () => expect(headAndShoulders([])).toBeNull());
});

describe("XABCD", () => {
  it("shows the three ratios with five points", () => {
    const r = xabcdRatios(pts(100, 200, 150, 180, 120));
    expect(r.map((x) => [x.label, x.at, x.value.toFixed(3)])).toEqual([
      ["AB/XA", 1, "0.500"],
      ["BC/AB", 2, "0.600"],
      ["CD/BC", 3, "2.000"],
    ]);
  });
  it("draws no ratio with two points, and none on a flat base leg", () => {
    expect(xabcdRatios(pts(1, 2))).toEqual([]);
    expect(xabcdRatios(pts(100, 100, 150)).map((x) => x.label)).toEqual([]);
  });
  it("labels past D with their number", () => {
    expect([0, 4, 5, 6].map(xabcdLabel)).toEqual(["X", "D", "6", "7"]);
  });
});

describe("quasimodo", () => {
  it.each([
    ["quasimodoBull", 4, "HL", true],
    ["quasimodoBull", 2, "LL", false],
    ["quasimodoBear", 4, "LH", true],
    ["quasimodoBear", 3, "LL", false],
    ["quasimodoBear", 5, "", false],
  ])("%s point %i reads %s (above: %s)", (type, i, label, above) => {
    expect(quasimodoLabel(type, i)).toBe(label);
    expect(quasimodoLabelAbove(type, label)).toBe(above);
  });
  it("the band ends 40 px past the rightmost point, or 100 px past a single one", () => {
    const b = quasimodoBand([{ x: 200, y: 10 }, { x: 50, y: 410 }, { x: 120, y: 50 }]);
    expect([b.x0, b.x1]).toEqual([200, 240]);
    expect(b.halfHeight).toBeCloseTo(14);
    expect(quasimodoBand([{ x: 10, y: 10 }])).toEqual({ x0: 10, x1: 110, halfHeight: 4 });
  });
});

describe("Wyckoff trajectory", () => {
  const labels = wyckoffEventLabels("wyckoffAccum1");
  const shown = (hidden: string[]) => wyckoffTrajectoryShown(labels, new Set(hidden));
  const between = labels.indexOf("UA") + 1; // the unlabelled event between UA and ST IN B
  it("hiding UA takes the unlabelled event after it off the line; hiding AR leaves it", () => {
    expect(labels[between]).toBeNull();
    expect(shown(["UA"])[between]).toBe(false);
    expect(shown(["AR"])[between]).toBe(true);
    expect(shown(["AR"])[labels.indexOf("AR")]).toBe(false);
  });
  it("with every labelled event hidden nothing is left", () => {
    const all = labels.filter((l): l is string => l !== null);
    expect(shown(all).some(Boolean)).toBe(false);
  });
});

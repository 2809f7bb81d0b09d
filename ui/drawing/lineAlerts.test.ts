import { describe, expect, it } from "vitest";
import { evaluateLineAlerts, lineLevelAt, LineAlertWatch } from "./lineAlerts";
import type { DrawingShape, DrawingStyle } from "./types";

const T1 = 1_700_000_000;
const NOW = 1_700_000_123_456;
const armed = (style: DrawingStyle = {}): DrawingStyle => ({ stroke: "#fff", alertEnabled: true, ...style });
const level = (y: number, style?: DrawingStyle, id = "h"): DrawingShape => ({ id, type: "hline-shape", y, style: armed(style) });
const twoPoint = (type: string, y1: number, y2: number, style?: DrawingStyle, id = "l"): DrawingShape => ({
  id,
  type,
  p1: { x: T1, y: y1 },
  p2: { x: T1 + 3600, y: y2 },
  style: armed(style),
});
/** Every kind that can alert, its level 100 at bar time T1. */
const KINDS: Array<[string, (style?: DrawingStyle) => DrawingShape]> = [
  ["hline-shape", (st) => level(100, st)],
  ["trendline", (st) => twoPoint("trendline", 100, 110, st)],
  ["ray", (st) => twoPoint("ray", 100, 90, st)],
  ["two-point hline", (st) => twoPoint("hline", 100, 100, st)],
];

describe("line levels", () => {
  it.each([
    ["a level", level(100), T1, 100],
    ["a trend line extrapolated beyond p2", twoPoint("trendline", 100, 110), T1 + 7200, 120],
    ["a ray extrapolated before p1", twoPoint("ray", 100, 110), T1 - 3600, 90],
    ["a vertical line at p1's price", { id: "v", type: "trendline", p1: { x: T1, y: 100 }, p2: { x: T1, y: 140 }, style: armed() }, T1 + 60, 100],
    ["a level without y", { id: "n", type: "hline-shape", style: armed() }, T1, null],
    ["a line without p2", { id: "n", type: "trendline", p1: { x: T1, y: 1 }, style: armed() }, T1, null],
    ["a rectangle", { id: "r", type: "rectangle", p1: { x: T1, y: 1 }, p2: { x: T1 + 60, y: 2 }, style: armed() }, T1, null],
  ] as Array<[string, DrawingShape, number, number | null]>)("%s", (_name, shape, x, want) => {
    expect(lineLevelAt(shape, x)).toBe(want);
  });
});

describe("crossing a line", () => {
  // condition, previous price, current price, fires; the level is 100
  const cases: Array<[string | undefined, number, number, boolean]> = [
    ["cross", 99, 100, true],
    ["cross", 101, 100, true],
    ["cross", 100, 101, false],
    ["cross", 100, 99, false],
    ["cross", 99, 99.5, false],
    [undefined, 101, 99, true],
    ["above", 99, 101, true],
    ["above", 101, 99, false],
    ["above", 100, 101, false],
    ["below", 101, 99, true],
    ["below", 99, 101, false],
    ["below", 100, 99, false],
  ];
  for (const [kind, make] of KINDS) {
    it.each(cases)(`${kind}: %s %s -> %s fires %s`, (condition, prev, cur, fires) => {
      const shape = make(condition ? { alertCondition: condition } : {});
      const { fired } = evaluateLineAlerts([shape], prev, cur, T1, NOW);
      expect(fired).toEqual(fires ? [shape] : []);
    });
  }

  it("a trend line fires at its level at the current bar", () => {
    const line = twoPoint("trendline", 100, 110);
    expect(evaluateLineAlerts([line], 119, 121, T1 + 7200, NOW).fired).toEqual([line]);
    expect(evaluateLineAlerts([line], 99, 101, T1 + 7200, NOW).fired).toEqual([]);
  });

  it("disarmed, hidden and unsupported shapes", () => {
    const off = level(100, { alertEnabled: false });
    const hidden = { ...level(100, {}, "hid"), visible: false };
    const rect: DrawingShape = { id: "r", type: "rectangle", p1: { x: T1, y: 99 }, p2: { x: T1 + 60, y: 101 }, style: armed() };
    expect(evaluateLineAlerts([off, hidden, rect], 99, 101, T1, NOW).fired).toEqual([hidden]);
  });
});

describe("once and repeat", () => {
  it("once-alerts (also without a mode) are disarmed in one list; repeat-alerts stay armed; order is the list's", () => {
    const a = level(100, { alertMode: "once" }, "a");
    const plain = twoPoint("trendline", 100.5, 100.5, {}, "b");
    const rep = level(100.2, { alertMode: "repeat" }, "c");
    const other = level(200, {}, "d");
    const { fired, disarmed } = evaluateLineAlerts([a, plain, rep, other], 99, 101, T1, NOW);
    expect(fired.map((s) => s.id)).toEqual(["a", "b", "c"]);
    // handed on as they stood: still armed
    expect(fired.every((s) => s.style.alertEnabled === true)).toBe(true);
    expect(disarmed?.map((s) => [s.id, s.style.alertEnabled, s.style.alertTriggeredAt])).toEqual([
      ["a", false, NOW],
      ["b", false, NOW],
      ["c", true, undefined],
      ["d", true, undefined],
    ]);
    expect(disarmed?.[0].style.stroke).toBe("#fff");
  });

  it("only repeat-alerts fired: no new list", () => {
    expect(evaluateLineAlerts([level(100, { alertMode: "repeat" })], 99, 101, T1, NOW).disarmed).toBeNull();
  });
});

describe("the layer's previous price", () => {
  it("the first price is only the baseline, even beyond an armed line", () => {
    const w = new LineAlertWatch();
    const line = level(100);
    expect(w.see(105, T1, [line], true, NOW)).toBeNull();
    expect(w.see(104, T1, [line], true, NOW)?.fired).toEqual([]);
    expect(w.see(99, T1, [line], true, NOW)?.fired).toEqual([line]);
  });

  it("without a price, a bar time or a callback the previous price stays", () => {
    const w = new LineAlertWatch();
    const line = level(100);
    w.see(99, T1, [line], true, NOW);
    expect(w.see(null, T1, [line], true, NOW)).toBeNull();
    expect(w.see(101, null, [line], true, NOW)).toBeNull();
    expect(w.see(101, T1, [line], false, NOW)).toBeNull();
    // the bars came back: the new price is compared with the last one seen
    expect(w.see(101, T1 + 60, [line], true, NOW)?.fired).toEqual([line]);
  });

  it("a line moved across an unchanged price fires nothing", () => {
    const w = new LineAlertWatch();
    w.see(100.5, T1, [level(99)], true, NOW);
    expect(w.see(100.5, T1, [level(101)], true, NOW)?.fired).toEqual([]);
  });
});

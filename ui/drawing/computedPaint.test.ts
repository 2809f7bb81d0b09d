import { describe, expect, it } from "vitest";
import { defaultDrawingSettings } from "./drawingSettings";
import { makeMapping } from "./mapping";
import { paintShapes } from "./render";
import type { DrawingSettings, DrawingShape } from "./types";

function recordingContext() {
  const texts: string[] = [];
  const noop = () => {};
  const ctx = new Proxy({} as Record<string | symbol, unknown>, {
    get(target, key) {
      if (key === "fillText") return (t: string) => texts.push(t);
      if (key in target) return target[key];
      return noop;
    },
    set(target, key, value) {
      target[key] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, texts };
}

const m = makeMapping({ min: 0, max: 1000 }, { min: 0, max: 1000 }, 1000, 1000)!;
const settings = defaultDrawingSettings() as unknown as DrawingSettings;
const bars = [0, 60, 120, 180].map((x, i) => ({ x, o: 100 + i, h: 102 + i, l: 99 + i, c: 101 + i, vb: 1, vs: 1 }));
const paint = (shape: DrawingShape) => {
  const { ctx, texts } = recordingContext();
  paintShapes(ctx, {
    shapes: [shape], draft: null, settings, mapping: m, hoveredId: null, selectedIds: [], editingId: null,
    labels: { text: "Text", callout: "Callout" }, formatPrice: (p) => String(Math.round(p * 100) / 100), bars,
    words: { lot: "Lot", ticks: "ticks", account: "account" },
  });
  return texts;
};
const pts = (...ys: number[]) => ys.map((y, i) => ({ x: i * 100, y }));

describe("painted figures", () => {
  it.each([
    {
      name: "a long position with a lot of 2",
      shape: { id: "a", type: "longPosition", points: [{ x: 0, y: 100 }, { x: 50, y: 95 }, { x: 200, y: 110 }], style: { lotSize: 2 } },
      want: ["Entry 100  R:R 2.00  Lot 2", "TP 110 (+10.00%) 10.00 ticks", "SL 95 (-5.00%) 5.00 ticks", "P&L +20  (+0.20% account)", "P&L -10  (-0.10% account)"],
    },
    {
      name: "a short position at unit lot, no P&L lines",
      shape: { id: "a", type: "shortPosition", points: [{ x: 0, y: 100 }, { x: 50, y: 105 }, { x: 200, y: 90 }], style: {} },
      want: ["Entry 100  R:R 2.00", "TP 90 (-10.00%) 10.00 ticks", "SL 105 (+5.00%) 5.00 ticks"],
    },
    { name: "a date range over 3 bars", shape: { id: "a", type: "dateRange", p1: { x: 0, y: 100 }, p2: { x: 180, y: 90 }, style: {} }, want: ["3 bars"] },
    { name: "a range without its label", shape: { id: "a", type: "priceRange", p1: { x: 0, y: 100 }, p2: { x: 180, y: 90 }, style: { showLabel: false } }, want: [] },
    {
      name: "a price range with statistics",
      shape: { id: "a", type: "priceRange", p1: { x: 0, y: 200 }, p2: { x: 100, y: 210 }, style: { showStats: true } },
      want: ["+10 (+5.00%)", "W 100 · H 10"],
    },
    { name: "a premium/discount zone", shape: { id: "a", type: "premiumDiscount", p1: { x: 0, y: 100 }, p2: { x: 100, y: 200 }, style: {} }, want: ["PREMIUM", "DISCOUNT", "OTE"] },
    {
      name: "head and shoulders of seven points",
      shape: { id: "a", type: "headAndShoulders", points: pts(90, 110, 100, 130, 104, 112, 95), style: {} },
      want: ["Neckline", "Target 74"],
    },
    {
      name: "XABCD of five points",
      shape: { id: "a", type: "xabcd", points: pts(100, 200, 150, 180, 120), style: {} },
      want: ["X", "A", "B", "C", "D", "0.500", "0.600", "2.000"],
    },
    { name: "Elliott waves", shape: { id: "a", type: "elliottWave", points: pts(1, 2, 3), style: {} }, want: ["1", "2", "3"] },
    {
      name: "a bull quasimodo",
      shape: { id: "a", type: "quasimodoBull", points: pts(100, 120, 90, 130, 110), style: {} },
      want: ["QML 100", "L", "H", "LL", "HH", "HL"],
    },
  ])("$name", ({ shape, want }) => {
    expect(paint(shape as DrawingShape)).toEqual(want);
  });

  it("a Wyckoff template with every labelled event hidden keeps only its phases", () => {
    const corners = [{ x: 0, y: 200 }, { x: 900, y: 100 }];
    const events = Array.from({ length: 13 }, (_, i) => ({ x: 50 + i * 60, y: 150 }));
    const all = ["SC", "AR", "ST", "UA", "ST IN B", "SPRING", "BOS", "TEST", "SOS", "BU"];
    const shown = paint({ id: "w", type: "wyckoffAccum1", points: [...corners, ...events], style: {} });
    expect(shown.slice(0, 5)).toEqual(["A", "B", "C", "D", "E"]);
    expect(shown.slice(5)).toEqual(all);
    expect(paint({ id: "w", type: "wyckoffAccum1", points: [...corners, ...events], style: { wyckoffHiddenEvents: all } })).toEqual(["A", "B", "C", "D", "E"]);
  });
});

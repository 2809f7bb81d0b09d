import { describe, expect, it } from "vitest";
import {
  anchoredVwap, barSpacing, barsPatternShift, bodyWidth, forecastFigures, ghostReplay, leastSquares, pdColor, positionFigures,
  positionTexts, rangeFigures, rangeText, zoneOpacity, zonePrice, type FigureBar,
} from "./measure";

const fmt = (p: number) => String(Math.round(p * 100) / 100);
const words = { lot: "Lot", ticks: "ticks", account: "account" };
const bar = (x: number, c: number, extra: Partial<FigureBar> = {}): FigureBar => ({ x, o: c, h: c + 1, l: c - 1, c, ...extra });

describe("position figures and texts", () => {
  it.each([
    {
      name: "long, unit lot",
      args: [100, 95, 110, true, {}] as const,
      entry: "Entry 100  R:R 2.00", tp: "TP 110 (+10.00%) 10.00 ticks", sl: "SL 95 (-5.00%) 5.00 ticks", tpPnl: null, slPnl: null,
    },
    {
      name: "long, lot 2",
      args: [100, 95, 110, true, { lotSize: 2 }] as const,
      entry: "Entry 100  R:R 2.00  Lot 2", tp: "TP 110 (+10.00%) 10.00 ticks", sl: "SL 95 (-5.00%) 5.00 ticks",
      tpPnl: "P&L +20  (+0.20% account)", slPnl: "P&L -10  (-0.10% account)",
    },
    {
      name: "short",
      args: [100, 105, 90, false, { accountSize: 5000 }] as const,
      entry: "Entry 100  R:R 2.00  Lot 1", tp: "TP 90 (-10.00%) 10.00 ticks", sl: "SL 105 (+5.00%) 5.00 ticks",
      tpPnl: "P&L +10  (+0.20% account)", slPnl: "P&L -5  (-0.10% account)",
    },
    {
      name: "stop at entry, account 0",
      args: [100, 100, 110, true, { accountSize: 0 }] as const,
      entry: "Entry 100  R:R 0.00  Lot 1", tp: "TP 110 (+10.00%) 10.00 ticks", sl: "SL 100 (+0.00%) 0.00 ticks",
      tpPnl: "P&L +10  (+0.00% account)", slPnl: "P&L +0  (+0.00% account)",
    },
    {
      name: "entry 0",
      args: [0, -5, 10, true, { tickValue: 2 }] as const,
      entry: "Entry 0  R:R 2.00  Lot 1", tp: "TP 10 (+0.00%) 10.00 ticks", sl: "SL -5 (+0.00%) 5.00 ticks",
      tpPnl: "P&L +20  (+0.20% account)", slPnl: "P&L -10  (-0.10% account)",
    },
  ])("$name", ({ args, entry, tp, sl, tpPnl, slPnl }) => {
    const [E, S, T, long, style] = args;
    const f = positionFigures(E, S, T, long, style);
    const t = positionTexts({ entry: E, stop: S, target: T }, f, fmt, words);
    expect(t).toEqual({ entry, target: tp, stop: sl, targetPnl: tpPnl, stopPnl: slPnl });
  });

  it.each([[undefined, 0.22], [0, 0.05], [0.5, 0.5], [3, 1], ["x", 0.22]])("zone opacity %s -> %s", (v, want) => {
    expect(zoneOpacity(v)).toBe(want);
  });
});

describe("premium / discount", () => {
  it("fractions run from the low, or from the high when reversed", () => {
    expect(zonePrice(100, 200, 0.5, false)).toBe(150);
    expect(zonePrice(100, 200, 0.214, false)).toBeCloseTo(121.4);
    expect(zonePrice(100, 200, 0.214, true)).toBeCloseTo(178.6);
    expect(zonePrice(100, 200, 0.382, true)).toBeCloseTo(161.8);
  });
  it.each([[undefined, "#22c55e"], ["", "#22c55e"], ["  ", "#22c55e"], ["#123456", "#123456"]])("colour %j", (v, want) => {
    expect(pdColor(v, "#22c55e")).toBe(want);
  });
});

describe("ranges", () => {
  const p1 = { x: 0, y: 200 };
  it.each([
    { type: "priceRange", p2: { x: 3600, y: 210 }, spacing: 900, want: "+10 (+5.00%)" },
    { type: "dateRange", p2: { x: 10800, y: 190 }, spacing: 900, want: "12 bars" },
    { type: "dateRange", p2: { x: 10800, y: 190 }, spacing: 60, want: "180 bars" },
    { type: "datePriceRange", p2: { x: 10800, y: 190 }, spacing: 900, want: "-10 (-5.00%) · 12 bars" },
    { type: "datePriceRange", p2: { x: 7, y: 190 }, spacing: 0, want: "-10 (-5.00%) · 7 bars" },
  ])("$type $want", ({ type, p2, spacing, want }) => {
    expect(rangeText(type, rangeFigures(p1, p2, spacing), fmt)).toBe(want);
  });
  it("a first price of 0 gives 0 %, and fewer than two bars a spacing of 60 s", () => {
    expect(rangeFigures({ x: 0, y: 0 }, { x: 60, y: 5 }, 60).percent).toBe(0);
    expect(barSpacing([{ x: 5 }])).toBe(60);
    expect(barSpacing([{ x: 900 }, { x: 0 }])).toBe(900);
  });
});

describe("anchored VWAP", () => {
  it("weights typical prices by volume from the anchor on", () => {
    const bars = [bar(0, 1000, { vb: 5 }), bar(60, 10, { vb: 1, vs: 1 }), bar(120, 20, { vb: 2 }), bar(180, 40)];
    // typical = c for these bars (h and l are symmetric)
    expect(anchoredVwap(bars, 60)).toEqual([
      { x: 60, y: 10 },
      { x: 120, y: 15 },
      { x: 180, y: 15 },
    ]);
  });
  it("takes the typical price while no volume has been seen, and is empty after the last bar", () => {
    expect(anchoredVwap([bar(0, 7), bar(60, 9)], 0)).toEqual([{ x: 0, y: 7 }, { x: 60, y: 9 }]);
    expect(anchoredVwap([bar(0, 7)], 100)).toEqual([]);
  });
});

describe("forecast", () => {
  it("fits the closes by least squares and projects over the window's length", () => {
    const bars = [0, 1, 2, 3, 4].map((i) => bar(i * 60, 100 + 2 * i));
    const f = forecastFigures(bars, 240, 0);
    expect(f.slope).toBeCloseTo(2 / 60);
    expect(f.intercept).toBeCloseTo(100);
    expect(f.fit).toHaveLength(5);
    expect(f.windowEnd).toBe(240);
    expect(f.projectionEnd).toBe(480);
    // k = round(0.8 * 5) = 4 steps
    expect(f.projection.map((p) => p.x)).toEqual([240, 300, 360, 420, 480]);
    expect(f.projection[4].y).toBeCloseTo(116);
  });
  it.each([
    { name: "single bar", bars: [bar(0, 50)] },
    { name: "all at one time", bars: [bar(0, 50), bar(0, 60)] },
    { name: "no bars", bars: [] },
  ])("$name gives slope and intercept 0", ({ bars }) => {
    expect(leastSquares(bars)).toEqual({ slope: 0, intercept: 0 });
  });
  it("projects in at least two steps", () => {
    expect(forecastFigures([bar(0, 1)], 0, 100).projection.map((p) => p.x)).toEqual([100, 150, 200]);
  });
});

describe("bars pattern and ghost feed", () => {
  it("the copy starts one bar after the window's end", () => {
    expect(barsPatternShift([{ x: 0 }, { x: 60 }], 0, 300)).toBe(360);
    expect(barsPatternShift([], 300, 0)).toBe(360);
  });
  it("replays the span before the anchor from the anchor's time and price", () => {
    const bars = [bar(0, 5), bar(60, 10), bar(120, 12), bar(180, 11), bar(240, 13)];
    const r = ghostReplay(bars, { x: 180, y: 100 }, { x: 300 })!;
    expect(r.source.map((b) => b.x)).toEqual([60, 120]);
    expect(r.timeShift).toBe(120);
    expect(r.priceShift).toBe(90);
    expect(ghostReplay(bars, { x: 60, y: 1 }, { x: 120 })).toBeNull();
  });
  it.each([
    [100, 5, 2, 0.8, 8, 8],
    [10, 5, 2, 0.8, 8, 2],
    [60, 10, 1, 0.6, 6, 3.6],
  ])("body width of box %s over %s bars", (w, n, per, share, cap, want) => {
    expect(bodyWidth(w, n, per, share, cap)).toBeCloseTo(want);
  });
});

import { describe, expect, it } from "vitest";
import { computeFvg, computeMarketStructure, computeOrderBlocks, type BreakRecord, type FvgZone } from "./smartMoney";
import { bar, settingsWith, T0, withTimeZone, ZONES } from "./testing";
import type { Computation, IndicatorBar } from "./types";

const x = (i: number, step = 60) => T0 + i * step;
const run = (fn: Computation, patches: Record<string, Record<string, unknown>>, bars: IndicatorBar[], ctx = { intervalSec: 60 }, soFar = {}) =>
  fn(bars, settingsWith(patches), ctx, 1, soFar) as Record<string, unknown>;
const baseOnly = { showHigherTimeframes: false };

describe("fair value gaps", () => {
  // A bullish gap: bar 2's low 12 above bar 0's high 10.
  const gap = [bar(x(0), 9, 10, 8, 10), bar(x(1), 10, 13, 10, 13), bar(x(2), 13, 14, 12, 14)];
  it("the last bar never completes a gap", () => {
    expect(run(computeFvg, { fvg: baseOnly }, gap).fvgZones).toEqual([]);
  });

  it.each([
    ["never filled", 12.5, { endX: x(3), isInvalidated: false }],
    ["touched exactly at its lower edge", 10, { endX: x(3), isInvalidated: true }],
  ])("a bullish gap %s", (_n, low, end) => {
    const zones = run(computeFvg, { fvg: baseOnly }, [...gap, bar(x(3), 14, 15, low, 14)]).fvgZones;
    expect(zones).toEqual([{ id: "fvg-0", startX: x(0), upper: 12, lower: 10, isBullish: true, timeframe: "base", ...end }]);
  });

  it("filled gaps go without showInvalidatedFVG; a gap below the least height goes too", () => {
    expect(run(computeFvg, { fvg: { ...baseOnly, showInvalidatedFVG: false } }, [...gap, bar(x(3), 14, 15, 10, 14)]).fvgZones).toEqual([]);
    const small = run(computeFvg, { fvg: { ...baseOnly, minGapTicks: 3 } }, [...gap, bar(x(3), 14, 15, 13, 14)], { intervalSec: 60, clusterPriceStep: 1 } as never);
    expect(small.fvgZones).toEqual([]);
  });

  it("a bearish gap", () => {
    const bars = [bar(x(0), 20, 21, 19, 19), bar(x(1), 19, 19, 16, 16), bar(x(2), 16, 17, 15, 15), bar(x(3), 15, 16, 14, 14)];
    expect(run(computeFvg, { fvg: baseOnly }, bars).fvgZones).toEqual([
      { id: "fvg-0", startX: x(0), endX: x(3), upper: 19, lower: 17, isBullish: false, isInvalidated: false, timeframe: "base" },
    ]);
  });

  const hourly = (n: number) => Array.from({ length: n }, (_, i) => bar(x(i, 3600), 100, 101, 99, 100));
  it("a 1-hour chart builds 4h, daily and weekly candles but no 1h or 15m ones", () => {
    const zones = run(computeFvg, { fvg: {} }, hourly(30), { intervalSec: 3600 }).fvgZones as FvgZone[];
    expect(zones).toEqual([]); // flat bars have no gaps; the frames are told by the next case
    const frames = new Set<string>();
    const bars = Array.from({ length: 700 }, (_, i) => {
      const p = 100 + i * 5; // a steady climb: every frame has gaps
      return bar(x(i, 3600), p, p + 1, p - 1, p + 1);
    });
    for (const z of run(computeFvg, { fvg: { minHigherTimeframeLookback: 700 } }, bars, { intervalSec: 3600 }).fvgZones as FvgZone[]) frames.add(z.timeframe);
    expect([...frames].sort()).toEqual(["4h", "base", "d", "w"]);
  });

  it("an hourly candle of 5-minute bars takes the open time of its last bar", () => {
    const bars = Array.from({ length: 48 }, (_, i) => {
      const p = 100 + i * 2;
      return bar(x(i, 300) + 10 * 3600, p, p + 0.5, p - 0.5, p + 0.5);
    });
    const zones = (run(computeFvg, { fvg: { show15M: false, show4H: false, showDaily: false, showWeekly: false } }, bars, { intervalSec: 300 }).fvgZones as FvgZone[]).filter((z) => z.timeframe === "1h");
    expect(zones.map((z) => [z.id, z.startX])).toEqual([["fvg-1h-0", T0 + 10 * 3600 + 55 * 60]]);
  });

  it.each(ZONES)("daily candles follow the local calendar date (%s)", (zone) => {
    withTimeZone(zone, () => {
      // Bars every 3 hours from 00:00 UTC: eight per UTC day.
      const bars = Array.from({ length: 32 }, (_, i) => {
        const p = 100 + i * 10;
        return bar(x(i, 10800), p, p + 1, p - 1, p + 1);
      });
      const zones = (run(computeFvg, { fvg: { show4H: false, showWeekly: false } }, bars, { intervalSec: 10800 }).fvgZones as FvgZone[]).filter((z) => z.timeframe === "d");
      // UTC: the first day holds bars 0-7; +05:30 moves the 21:00 UTC bar into the next local day.
      const firstDayLast = zone === "UTC" ? 7 : 6;
      expect(zones[0].startX).toBe(x(firstDayLast, 10800));
    });
  });
});

describe("market structure", () => {
  const highsLows = (hl: [number, number][]) => hl.map(([h, l], i) => bar(x(i), (h + l) / 2, h, l, (h + l) / 2));
  it("needs 2S + 1 bars and a swing length", () => {
    const bars = highsLows(Array.from({ length: 10 }, (_, i) => [10 + (i % 3), 5 - (i % 3)] as [number, number]));
    expect(run(computeMarketStructure, { marketStructure: {} }, bars)).toEqual({});
    expect(run(computeMarketStructure, { marketStructure: { swingLength: null } }, [...bars, ...bars])).toEqual({});
  });

  it("labels equal highs HH and equal lows LL; a trend down broken upwards is a CHoCH, the next break up a BOS", () => {
    const c = (i: number, o: number, h: number, l: number, cl: number) => bar(x(i), o, h, l, cl);
    const bars = [
      c(0, 10, 11, 9, 10), c(1, 10, 14, 9.5, 13), c(2, 13, 13.5, 8, 8.5), // swing high at 1 (14), swing low at 2 (8)
      c(3, 8.5, 12, 8.2, 11), c(4, 11, 12.5, 7, 7.5), // swing low at 4 (7): LL, trend down
      c(5, 7.5, 14, 7.2, 14.5), // close 14.5 above the swing high 14: CHoCH up
      c(6, 14, 16, 13, 15), c(7, 15, 15.5, 14, 15.5), // swing high at 6 (16): HH, trend up
      c(8, 15.5, 17.5, 15, 17), // close 17 above 16 in a trend up: BOS
    ];
    const out = run(computeMarketStructure, { marketStructure: { swingLength: 1 } }, bars);
    expect((out.marketStructureSwings as { barIdx: number; type: string }[]).map((s) => [s.barIdx, s.type])).toEqual([
      [1, "HH"], [2, "LL"], [4, "LL"], [6, "HH"],
    ]);
    expect(out.marketStructureBreaks).toEqual([
      { type: "CHoCH", isBullish: true, swingX: x(1), swingPrice: 14, breakX: x(5) },
      { type: "BOS", isBullish: true, swingX: x(6), swingPrice: 16, breakX: x(8) },
    ]);
  });

  it("a swing high replaced before any close above it is never reported broken", () => {
    const bars = highsLows([[10, 5], [12, 6], [10, 5.5], [11, 5.6], [10, 5.4], [13, 6], [12, 5.8]]);
    const out = run(computeMarketStructure, { marketStructure: { swingLength: 1 } }, bars);
    expect((out.marketStructureBreaks as BreakRecord[]).filter((b) => b.swingPrice === 12)).toEqual([]);
  });
});

describe("order blocks", () => {
  // A down candle at 1, then two strong up candles.
  const bars = [bar(x(0), 10, 10.5, 9.5, 10), bar(x(1), 10, 10.2, 9, 9.2), bar(x(2), 9.2, 11, 9.1, 11), bar(x(3), 11, 12, 8.8, 12), bar(x(4), 12, 12.5, 11.5, 12.2)];
  it("without requireBos, one zone per order-block candle, edges merged over both strong candles", () => {
    const out = run(computeOrderBlocks, { orderBlocks: { requireBos: false } }, bars);
    expect(out.orderBlockZones).toEqual([{ id: "ob-0", startX: x(1), endX: x(4), upper: 10.2, lower: 8.8, isBullish: true, isInvalidated: false }]);
  });

  it("with requireBos and no structure breaks there are no zones; a break next to the candle admits it", () => {
    expect(run(computeOrderBlocks, { orderBlocks: {} }, bars).orderBlockZones).toEqual([]);
    const soFar = { marketStructureBreaks: [{ type: "BOS", isBullish: true, swingX: x(0), swingPrice: 10.5, breakX: x(2) }] };
    expect((run(computeOrderBlocks, { orderBlocks: {} }, bars, undefined, soFar).orderBlockZones as unknown[]).length).toBe(1);
  });

  it("a close below the zone invalidates it and ends it there; without showInvalidated it goes", () => {
    const broken = [...bars.slice(0, 4), bar(x(4), 12, 12, 8, 8.5)];
    type Z = { isBullish: boolean; isInvalidated: boolean; endX: number; id: string };
    const kept = run(computeOrderBlocks, { orderBlocks: { requireBos: false } }, broken).orderBlockZones as Z[];
    // The bullish zone of candle 1, and the bearish one of candle 3 that the falling last bar makes.
    expect(kept.map((z) => [z.id, z.isBullish, z.isInvalidated, z.endX])).toEqual([["ob-0", true, true, x(4)], ["ob-2", false, false, x(4)]]);
    const shown = run(computeOrderBlocks, { orderBlocks: { requireBos: false, showInvalidated: false } }, broken).orderBlockZones as Z[];
    expect(shown.map((z) => z.id)).toEqual(["ob-2"]);
  });
});

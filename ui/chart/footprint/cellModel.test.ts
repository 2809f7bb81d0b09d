import { describe, expect, it } from "vitest";
import type { ChartBar, ClusterRow, StreamTrade } from "../chart/types";
import {
  buildFootprint, FootprintCaches, footprintIntervalSeconds, matchValueFilter, cellValues, snapToStep, toEpochMs, tradeBuckets,
  type FootprintInput,
} from "./cellModel";
import { presetCells } from "./presetFamily";

// Bar times are offsets from a minute-aligned epoch time, so trade times read as milliseconds.
const T0 = 1_699_999_980;
const bar = (x: number, o = 100, h = 110, l = 90, c = 105, extra: Partial<ChartBar> = {}): ChartBar => ({ x: T0 + x, o, h, l, c, ...extra });
const row = (t: number, p: number[], b: number[], s: number[], pg = 0): ClusterRow => ({ t: T0 + t, p, b, s, pg });
const trade = (tSec: number, p: number, q: number, m: boolean, tc?: number): StreamTrade => ({ t: (T0 + tSec) * 1000, p, q, m, tc });

function input(over: Partial<FootprintInput>): FootprintInput {
  return {
    yMin: 0, yMax: 1000, bars: [], rows: [], trades: [], interval: "1m", step: 1,
    presetId: "volume", clusterMode: "volume", nowMs: (T0 + 10_000) * 1000, ...over,
    xMin: T0 + (over.xMin ?? 0), xMax: T0 + (over.xMax ?? 600),
  };
}
const levels = (m: ReturnType<typeof buildFootprint>, i: number) => m.bars[i].cells.map((c) => [c.level, c.cell.bid, c.cell.ask]);

describe("helpers", () => {
  it.each([
    ["1m", 60], ["15m", 900], ["4h", 14400], ["1d", 86400], ["1w", 604800], ["xm", 60], ["0h", 3600], ["5s", 60],
  ])("interval %s is %d s", (text, sec) => expect(footprintIntervalSeconds(text)).toBe(sec));

  it.each([
    [1.7e9, 1.7e12], [1.7e12, 1.7e12], [1.7e15, 1.7e12], [1e12, 1e15], [1e12 + 0.5, 1e12], [NaN, 42],
  ])("toEpochMs(%d) = %d", (t, ms) => expect(toEpochMs(t, 42)).toBe(ms));

  it.each([
    [100.5, 1, 101], [100.49, 1, 100], [-0.5, 1, 0], [0.00000123, 0.0000001, 0.0000012],
  ])("snapToStep(%d, %d)", (p, s, out) => expect(snapToStep(p, s)).toBeCloseTo(out, 12));

  it("keys tiny price levels apart as numbers", () => {
    const m = buildFootprint(input({ step: 1e-8, yMin: 0, yMax: 1, bars: [bar(0, 1e-6, 2e-6, 1e-6, 1e-6), bar(60)],
      rows: [row(0, [1.00e-6, 1.01e-6, 1.02e-6], [1, 2, 3], [0, 0, 0])] }));
    expect(m.bars[0].cells).toHaveLength(3);
  });

  it("puts a Wednesday trade of a weekly chart in the Monday bar", () => {
    const monday = 345_600 + 604_800 * 2900; // a Monday 00:00 UTC
    const b = tradeBuckets([{ t: (monday + 2 * 86400 + 5) * 1000, p: 1, q: 1, m: false }], "1w");
    expect([...b.keys()]).toEqual([monday]);
  });
});

describe("cells of closed and forming bars", () => {
  it("adds row levels that snap together, ignores rows of unequal lengths and uses a larger pg", () => {
    const m = buildFootprint(input({
      step: 1,
      bars: [bar(0), bar(60), bar(120), bar(180)],
      rows: [row(0, [100.2, 99.8, 102], [1, 2, 3], [4, 5, 6]), row(60, [100], [1, 2], [1]), row(120, [100, 105], [1, 1], [1, 1], 5)],
      trades: [trade(65, 100, 7, true)],
    }));
    expect(levels(m, 0)).toEqual([[100, 9, 3], [102, 6, 3]]);
    expect(levels(m, 1)).toEqual([[100, 7, 0]]); // bad row ignored: the bucket's trade is used
    expect(m.bars[2].step).toBe(5);
    expect(m.bars[3].forming).toBe(true);
    expect(m.bars[3].step).toBe(1);
  });

  it.each([
    ["gap fill: long row, 2 new-price trades and 3 at row prices", [100, 101, 102, 103], 5, 5, [0, 0, 0, 1, 0]],
    ["fallback: short row, few trades", [100, 101], 4, 2, [3, 0]],
    ["trades only: short row, 7 trades", [100, 101], 7, 3, null],
  ])("forming bar %s", (_name, prices, nTrades, cellCount, countOnly) => {
    const tr: StreamTrade[] = [];
    for (let i = 0; i < nTrades; i++) tr.push(trade(60 + i, i < 2 ? 200 : prices[i % prices.length], 1, false));
    if (prices.length === 2 && nTrades === 4) tr.splice(0, 4, ...[0, 1, 2, 3].map((i) => trade(60 + i, 100, 1, false)));
    if (nTrades === 7) tr.splice(0, 7, ...[0, 1, 2, 3, 4, 5, 6].map((i) => trade(60 + i, 300 + (i % 3), 1, false)));
    const m = buildFootprint(input({ bars: [bar(0), bar(60)], rows: [row(60, prices, prices.map(() => 10), prices.map(() => 0))], trades: tr }));
    const cells = m.bars[1].cells;
    expect(cells).toHaveLength(cellCount);
    if (countOnly) {
      // row levels keep their volume; trades at row prices add counts alone
      for (const c of cells) if (prices.includes(c.level)) expect(c.cell.ask).toBe(10);
    } else {
      expect(cells.every((c) => c.level >= 300)).toBe(true);
      expect(cells.reduce((s, c) => s + c.cell.ask, 0)).toBe(7);
    }
  });

  it("estimates forming counts from the rates of closed bars and keeps them out of the full set", () => {
    const m = buildFootprint(input({
      bars: [bar(0, 100, 100, 100, 100, { vb: 10, tb: 5, vs: 20, ts: 4 }), bar(60)],
      rows: [row(60, [100, 101, 102, 103], [4, 6, 0, 0], [10, 0, 0, 0])],
    }));
    const c100 = m.bars[1].cells.find((c) => c.level === 100)!;
    expect(c100.cell.askCount).toBeCloseTo(4 * 0.5); // rowBuy 10 x 0.5 trades/vol = 5 trades, 4/10 of them
    expect(c100.cell.bidCount).toBeCloseTo(2);
    expect(m.bars[1].full.get(100)!.askCount).toBe(0);
  });

  it("counts only trades inside the bar's time and with a quantity", () => {
    const m = buildFootprint(input({ bars: [bar(0), bar(60)], trades: [trade(59.9995, 100, 1, false), trade(30, 100, 0, true), trade(30, 101, 2, true, 3)] }));
    expect(levels(m, 0)).toEqual([[100, 0, 1], [101, 2, 0]]);
    expect(m.bars[0].cells[1].cell.bidCount).toBe(3);
  });

  it("builds a synthetic forming bar from a bucket past the last bar", () => {
    const m = buildFootprint(input({ xMax: 120, bars: [bar(0, 100, 110, 90, 105), bar(60, 105, 106, 104, 104)], trades: [trade(125, 108, 1, false), trade(130, 103, 1, true)] }));
    expect(m.bars.map((b) => b.bar.x - T0)).toEqual([0, 60, 120]);
    expect(m.bars[2].bar).toEqual({ x: T0 + 120, o: 104, h: 108, l: 103, c: 103 });
    expect(m.formingTime).toBe(T0 + 120);
  });

  it("treats the last visible bar as forming when scrolled back", () => {
    const m = buildFootprint(input({ xMax: 60, step: 1, bars: [bar(0), bar(60), bar(120)], rows: [row(60, [100], [1], [1], 5)] }));
    expect(m.formingTime).toBe(T0 + 60);
    expect(m.bars[1].step).toBe(1);
  });

  it("leaves cells outside the price range out of the drawn set but not out of the full one", () => {
    const m = buildFootprint(input({ yMin: 100, yMax: 101, bars: [bar(0), bar(60)], rows: [row(0, [99, 100, 101], [50, 1, 1], [50, 1, 1])] }));
    expect(m.bars[0].cells.map((c) => c.level)).toEqual([100, 101]);
    expect(m.bars[0].poc).toBeUndefined(); // the POC (99) is not drawn
  });
});

describe("values, hiding, maxima and proportions", () => {
  it.each([
    ["volume", { bid: 2, ask: 3, bidCount: 1, askCount: 4 }, { delta: 1, total: 5, trades: 5, main: 5 }],
    ["trades", { bid: 2, ask: 3, bidCount: 1, askCount: 4 }, { delta: 3, total: 5, trades: 5, main: 5 }],
    ["trades", { bid: 2.4, ask: 3, bidCount: 0, askCount: 0 }, { delta: 0.6, total: 5.4, trades: 5, main: 5 }],
  ])("%s cell values", (preset, cell, want) => {
    const v = cellValues(cell, preset === "trades");
    expect(v.delta).toBeCloseTo(want.delta);
    expect(v.total).toBeCloseTo(want.total);
    expect(v.trades).toBe(want.trades);
    expect(v.main).toBe(want.main);
  });

  it("hides by minimum on delta while the volume still counts in maxima and value area", () => {
    const m = buildFootprint(input({ clusterMode: "delta", minValue: 10, settings: { showValueArea: true }, bars: [bar(0), bar(60)],
      rows: [row(0, [100, 101], [252, 10], [248, 0])] }));
    const [a, b] = m.bars[0].cells;
    expect(a.hidden).toBe(true);
    expect(b.hidden).toBe(false);
    expect(m.bars[0].maxValue).toBe(500);
    expect(m.bars[0].valueArea).toEqual({ val: 100, vah: 101 });
  });

  it.each([
    ["candle", 0.5], ["visible", 0.25], ["all", 0.1], ["day", 0.25], ["own", 0.05],
  ])("main intensity with proportion type %s", (type, want) => {
    const m = buildFootprint(input({ settings: { proportionType: type }, xMax: 60, bars: [bar(0), bar(60), bar(200000)],
      rows: [row(0, [100, 101], [50, 100], [0, 0]), row(60, [100], [200], [0]), row(200000, [1], [500], [0])] }));
    expect(m.bars[0].cells[0].mainI).toBeCloseTo(want);
  });

  it("measures a delta profile of own proportions by the own value and its colour by the delta's own value", () => {
    const m = buildFootprint(input({ presetId: "delta-profile", clusterMode: "delta", settings: { proportionType: "own", proportionOwnValue: 100, deltaOwnValue: 1000 },
      bars: [bar(0), bar(60)], rows: [row(0, [100], [10], [60])] }));
    const c = m.bars[0].cells[0];
    expect(c.profileLen).toBeCloseTo(0.5);
    expect(c.deltaI).toBeCloseTo(0.05);
  });
});

describe("POC, value area, imbalance, filters and gaps", () => {
  it("keeps the first of equal POC candidates", () => {
    const m = buildFootprint(input({ bars: [bar(0), bar(60)], rows: [row(0, [101, 100], [30, 20], [0, 10])] }));
    expect(m.bars[0].poc).toBe(101);
  });

  it.each([["delta", 100], ["trades", 101], ["volume", 101]])("POC by %s", (basis, level) => {
    const m = buildFootprint(input({ pocBasis: basis, bars: [bar(0), bar(60)], rows: [row(0, [100, 101], [20, 14], [0, 16])] }));
    expect(m.bars[0].poc).toBe(level);
  });

  it("includes the crossing cell in the value area", () => {
    const m = buildFootprint(input({ settings: { showValueArea: true }, step: 1, bars: [bar(0), bar(60)], rows: [row(0, [100, 101, 102], [20, 50, 30], [0, 0, 0])] }));
    expect(m.bars[0].valueArea).toEqual({ val: 101, vah: 103 });
  });

  it("flags diagonal imbalance against the neighbouring drawn cells", () => {
    const m = buildFootprint(input({ bars: [bar(0), bar(60)], rows: [row(0, [100, 101, 105, 106], [0, 20, 0, 9], [30, 0, 5, 1])] }));
    const byLevel = new Map(m.bars[0].cells.map((c) => [c.level, c]));
    expect(byLevel.get(100)!.bidDom).toBe(true); // 30 >= 20 x 1.5
    expect(byLevel.get(105)!.bidDom).toBe(false); // 5 < 9 x 1.5
    expect(byLevel.get(101)!.askDom).toBe(false); // 20 < 30 x 1.5
    expect(byLevel.get(106)!.askDom).toBe(true); // 9 >= 5 x 1.5
    expect(byLevel.get(106)!.bidDom).toBe(false); // highest cell
    expect(m.bars[0].gaps).toEqual([103]);
  });

  it.each([
    [[{ dataType: "delta+", minValue: "__neg_inf", backgroundColor: "a" }], { bid: 5, ask: 5 }, undefined],
    [[{ dataType: "volume", minValue: 5, backgroundColor: "a" }, { dataType: "bid", backgroundColor: "b" }], { bid: 5, ask: 5 }, "b"],
    [[{ dataType: "volume", minValue: 100, backgroundColor: "a" }], { bid: 5, ask: 5 }, undefined],
    [[{ dataType: "ask", filterMode: "body", backgroundColor: "a" }], { bid: 5, ask: 5 }, undefined],
    [[{ dataType: "ask", filterMode: "shadow", maxValue: "__inf", backgroundColor: "a" }], { bid: 5, ask: 5 }, "a"],
  ])("filters %j on %j", (filters, c, bg) => {
    const cell = { ...c, bidCount: 0, askCount: 0 };
    const got = matchValueFilter(filters, "both", presetCells("bid-ask"), cell, cellValues(cell, false), 200, bar(0));
    expect(got?.bg).toBe(bg);
  });

  it.each([
    ["bid-ask", "left", "volume", false], ["volume", "left", "volume", true], ["volume-delta", "right", "trades", false], ["volume-trade", "right", "trades", true],
  ])("side filter types: %s %s %s", (preset, side, type, match) => {
    const cell = { bid: 1, ask: 1, bidCount: 0, askCount: 0 };
    const got = matchValueFilter([{ dataType: type, backgroundColor: "x" }], side as "left", presetCells(preset), cell, cellValues(cell, false), 100, bar(0));
    expect(got !== undefined).toBe(match);
  });

  it("marks a gap of 3 steps and none of 2", () => {
    const m = buildFootprint(input({ step: 2, bars: [bar(0), bar(60)], rows: [row(0, [100, 106, 110], [1, 1, 1], [1, 1, 1])] }));
    expect(m.bars[0].gaps).toEqual([103]);
  });
});

describe("model reuse between draws", () => {
  const bars = [bar(0), bar(60)];
  const rows = [row(0, [100, 101], [3, 4], [1, 2])];
  const now = (T0 + 10_000) * 1000;
  const none: StreamTrade[] = [];
  const base = (caches: FootprintCaches, over: Partial<FootprintInput> = {}) =>
    buildFootprint(input({ bars, rows, trades: none, caches, settings: { minValue: 0 }, ...over }));

  it.each<[string, Partial<FootprintInput>, boolean]>([
    ["same inputs, a fresh but equal settings record, a later time", { settings: { minValue: 0 }, nowMs: now + 5000 }, true],
    ["a view moved over the same bars", { xMin: -20, xMax: 660 }, true],
    ["a view moved off a bar", { xMin: 30 }, false],
    ["a changed setting", { settings: { minValue: 1 } }, false],
    ["another preset", { presetId: "delta" }, false],
    ["a longer bar list", { bars: [...bars, bar(120)] }, false],
  ])("%s: reused %s", (_, over, reused) => {
    const caches = new FootprintCaches();
    const first = base(caches);
    expect(base(caches, over) === first).toBe(reused);
  });

  // closed bars keep their cells from build to build: what a build gives must not depend on that
  const strip = (m: ReturnType<typeof buildFootprint>) => m.bars.map((b) => ({ ...b, full: [...b.full], cells: b.cells.map((c) => ({ ...c })) }));
  it.each<[string, Partial<FootprintInput>, Partial<FootprintInput>]>([
    ["a pan", { xMin: -60, xMax: 600 }, { xMin: 0, xMax: 660 }],
    ["a changed price range", {}, { yMin: 100.5 }],
    ["a preset with another imbalance, POC and filters", { presetId: "volume", settings: { showValueArea: true } },
      { presetId: "bid-ask-imbalance", clusterMode: "delta", pocBasis: "delta", filters: [{ dataType: "bid", minValue: 2, backgroundColor: "#ff0000" }] }],
    ["filters taken away", { filters: [{ dataType: "volume", minValue: 1, backgroundColor: "#00ff00" }] }, { filters: [] }],
    ["trade counts", {}, { presetId: "trades" }],
  ])("after %s a build equals a fresh one", (_, first, second) => {
    const many = [bar(-60), bar(0), bar(60), bar(120)];
    const rowsAll = [row(-60, [99, 100], [1, 2], [3, 1]), row(0, [100, 101, 104], [3, 4, 1], [1, 2, 5]), row(60, [100, 101], [2, 2], [9, 1])];
    const caches = new FootprintCaches();
    buildFootprint(input({ bars: many, rows: rowsAll, trades: none, caches, ...first }));
    const again = buildFootprint(input({ bars: many, rows: rowsAll, trades: none, caches, ...first, ...second }));
    const fresh = buildFootprint(input({ bars: many, rows: rowsAll, trades: none, ...first, ...second }));
    expect(strip(again)).toEqual(strip(fresh));
  });

  it("takes in a bar made from trades that a moved view brings in, and keeps it while it stays drawn", () => {
    const caches = new FootprintCaches();
    const live = [trade(120.5, 100, 2, false)];
    const at = (xMin: number, xMax: number) => buildFootprint(input({ bars, rows, trades: live, caches, xMin, xMax, nowMs: (T0 + 121) * 1000 }));
    expect(at(-10, 100).bars.map((b) => b.bar.x - T0)).toEqual([0, 60]);
    const moved = at(-10, 150);
    expect(moved.bars.map((b) => b.bar.x - T0)).toEqual([0, 60, 120]);
    expect(at(-5, 155)).toBe(moved);
  });

  it("rebuilds when the bar list grows in place", () => {
    const caches = new FootprintCaches();
    const own = [bar(0), bar(60)];
    const first = buildFootprint(input({ bars: own, rows, trades: none, caches }));
    own.push(bar(120));
    expect(buildFootprint(input({ bars: own, rows, trades: none, caches }))).not.toBe(first);
  });

  it("rebuilds at a later time while a trade of the forming bar lies ahead of the clock", () => {
    const caches = new FootprintCaches();
    const live = [trade(60.5, 100, 2, false)];
    const early = buildFootprint(input({ bars, rows, trades: live, caches, nowMs: (T0 + 60.2) * 1000 }));
    expect(early.bars[1].cells).toHaveLength(0);
    const later = buildFootprint(input({ bars, rows, trades: live, caches, nowMs: (T0 + 61) * 1000 }));
    expect(later).not.toBe(early);
    expect(later.bars[1].cells.map((c) => c.cell.ask)).toEqual([2]);
  });
});

import { describe, expect, it } from "vitest";
import { bucketedLiquidations, dataPaneUpdate, whaleRetailDelta, type PaneData } from "./paneData";

const H = 3600;
const base: PaneData = { bars: [], candles: [], oi: [], stats: [], heatmap: [], liquidations: [], intervalSec: 60 };
const with_ = (p: Partial<PaneData>): PaneData => ({ ...base, ...p });
const values = (type: string, r: Record<string, unknown> | undefined, d: PaneData) => {
  const f = dataPaneUpdate(type, r, d).fill;
  return f && f.kind === "one" ? { x: f.x, v: f.values } : f;
};

describe("data panes", () => {
  it("participation ratio and transfer of contracts per bar", () => {
    const d = with_({
      bars: [{ x: 60, vb: 60, vs: 40 }, { x: 120, vb: 60, vs: 40 }, { x: 180, vb: 50, vs: 50 }, { x: 240 }],
      oi: [{ t: 60, c: 1000 }, { t: 120, c: 970 }, { t: 180, c: 1100 }],
    });
    expect(values("participationratio", {}, d)).toEqual({ x: [60, 120, 180, 240], v: [0, -0.3, 1.3, 0] });
    // volume 100 with change -30 gives 70, with change 130 gives 30; a bar without a record has change 0
    expect(values("transferofcontracts", {}, d)).toEqual({ x: [60, 120, 180, 240], v: [100, 70, 30, 0] });
    expect(dataPaneUpdate("participationratio", {}, with_({ bars: d.bars })).fill).toBeUndefined();
  });

  it("the candle's buy and sell volume come before the bar's", () => {
    const d = with_({ bars: [{ x: 60, vb: 1, vs: 1 }, { x: 120, vb: 1, vs: 1 }], candles: [{ open_time: 120, vb: 7, vs: 3 }], oi: [{ t: 60, c: 0 }, { t: 120, c: 5 }] });
    expect(values("participationratio", {}, d)).toEqual({ x: [60, 120], v: [0, 0.5] });
  });

  it("anchored OI restarts at each anchor period and counts the first record after it", () => {
    const t0 = Date.UTC(2024, 0, 1) / 1000;
    const oi = [0, 1, 2, 3, 4, 5, 6].map((h, i) => ({ t: t0 + h * H, c: i * 10 }));
    // anchor 4H with the session at 02:00: periods start at 02:00 and 06:00
    expect(values("anchoredoi", { anchor: "4H", sessionStartHour: 2 }, with_({ oi }))).toEqual({ x: oi.slice(1).map((o) => o.t), v: [10, 10, 20, 30, 40, 10] });
  });

  it.each([
    ["equal bid and ask depth", [5, 5], 0],
    ["bids only", [5, 0], 1],
    ["nothing", [0, 0], 0],
  ])("net longs/shorts from the statistics: %s", (_n, [b, a], want) => {
    const stats = [{ t: 60, bs: [0, 0, 0, b], as: [0, 0, 0, a] }];
    expect(values("netls", {}, with_({ stats }))).toEqual({ x: [60], v: [want] });
  });
  it("net longs without book history falls back to the statistics at the same band", () => {
    expect(values("netlongs", { depthIndex: 1.4 }, with_({ stats: [{ t: 60, bs: [1, 2, 3] }] }))).toEqual({ x: [60], v: [2] });
  });

  it("liquidations by value or count, below the least value counted 0", () => {
    const stats = [{ t: 60, lb: 5, ls: 2, tlb: 1, tls: 9 }];
    expect(dataPaneUpdate("liquidations", { minValue: 3 }, with_({ stats })).fill).toEqual({ kind: "two", x: [60], up: [5], down: [0] });
    expect(dataPaneUpdate("liquidations", { mode: "count" }, with_({ stats })).fill).toEqual({ kind: "two", x: [60], up: [1], down: [-9] });
  });

  it("funding in percent; turning anomalies off leaves no boxes", () => {
    const funding = Array.from({ length: 40 }, (_, i) => ({ t: i * 60, rate: i === 35 ? 0.05 : 0.0001 }));
    const on = dataPaneUpdate("funding", {}, with_({ funding }));
    expect((on.fill as { values: number[] }).values[35]).toBeCloseTo(5);
    expect(on.anomalies.map((a) => a.x)).toContain(35 * 60);
    expect(dataPaneUpdate("funding", { highlightAnomalies: false }, with_({ funding })).anomalies).toEqual([]);
  });

  it("whale versus retail: matching times only, none when nothing matches", () => {
    const ratios = { global: [{ t: 60, long: 0.5 }, { t: 125, long: 0.4 }], top_position: [{ t: 130, long: 0.7 }, { t: 300, long: 0.9 }] };
    expect(whaleRetailDelta(ratios, 60)).toEqual({ x: [120], y: [0.7 - 0.4] });
    expect(whaleRetailDelta({ global: [{ t: 0, long: 1 }], top_position: [{ t: 600, long: 1 }] }, 60)).toBeUndefined();
    expect(dataPaneUpdate("whaleretaildelta", {}, with_({ ratios: { global: [{ t: 0, long: 1 }], top_position: [{ t: 600, long: 1 }] } })).fill).toBeUndefined();
  });

  it("long/short ratio lines at bar times; a missing list empties its line", () => {
    const f = dataPaneUpdate("longshortratio", {}, with_({ ratios: { global: [{ t: 61, ratio: 1.2 }, { t: 100, ratio: 1.3 }] } })).fill;
    expect(f).toEqual({ kind: "three", global: { x: [60, 60], y: [1.2, 1.3] }, top: { x: [], y: [] }, account: { x: [], y: [] } });
  });

  it.each([
    ["10 bars are never capped", 10, 100],
    ["11 bars of total 1 but one long of 100: capped at 30", 11, 30],
  ])("bucketed liquidations: %s", (_n, count, want) => {
    const list = Array.from({ length: count }, (_, i) => ({ t: i * 60, lb: i === 0 ? [100] : [0.5], sb: i === 0 ? [0] : [0.5] }));
    expect(bucketedLiquidations(list, {}, 60).long[0]).toBe(want);
  });
  it("bucketed liquidations from the least bucket, counts in count mode", () => {
    const list = [{ t: 61, lb: [1, 2, 3], sb: [4, 5], lc: [7, 8], sc: [9] }, { t: 100, lb: [0, 0, 10] }];
    expect(bucketedLiquidations(list, { minBucket: 1 }, 60)).toEqual({ x: [60], long: [15], short: [-5] });
    expect(bucketedLiquidations(list, { mode: "count" }, 60)).toEqual({ x: [60], long: [15], short: [-9] });
  });
});

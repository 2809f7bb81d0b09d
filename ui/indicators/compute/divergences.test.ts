import { describe, expect, it } from "vitest";
import { wilderRsi } from "./classic";
import { computeCvdDivergence, computeDeltaDivergence, computeOrderflowsDivergence, computeRsiDivergence, cumulativeDelta } from "./divergences";
import { bar, barsOfCloses, randomWalk, settingsWith, T0 } from "./testing";
import type { Computation, IndicatorBar, LineRecord, PointSeries } from "./types";

const run = (fn: Computation, patches: Record<string, Record<string, unknown>>, bars: IndicatorBar[]) =>
  fn(bars, settingsWith(patches), {}, 1, {}) as Record<string, unknown>;
const xsOf = (p: unknown) => (p as PointSeries).x;
const idx = (x: number) => (x - T0) / 60;

/** Bars with the given highs (lows one below, flat opens and closes) and deltas. */
const fromHighs = (highs: number[], deltas: Record<number, number> = {}) =>
  highs.map((h, i) => bar(T0 + i * 60, h - 0.5, h, h - 1, h - 0.5, { delta: deltas[i] ?? 0 }));

describe("delta divergence", () => {
  // Swing highs at 3 (20) and 9 (22) with P = 2.
  const highs = [10, 11, 12, 20, 12, 11, 10, 11, 12, 22, 12, 11];
  it.each([
    ["both positive, the later smaller", 800, 500, [9]],
    ["the earlier swing's delta 0", 0, 500, []],
    ["the later delta 0", 800, 0, []],
    ["positive then negative", 800, -100, [9]],
    ["negative then positive", -100, 500, []],
    ["both negative, the later smaller", -100, -200, [9]],
    ["both positive, the later larger", 500, 800, []],
  ])("%s", (_n, e, d, at) => {
    const out = run(computeDeltaDivergence, { deltaDivergence: {} }, fromHighs(highs, { 3: e, 9: d }));
    expect(xsOf(out.divergenceBearish).map(idx)).toEqual(at);
    expect(xsOf(out.divergenceBullish)).toEqual([]);
  });

  it("places a bearish point above the high by the marker offset", () => {
    const bars = fromHighs(highs, { 3: 800, 9: 500 });
    const y = (run(computeDeltaDivergence, { deltaDivergence: {} }, bars).divergenceBearish as PointSeries).y[0];
    const meanRange = 1; // every bar's range is 1
    expect(y).toBeCloseTo(22 + Math.max(1 * 0.2, meanRange * 0.28, (22 - 9) * 0.00035), 12);
  });

  it("a second signal within 3 bars is dropped and does not move the last signal", () => {
    const h = [10, 11, 20, 12, 22, 13, 24, 12, 26, 12, 11, 10];
    const out = run(computeDeltaDivergence, { deltaDivergence: { localExtremumPeriod: 1 } }, fromHighs(h, { 2: 800, 4: 500, 6: 300, 8: 100 }));
    expect(xsOf(out.divergenceBearish).map(idx)).toEqual([4, 8]);
  });

  it("needs more than 10 bars and a later bar on each side of a swing", () => {
    expect(run(computeDeltaDivergence, { deltaDivergence: {} }, fromHighs(highs.slice(0, 10), { 3: 800, 9: 500 }))).toEqual({});
    const cut = fromHighs([...highs.slice(0, 10), 21], { 3: 800, 9: 500 });
    expect(xsOf(run(computeDeltaDivergence, { deltaDivergence: {} }, cut).divergenceBearish)).toEqual([]);
  });
});

describe("CVD divergence", () => {
  it("cumulative delta restarts with each UTC day under 'day'", () => {
    const day = 86400;
    const bars = [bar(T0, 1, 1, 1, 1, { delta: 2 }), bar(T0 + 60, 1, 1, 1, 1, { delta: 3 }), bar(T0 + day, 1, 1, 1, 1, { delta: 7 })];
    expect(cumulativeDelta(bars, "day")).toEqual([2, 5, 7]);
    expect(cumulativeDelta(bars, "none")).toEqual([2, 5, 12]);
    expect(cumulativeDelta(bars, "month")).toEqual([2, 5, 12]);
  });

  // Fractal highs at 3, 8 and 13, each higher; the cumulative delta is equal at all three.
  const highs = [10, 10, 10, 20, 10, 10, 10, 10, 22, 10, 10, 10, 10, 24, 10, 10, 10, 10];
  const bars = fromHighs(highs, { 3: 5 });
  it("equal cumulative deltas count; a signal bar serving again as earlier swing is added again", () => {
    const out = run(computeCvdDivergence, { cvdDivergence: { resetPeriod: "none" } }, bars);
    expect(xsOf(out.cvdBearish).map(idx)).toEqual([3, 8, 8, 13]);
    expect((out.cvdBearishLines as LineRecord[]).map((l) => l.x.map(idx))).toEqual([[3, 8], [8, 13]]);
    expect(xsOf(out.cvdBullish)).toEqual([]);
  });

  it("a rising cumulative delta at the later swing gives no bearish divergence; lines need showLines", () => {
    const rising = fromHighs(highs, { 3: 5, 6: 1 });
    const out = run(computeCvdDivergence, { cvdDivergence: { resetPeriod: "none", showLines: false } }, rising);
    expect(xsOf(out.cvdBearish).map(idx)).toEqual([8, 13]);
    expect(out.cvdBearishLines).toEqual([]);
  });

  it("a fractal size of 3 needs one later bar only", () => {
    const h = [...highs.slice(0, 14), 10];
    const w1 = run(computeCvdDivergence, { cvdDivergence: { resetPeriod: "none", fractalSize: 3 } }, fromHighs(h, { 3: 5 }));
    const w2 = run(computeCvdDivergence, { cvdDivergence: { resetPeriod: "none", fractalSize: 5 } }, fromHighs(h, { 3: 5 }));
    expect(xsOf(w1.cvdBearish).map(idx)).toContain(13);
    expect(xsOf(w2.cvdBearish).map(idx)).not.toContain(13);
  });
});

describe("orderflows divergence", () => {
  // Strictly falling highs except local highs at 12 (100) and 15 (99.95); every bar falls with delta −1.
  const build = (d15: number) =>
    Array.from({ length: 25 }, (_, i) => {
      const h = i === 12 ? 100 : i === 15 ? 99.95 : 95 - i * 0.1;
      return bar(T0 + i * 60, h - 0.2, h, h - 1, h - 0.4, { delta: i === 15 ? d15 : -1 });
    });
  const base = { lookbackPeriod: 10, localExtremumPeriod: 1 };
  it.each([
    ["the default tolerance of 0.1 %", {}, -5, [15]],
    ["a stored tolerance of 0 counts as 0.1 %", { priceTolerancePct: 0 }, -5, [15]],
    ["a tolerance of 0.01 %", { priceTolerancePct: 0.01 }, -5, []],
    ["a positive delta", {}, 5, []],
  ])("a retest 0.05 %% below the previous high with %s", (_n, patch, d, at) => {
    const out = run(computeOrderflowsDivergence, { orderflowsDivergence: { ...base, ...patch } }, build(d));
    expect(xsOf(out.orderflowsBearish).map(idx)).toEqual(at);
    expect(xsOf(out.orderflowsBullish)).toEqual([]);
  });

  it("draws the line from the previous high and keeps no signal in the first look-back bars", () => {
    const out = run(computeOrderflowsDivergence, { orderflowsDivergence: { ...base } }, build(-5));
    const off = (100 - (95 - 24 * 0.1 - 1)) * 0.015;
    expect(out.orderflowsBearishLines).toEqual([{ x: [T0 + 12 * 60, T0 + 15 * 60], y: [100 + off, 99.95 + off] }]);
    const late = run(computeOrderflowsDivergence, { orderflowsDivergence: { lookbackPeriod: 20, localExtremumPeriod: 1 } }, build(-5));
    expect(xsOf(late.orderflowsBearish)).toEqual([]);
  });
});

describe("RSI divergence", () => {
  const closes = randomWalk(300, 5);
  const bars = barsOfCloses(closes);
  it("each bullish point is a lower close with a higher RSI at a pivot low, G bars or more after the one before", () => {
    const out = run(computeRsiDivergence, { rsiDivergence: { lookback: 300 } }, bars);
    const rsi = wilderRsi(closes, 14);
    const lines = out.rsiBullishLines as LineRecord[];
    expect(lines.length).toBeGreaterThan(0);
    for (const l of lines) {
      const [a, b] = l.x.map(idx);
      expect(b - a).toBeGreaterThanOrEqual(4);
      expect(closes[b]).toBeLessThan(closes[a]);
      expect(rsi[b]).toBeGreaterThan(rsi[a]);
      for (const p of [a, b]) for (let j = p - 3; j <= p + 3; j++) if (j !== p) expect(closes[p]).toBeLessThan(closes[j]);
    }
    expect(xsOf(out.rsiBullish)).toEqual(lines.map((l) => l.x[1]));
  });

  it("reads its period from the rsi record; without lines the line keys carry no value", () => {
    const a = run(computeRsiDivergence, { rsiDivergence: { lookback: 300, showLines: false }, rsi: { period: 5, enabled: false } }, bars);
    expect("rsiBullishLines" in a || "rsiBearishLines" in a).toBe(false);
    const b = run(computeRsiDivergence, { rsiDivergence: { lookback: 300 }, rsi: { period: 5, enabled: false } }, bars);
    expect(a.rsiBullish).toEqual(b.rsiBullish);
    const c = run(computeRsiDivergence, { rsiDivergence: { lookback: 300 } }, bars);
    expect(c.rsiBullish).not.toEqual(b.rsiBullish);
  });

  it("needs ten bars", () => {
    expect(run(computeRsiDivergence, { rsiDivergence: {} }, bars.slice(0, 9))).toEqual({});
  });
});

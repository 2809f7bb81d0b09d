// The stacked imbalance keeps its scan between runs; here every run over a growing
// (or live-updated) bar list is compared with a plain scan written out in full.
import { describe, expect, it } from "vitest";
import { aggregateClusterLevels, clusterRowOf } from "./helpers";
import { computeStackedImbalance, imbalanceRatio, imbalanceRuns, type StackedImbalanceLine } from "./orderflowLevels";
import { numberParam, stepOf, wholeParam, type Rec } from "./params";
import { richBars, settingsWith, T0 } from "./testing";
import type { IndicatorBar, IndicatorContext } from "./types";

/** The scan from scratch: bars in order, every open line tested against every bar. */
function plainScan(bars: readonly IndicatorBar[], r: Rec, ctx: IndicatorContext, priceStep: number): StackedImbalanceLine[] {
  const n = bars.length;
  const R = imbalanceRatio(r.imbalanceRatio);
  const N = wholeParam(r.consecutiveLevels, 3, { min: 2 });
  const M = numberParam(r.minVolume, 0, { min: 0 });
  const D = numberParam(r.lookbackDays, 0, { min: 0, max: 365 });
  const step = stepOf(priceStep, ctx.clusterPriceStep, ctx.tickSize);
  const H = (ctx.intervalSec as number) / 2;
  const last = bars[n - 1];
  let first = 0;
  if (D > 0) first = Math.max(0, bars.findIndex((b) => b.x >= last.x - D * 86400));
  first = Math.max(first, n - 4000);
  const open = [new Map<number, { start: number; volume: number; totalVolume: number }>(), new Map<number, { start: number; volume: number; totalVolume: number }>()];
  const closed: StackedImbalanceLine[] = [];
  for (let i = first; i < n; i++) {
    const bar = bars[i];
    const row = clusterRowOf(bar);
    if (!row) continue;
    const levels = aggregateClusterLevels(row, step);
    if (i !== n - 1) {
      for (const side of [0, 1]) {
        for (const [price, l] of [...open[side]]) {
          if (price < bar.l || price > bar.h) continue;
          open[side].delete(price);
          closed.push({ price, startX: bars[l.start].x + H, endX: bar.x - H, isBuy: side === 0, volume: l.volume, totalVolume: l.totalVolume, isActive: false });
        }
      }
    }
    for (const buy of [true, false]) {
      for (const run of imbalanceRuns(levels, R, r.ignoreZeroValues === true, buy)) {
        const tot = run.reduce((a, [, v]) => a + v, 0);
        if (run.length < N || tot < M) continue;
        for (const [k, v] of run) {
          const price = levels[k].price + step / 2;
          const side = open[buy ? 0 : 1];
          if (!side.has(price)) side.set(price, { start: i, volume: v, totalVolume: tot });
        }
      }
    }
  }
  const lines = [...closed];
  for (const side of [0, 1]) {
    for (const [price, l] of open[side]) {
      lines.push({ price, startX: bars[l.start].x + H, endX: last.x + H, isBuy: side === 0, volume: l.volume, totalVolume: l.totalVolume, isActive: true });
    }
  }
  return lines.length > 1200 ? lines.sort((a, b) => a.endX - b.endX || a.startX - b.startX).slice(-1200) : lines;
}

/** Bars that each open lines on a fresh ladder of prices and now and then sweep back over older ones. */
function ladders(n: number, interval: number): IndicatorBar[] {
  return Array.from({ length: n }, (_, i) => {
    const p0 = 1000 + (i % 97) * 4 + (i % 5);
    const sweep = i % 41 === 40;
    return {
      x: T0 + i * interval, o: p0, c: p0 + 2, h: sweep ? p0 + 300 : p0 + 3, l: sweep ? p0 - 300 : p0,
      vp: { p: [p0, p0 + 1, p0 + 2, p0 + 3], b: [0, 10, 10, 10], s: [30, 30, 30, 0] },
    };
  });
}

/** A bar of the same time with another row, as a live update of the forming bar brings it. */
const reformed = (b: IndicatorBar): IndicatorBar =>
  b.vp ? { ...b, h: b.h + 1, vp: { p: b.vp.p, b: b.vp.b.map((v) => v * 2), s: [...b.vp.s].reverse() } } : b;

describe("stacked imbalance, kept scan against a plain scan", () => {
  it.each([
    ["a random walk, whole history", richBars(260, 16, 11, 0.5, 60), 60, {}, { from: 3, live: false }],
    ["a random walk with the forming bar updated live", richBars(200, 16, 5, 0.5, 60), 60, {}, { from: 3, live: true }],
    ["look-back days moving the start", richBars(240, 14, 9, 0.5, 21600), 21600, { lookbackDays: 6 }, { from: 3, live: true }],
    ["zero values ignored, a least run volume", richBars(200, 16, 21, 0.5, 60), 60, { ignoreZeroValues: true, minVolume: 800, imbalanceRatio: 120 }, { from: 3, live: false }],
    ["more lines than the cap, with sweeps", ladders(460, 60), 60, {}, { from: 420, live: true }],
    ["the 4,000-bar span sliding", ladders(4006, 60), 60, { imbalanceRatio: 110 }, { from: 3998, live: true }],
  ])("%s", (_name, all, interval, patch, { from, live }) => {
    const settings = settingsWith({ stackedImbalance: patch });
    const ctx: IndicatorContext = { clusterPriceStep: 0.5, intervalSec: interval };
    const record = settings.stackedImbalance as Rec;
    // Warm the kept scan over the first bars, then grow one bar per run.
    computeStackedImbalance(all.slice(0, from), settings, ctx, 0.5, {});
    for (let k = from; k <= all.length; k++) {
      if (live) {
        const forming = [...all.slice(0, k - 1), reformed(all[k - 1])];
        expect(computeStackedImbalance(forming, settings, ctx, 0.5, {}).stackedImbalanceLines).toEqual(plainScan(forming, record, ctx, 0.5));
      }
      const bars = all.slice(0, k);
      expect(computeStackedImbalance(bars, settings, ctx, 0.5, {}).stackedImbalanceLines).toEqual(plainScan(bars, record, ctx, 0.5));
    }
  }, 60_000);

  it("starts afresh when an earlier bar is replaced", () => {
    const all = richBars(120, 16, 4, 0.5, 60);
    const settings = settingsWith({ stackedImbalance: {} });
    const ctx: IndicatorContext = { clusterPriceStep: 0.5, intervalSec: 60 };
    computeStackedImbalance(all, settings, ctx, 0.5, {});
    const changed = all.map((b, i) => (i === 30 ? reformed(b) : b));
    expect(computeStackedImbalance(changed, settings, ctx, 0.5, {}).stackedImbalanceLines).toEqual(plainScan(changed, settings.stackedImbalance as Rec, ctx, 0.5));
  });
});

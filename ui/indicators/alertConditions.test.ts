import { describe, expect, it } from "vitest";
import { createAlertState, evaluateIndicatorAlerts, type AlertInputs, type IndicatorAlertOut } from "./alertConditions";

type Rec = Record<string, unknown>;
const rule = (eventType: string, extra: Rec = {}) => ({ enabled: true, eventType, mode: "repeat", sound: "bell", ...extra });
const bars = (lastX: number, close: number, n = 3) => Array.from({ length: n }, (_, i) => ({ x: lastX - (n - 1 - i) * 60, c: close }));

interface Step {
  results?: Rec;
  close?: number;
  lastX?: number;
  at?: number;
  symbol?: string;
  settings?: Rec;
  diamonds?: AlertInputs["diamonds"];
  liqLines?: AlertInputs["liqLines"];
}

/** Runs scripted steps on one chart's state; answers the events of each step. */
function run(settings: Rec, steps: Step[], start = 0): IndicatorAlertOut[][] {
  const state = createAlertState(start);
  return steps.map((s) => {
    const out: IndicatorAlertOut[] = [];
    evaluateIndicatorAlerts(
      state,
      {
        results: s.results,
        bars: s.close === undefined ? [] : bars(s.lastX ?? 6000, s.close),
        symbol: s.symbol ?? "BTCUSDT",
        settings: s.settings ?? settings,
        priceStep: 0.1,
        diamonds: s.diamonds,
        liqLines: s.liqLines,
      },
      s.at ?? start,
      (e) => out.push(e),
    );
    return out;
  });
}

const pts = (...xy: [number, number][]) => ({ x: xy.map((p) => p[0]), y: xy.map((p) => p[1]) });

describe("count-rise conditions", () => {
  const s = { absorptionAlpha: { enabled: true, alertRules: [rule("new_signal")] } };
  const res = (long: [number, number][], short: [number, number][] = []) => ({ absorptionAlphaPoints: { long: pts(...long), short: pts(...short) } });

  it("fires only for points at or after the baseline, once per rise, after a steady evaluation", () => {
    const ev = run(s, [
      { close: 10, results: res([[1000, 5]]) }, // count stored (1), baseline 6000
      { close: 10, results: res([[1000, 5]]) }, // steady
      { close: 10, results: res([[1000, 5], [2000, 6]]) }, // old point: no event
      { close: 10, results: res([[1000, 5], [2000, 6]]) }, // steady
      { close: 10, lastX: 6120, results: res([[1000, 5], [2000, 6], [6000, 7]], [[6060, 4]]) }, // +2
      { close: 10, lastX: 6120, results: res([[1000, 5], [2000, 6], [6000, 7]], [[6060, 4], [6100, 3]]) }, // not steady: swallowed
    ]);
    expect(ev.map((e) => e.length)).toEqual([0, 0, 0, 0, 1, 0]);
    expect(ev[4][0]).toMatchObject({ kind: "indicator", indicatorId: "absorptionAlpha", eventType: "new_signal", price: 4, direction: "bearish", detail: "+2", sound: "bell", mode: "repeat" });
  });

  it("divergences fire a single rise without detail, bullish only when strictly later", () => {
    const d = { rsiDivergence: { enabled: true, alertRules: [rule("new_divergence")] } };
    const ev = run(d, [
      { close: 10, results: { rsiBullish: pts(), rsiBearish: pts() } },
      { close: 10, results: { rsiBullish: pts(), rsiBearish: pts() } },
      { close: 10, lastX: 6120, results: { rsiBullish: pts([6060, 8]), rsiBearish: pts([6060, 9]) } },
    ]);
    expect(ev[2]).toEqual([expect.objectContaining({ indicatorId: "rsiDivergence", price: 9, direction: "bearish" })]);
    expect(ev[2][0].detail).toBeUndefined();
  });
});

describe("zones, lines and levels", () => {
  it("FVG fires a zone the close lies in once, honours the timeframe switches, and again after a switch-off", () => {
    const zones = { fvgZones: [{ id: "a", lower: 9, upper: 11, isBullish: true }, { id: "b", lower: 9, upper: 11, timeframe: "4h", isBullish: false }] };
    const on = { fvg: { enabled: true, alert4H: false, alertRules: [rule("zone_approached")] } };
    const off = { fvg: { ...on.fvg, enabled: false } };
    const ev = run(on, [{ close: 10, results: zones }, { close: 10, results: zones }, { close: 10, results: zones, settings: off }, { close: 10, results: zones }]);
    expect(ev.map((e) => e.length)).toEqual([1, 0, 0, 1]);
    expect(ev[0][0]).toEqual({ kind: "fvg", symbol: "BTCUSDT", zoneId: "a", timeframe: "base", isBullish: true, price: 10, sound: "bell", mode: "repeat" });
  });

  it("stacked imbalance arms first, then fires on its side within the tolerance", () => {
    const lines = { stackedImbalanceLines: [{ price: 100, startX: 100, isBuy: true, isActive: true, volume: 5000 }] };
    const s = { stackedImbalance: { enabled: true, alertEnabled: true } };
    const ev = run(s, [{ close: 100.04, results: lines }, { close: 100.04, results: lines }, { close: 100.04, results: lines }]);
    expect(ev.map((e) => e.length)).toEqual([0, 1, 0]);
    expect(ev[1][0]).toEqual({ kind: "stackedImbalance", symbol: "BTCUSDT", lineKey: "SELL_100.00000000_100", isBuy: true, price: 100, volume: 5000 });
  });

  it("session levels wait for the gate and one evaluation, need an approach, skip the open levels", () => {
    const s = { sessionLevels: { enabled: true, alertRules: [rule("level_touched")] } };
    const res = { sessionLevelLines: [{ key: "PDH", y: [100, 100] }, { key: "DO", y: [100, 100] }] };
    const ev = run(s, [
      { close: 100, results: res, at: 1000 }, // gate
      { close: 99, results: res, at: 6000 }, // arms
      { close: 100, results: res, at: 6100 }, // touch
      { close: 99, results: res, at: 6200 },
      { close: 100, results: res, at: 6300 }, // same key: no second event
    ]);
    expect(ev.map((e) => e.length)).toEqual([0, 0, 1, 0, 0]);
    expect(ev[2][0]).toMatchObject({ indicatorId: "sessionLevels", eventType: "level_touched", price: 100, detail: "PDH" });
  });

  it("liquidation levels describe side, tier and leverage range", () => {
    const r = { enabled: true, showLongsLow: true, leverageLowFrom: 1, leverageLowTo: 20, alertRules: [rule("level_touched")] };
    const liqLines = [{ tier: "low" as const, side: "long" as const, sizeTier: 1, price: 50, startX: 10, crossed: false }];
    const ev = run({ liqLevels: r }, [{ close: 52, liqLines, at: 6000 }, { close: 50.02, liqLines, at: 6100 }]);
    expect(ev[1]).toEqual([expect.objectContaining({ indicatorId: "liqLevels", price: 50, detail: "Longs Low (1x–20x)" })]);
  });
});

describe("oscillators", () => {
  it("RSI fires on entering a zone, 70 counts as overbought, straight to oversold fires oversold", () => {
    const s = { rsi: { enabled: true, alertRules: [rule("overbought"), rule("oversold")] } };
    const v = (y: number) => ({ rsi: pts([1, y]) });
    const ev = run(s, [{ close: 5, results: v(50) }, { close: 5, results: v(70) }, { close: 5, results: v(20) }, { close: 5, results: v(50) }]);
    expect(ev.map((e) => e.map((x) => x.eventType))).toEqual([[], ["overbought"], ["oversold"], []]);
    expect(ev[1][0].detail).toBe("RSI 70.0");
  });

  it("MACD equal to its signal counts as below", () => {
    const s = { macd: { enabled: true, alertRules: [rule("signal_cross_up"), rule("signal_cross_down")] } };
    const m = (a: number, b: number) => ({ macd: { macd: [a], signal: [b] } });
    const ev = run(s, [{ close: 1, results: m(1, 2) }, { close: 1, results: m(3, 2) }, { close: 1, results: m(2, 2) }]);
    expect(ev.map((e) => e.map((x) => x.direction))).toEqual([[], ["bullish"], ["bearish"]]);
  });

  it("Bollinger touches use twice the price step", () => {
    const s = { bb: { enabled: true, alertRules: [rule("upper_touch")] } };
    const b = { bbUpper: pts([1, 110]), bbLower: pts([1, 90]) };
    const ev = run(s, [{ close: 100, results: b }, { close: 109.8, results: b }]);
    expect(ev[1]).toEqual([expect.objectContaining({ eventType: "upper_touch", detail: "BB Upper 110.00", price: 109.8 })]);
  });
});

describe("diamond signals and resets", () => {
  const diamondRules = ["diamond_long", "diamond_short", "double_diamond_long", "double_diamond_short"].map((id) => rule(id, { sound: "trumpet" }));
  const sig = (t: number) => ({ candleTime: t, type: "long" as const, isDouble: false, perpDom: 41.6, spotDom: 70.2 });

  it("signals present at the first computation are history; only later ones fire", () => {
    const s = { diamondAlerts: { enabled: true, alertRules: diamondRules } };
    const ev = run(s, [{ close: 10, diamonds: [sig(5880), sig(5940)] }, { close: 10, diamonds: [sig(5880), sig(5940), sig(6000)] }]);
    expect(ev[0]).toEqual([]);
    expect(ev[1]).toEqual([
      expect.objectContaining({ indicatorId: "diamondAlerts", eventType: "diamond_long", price: 10, sound: "trumpet", detail: "💎 Diamond Long | Perp: 42% Spot: 70%" }),
    ]);
  });

  it("a symbol change starts the bookkeeping again, with fresh gates", () => {
    const s = { fvg: { enabled: true, alertRules: [rule("zone_approached")] } };
    const zones = { fvgZones: [{ id: "a", lower: 9, upper: 11 }] };
    const ev = run(s, [{ close: 10, results: zones }, { close: 10, results: zones, symbol: "ETHUSDT" }, { close: 10, results: zones, symbol: "ETHUSDT" }]);
    expect(ev.map((e) => e.length)).toEqual([1, 1, 0]);
    expect(ev[1][0].symbol).toBe("ETHUSDT");
  });
});

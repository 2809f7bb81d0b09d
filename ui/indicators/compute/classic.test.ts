import { describe, expect, it } from "vitest";
import {
  computeBollingerBands, computeEma, computeMacd, computeRsi, computeSessionLevels, computeSma, computeVwap, emaFromFirst, wilderRsi,
} from "./classic";
import { bar, barsOfCloses, randomWalk, settingsWith, T0 } from "./testing";
import type { IndicatorBar, PointSeries } from "./types";

const run = (fn: typeof computeSma, key: string, patch: Record<string, unknown>, bars: IndicatorBar[]) =>
  fn(bars, settingsWith({ [key]: patch }), {}, 1, {}) as Record<string, unknown>;
const ys = (p: unknown) => (p as PointSeries).y;
const xs = (p: unknown) => (p as PointSeries).x;

// Naive references, written from the definitions and nothing else.
function refSma(c: number[], n: number) {
  return c.map((_, i) => (i + 1 >= n ? c.slice(i + 1 - n, i + 1).reduce((a, b) => a + b, 0) / n : undefined));
}
function refEma(c: number[], n: number) {
  const a = 2 / (n + 1);
  const out: (number | undefined)[] = [];
  c.forEach((v, i) => {
    if (i < n - 1) out.push(undefined);
    else if (i === n - 1) out.push(c.slice(0, n).reduce((s, x) => s + x, 0) / n);
    else out.push(v * a + (out[i - 1] as number) * (1 - a));
  });
  return out;
}
function refBollinger(c: number[], n: number, k: number) {
  return c.map((_, i) => {
    if (i + 1 < n) return undefined;
    const w = c.slice(i + 1 - n, i + 1);
    const m = w.reduce((a, b) => a + b, 0) / n;
    const sd = Math.sqrt(w.reduce((a, b) => a + (b - m) ** 2, 0) / n);
    return [m, m + k * sd, m - k * sd];
  });
}
function refRsi(c: number[], n: number) {
  const out: number[] = c.map(() => NaN);
  if (c.length <= n) return out;
  let g = 0;
  let l = 0;
  for (let i = 1; i <= n; i++) {
    const d = c[i] - c[i - 1];
    if (d > 0) g += d;
    else l += -d;
  }
  g /= n;
  l /= n;
  out[n] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  for (let i = n + 1; i < c.length; i++) {
    const d = c[i] - c[i - 1];
    g = (g * (n - 1) + Math.max(d, 0)) / n;
    l = (l * (n - 1) + Math.max(-d, 0)) / n;
    out[i] = l === 0 ? 100 : 100 - 100 / (1 + g / l);
  }
  return out;
}
function refMacd(c: number[], f: number, s: number, sig: number) {
  const ema = (v: number[], n: number) => {
    const a = 2 / (n + 1);
    const o = [v[0]];
    for (let i = 1; i < v.length; i++) o.push(a * v[i] + (1 - a) * o[i - 1]);
    return o;
  };
  const line = ema(c, f).map((v, i) => v - ema(c, s)[i]);
  const signal = ema(line, sig);
  return { line, signal, hist: line.map((v, i) => v - signal[i]) };
}
const defined = <T>(v: (T | undefined)[]) => v.filter((x): x is T => x !== undefined);

describe("classic computations against naive references over random series", () => {
  const closes = randomWalk(400, 11);
  const bars = barsOfCloses(closes);
  it.each([1, 2, 14, 50])("SMA and EMA with period %i", (n) => {
    const sma = run(computeSma, "sma", { period: n }, bars).sma;
    const ema = run(computeEma, "ema", { period: n }, bars).ema;
    const rs = defined(refSma(closes, n));
    const re = defined(refEma(closes, n));
    ys(sma).forEach((v, i) => expect(v).toBeCloseTo(rs[i], 9));
    ys(ema).forEach((v, i) => expect(v).toBeCloseTo(re[i], 9));
    expect([ys(sma).length, ys(ema).length]).toEqual([rs.length, re.length]);
    expect(xs(sma)[0]).toBe(bars[n - 1].x);
  });

  it.each([[2, 1], [20, 2], [33, 0.5]])("Bollinger with period %i and multiplier %d", (n, k) => {
    const out = run(computeBollingerBands, "bb", { period: n, stdDev: k }, bars);
    const ref = defined(refBollinger(closes, n, k));
    expect(ys(out.bbMiddle)).toHaveLength(ref.length);
    ref.forEach(([m, u, l], i) => {
      expect(ys(out.bbMiddle)[i]).toBeCloseTo(m, 9);
      expect(ys(out.bbUpper)[i]).toBeCloseTo(u, 9);
      expect(ys(out.bbLower)[i]).toBeCloseTo(l, 9);
    });
  });

  it.each([2, 14, 30])("Wilder RSI with period %i", (n) => {
    const got = wilderRsi(closes, n);
    refRsi(closes, n).forEach((v, i) => (Number.isNaN(v) ? expect(got[i]).toBeNaN() : expect(got[i]).toBeCloseTo(v, 9)));
  });

  it.each([[12, 26, 9], [3, 7, 4]])("MACD %i/%i/%i seeded from the first value", (f, s, sig) => {
    const out = run(computeMacd, "macd", { fastPeriod: f, slowPeriod: s, signalPeriod: sig }, bars).macd as Record<string, number[]>;
    const ref = refMacd(closes, f, s, sig);
    ref.line.forEach((v, i) => {
      expect(out.macd[i]).toBeCloseTo(v, 9);
      expect(out.signal[i]).toBeCloseTo(ref.signal[i], 9);
      expect(out.histogram[i]).toBeCloseTo(ref.hist[i], 9);
    });
  });
});

describe("classic worked cases", () => {
  it.each([
    ["SMA period 3", computeSma, "sma", { period: 3 }, [1, 2, 3, 4], "sma", [2, 3]],
    ["SMA period 0 gives the closes", computeSma, "sma", { period: 0 }, [1, 2, 3], "sma", [1, 2, 3]],
    ["SMA fractional period 2.7 uses 2", computeSma, "sma", { period: 2.7 }, [1, 3, 5], "sma", [2, 4]],
    ["SMA stored null period takes the default", computeSma, "sma", { period: null }, Array(20).fill(4), "sma", [4]],
    ["EMA period 3 seeded with the SMA", computeEma, "ema", { period: 3 }, [1, 2, 3, 4, 5], "ema", [2, 3, 4]],
    ["Bollinger period 2 multiplier 1", computeBollingerBands, "bb", { period: 2, stdDev: 1 }, [1, 3], "bbUpper", [3]],
  ] as const)("%s", (_n, fn, key, patch, closes, out, expected) => {
    expect(ys(run(fn as typeof computeSma, key, patch, barsOfCloses(closes))[out])).toEqual(expected);
  });

  it("Bollinger bands of 1, 3: middle 2, lower 1 at the second bar only", () => {
    const out = run(computeBollingerBands, "bb", { period: 2, stdDev: 1 }, barsOfCloses([1, 3]));
    expect([xs(out.bbMiddle).length, ys(out.bbMiddle)[0], ys(out.bbLower)[0]]).toEqual([1, 2, 1]);
  });

  it("RSI of 1, 2, 3, 2 with period 2: 100 then 50, the first an anomaly", () => {
    const out = run(computeRsi, "rsi", { period: 2 }, barsOfCloses([1, 2, 3, 2])).rsi as Record<string, number[]>;
    expect(out).toEqual({ x: [T0 + 120, T0 + 180], y: [100, 50], anomalyIndices: [0] });
  });

  it("RSI of a flat series is 100 from position n on, and its marks can be switched off", () => {
    const out = run(computeRsi, "rsi", { period: 3, highlightAnomalies: false }, barsOfCloses([5, 5, 5, 5, 5])).rsi as Record<string, unknown>;
    expect(out).toEqual({ x: [T0 + 180, T0 + 240], y: [100, 100] });
  });

  it("MACD needs five bars; its marks are the histogram's zero crossings", () => {
    expect(run(computeMacd, "macd", {}, barsOfCloses([1, 2, 3, 4]))).toEqual({});
    const m = run(computeMacd, "macd", { fastPeriod: 2, slowPeriod: 3 }, barsOfCloses([1, 2, 3, 2, 1, 2, 3])).macd as Record<string, number[]>;
    const crossings = m.histogram.flatMap((h, i) => (i > 0 && ((m.histogram[i - 1] > 0 && h <= 0) || (m.histogram[i - 1] < 0 && h >= 0)) ? [i] : []));
    expect(m.anomalyIndices).toEqual(crossings);
    expect(m.anomalyIndices.length).toBeGreaterThan(0);
  });

  it("MACD periods: 0 counts the default, slow at least fast + 1", () => {
    const closes = randomWalk(60, 3);
    const a = run(computeMacd, "macd", { fastPeriod: 0, slowPeriod: 0, signalPeriod: 0 }, barsOfCloses(closes)).macd;
    const b = run(computeMacd, "macd", { fastPeriod: 12, slowPeriod: 26, signalPeriod: 9 }, barsOfCloses(closes)).macd;
    expect(a).toEqual(b);
    const c = run(computeMacd, "macd", { fastPeriod: 10, slowPeriod: 4 }, barsOfCloses(closes)).macd;
    const d = run(computeMacd, "macd", { fastPeriod: 10, slowPeriod: 11 }, barsOfCloses(closes)).macd;
    expect(c).toEqual(d);
  });

  it("emaFromFirst starts at the first value", () => {
    expect(emaFromFirst([], 3)).toEqual([]);
    expect(emaFromFirst([4, 8], 3)).toEqual([4, 6]);
  });
});

describe("VWAP sessions", () => {
  const h = 3600;
  const volBar = (t: number, p: number, v?: number) => bar(t, p, p, p, p, v === undefined ? {} : { v });
  it("a day session starting at 08:00 holds the 07:00 bar of the next day; the 08:00 bar starts anew", () => {
    const bars = [volBar(T0 + 9 * h, 10, 1), volBar(T0 + 24 * h + 7 * h, 20, 1), volBar(T0 + 24 * h + 8 * h, 40, 1)];
    const out = run(computeVwap, "vwap", { sessionStartHour: 8 }, bars);
    expect(ys(out.vwap)).toEqual([10, 15, 40]);
  });

  it("bars without volume have no value until the first with volume; volume falls back to vb + vs", () => {
    const bars = [volBar(T0, 10, 0), volBar(T0 + 60, 11), bar(T0 + 120, 12, 12, 12, 12, { vb: 1, vs: 1 })];
    const out = run(computeVwap, "vwap", {}, bars);
    expect(out.vwap).toEqual({ x: [T0 + 120], y: [12] });
  });

  it("a week session resets at Monday 00:00 UTC whatever the start hour; bands use the volume-weighted deviation", () => {
    const mon = T0 + 7 * 86400; // Monday 2024-01-08
    const bars = [volBar(mon - 60, 10, 1), volBar(mon, 2, 1), volBar(mon + 60, 4, 1)];
    const out = run(computeVwap, "vwap", { sessionReset: "week", sessionStartHour: 5, showBands: true, bandMultiplier: 2 }, bars);
    expect(ys(out.vwap)).toEqual([10, 2, 3]);
    expect(ys(out.vwapUpper)).toEqual([10, 2, 5]);
    expect(ys(out.vwapLower)).toEqual([10, 2, 1]);
  });

  it("'none' is one session and 'month' resets at the UTC month", () => {
    const feb = Date.UTC(2024, 1, 1) / 1000;
    const bars = [volBar(feb - 60, 10, 1), volBar(feb, 20, 1)];
    expect(ys(run(computeVwap, "vwap", { sessionReset: "none" }, bars).vwap)).toEqual([10, 15]);
    expect(ys(run(computeVwap, "vwap", { sessionReset: "month" }, bars).vwap)).toEqual([10, 20]);
  });
});

describe("session levels", () => {
  const day2 = T0 + 86400;
  const bars = [
    bar(T0, 10, 12, 9, 11),
    bar(T0 + 3600, 11, 15, 10, 14), // day 1 high 15
    bar(T0 + 7200, 14, 14, 8, 9), // day 1 low 8
    bar(day2, 9.5, 10, 9, 9.8), // day 2 opens 9.5
    bar(day2 + 3600, 9.8, 15.5, 9.7, 15), // reaches 15
  ];
  it("one UTC day gives no day lines", () => {
    const out = run(computeSessionLevels, "sessionLevels", { showWeekLevels: false, showMonthLevels: false }, bars.slice(0, 3));
    expect(out).toEqual({ sessionLevelLines: [] });
  });

  it("two days give PDH and PDL ending at their first touch (or the last bar) and DO", () => {
    const out = run(computeSessionLevels, "sessionLevels", { showWeekLevels: false, showMonthLevels: false, dayLineThickness: 2 }, bars);
    expect(out.sessionLevelLines).toEqual([
      { key: "PDH", x: [T0 + 3600, day2 + 3600], y: [15, 15], color: "#ef4444", width: 2, dash: "solid", fontSize: 10 },
      { key: "PDL", x: [T0 + 7200, day2 + 3600], y: [8, 8], color: "#ef4444", width: 2, dash: "solid", fontSize: 10 },
      { key: "DO", x: [day2, day2 + 3600], y: [9.5, 9.5], color: "#fca5a5", width: 2, dash: "solid", fontSize: 10 },
    ]);
  });

  it("weeks and months follow, each without open lines when those are off", () => {
    const out = run(computeSessionLevels, "sessionLevels", { showOpenLevels: false, showDayLevels: false }, bars);
    expect(out).toEqual({ sessionLevelLines: [] });
    const jan31 = Date.UTC(2024, 0, 31) / 1000;
    const m = run(computeSessionLevels, "sessionLevels", { showOpenLevels: false, showDayLevels: false, showWeekLevels: false, monthLineStyle: null }, [bar(jan31, 1, 2, 1, 2), bar(jan31 + 86400, 2, 3, 2, 3)]);
    expect((m.sessionLevelLines as { key: string; dash: string }[]).map((l) => [l.key, l.dash])).toEqual([["PMH", "dash"], ["PML", "dash"]]);
  });
});

describe("disabled or short input", () => {
  it.each([
    [computeSma, "sma", 1], [computeEma, "ema", 1], [computeVwap, "vwap", 1], [computeBollingerBands, "bb", 1],
    [computeSessionLevels, "sessionLevels", 2], [computeRsi, "rsi", 3], [computeMacd, "macd", 5],
  ] as const)("%o of %s", (fn, key, min) => {
    const bars = barsOfCloses(randomWalk(min, 1));
    expect(fn(bars, settingsWith({}), {}, 1, {})).toEqual({});
    expect(fn(bars.slice(0, min - 1), settingsWith({ [key]: {} }), {}, 1, {})).toEqual({});
    expect(Object.keys(fn(bars, settingsWith({ [key]: {} }), {}, 1, {})).length).toBeGreaterThan(0);
  });
});

// Classic price indicators: moving averages, VWAP, Bollinger bands, previous
// period levels, RSI and MACD.

import { isoWeekKeyUtc, splitPeriods, toPointSeries, utcDayKey, utcMonthKey, type PeriodSpan } from "./helpers";
import { finite, isOn, numberParam, recordOf, wholeParam, type Rec } from "./params";
import type { Computation, IndicatorBar } from "./types";

export const computeSma: Computation = (bars, settings) => {
  const r = recordOf(settings, "sma");
  if (!isOn(r) || bars.length < 1) return {};
  const n = wholeParam(r.period, 20, { min: 1 });
  let sum = 0;
  const pts = bars.map((b, i) => {
    sum += b.c;
    if (i >= n) sum -= bars[i - n].c;
    return { x: b.x, y: i + 1 >= n ? sum / n : undefined };
  });
  return { sma: toPointSeries(pts) };
};

export const computeEma: Computation = (bars, settings) => {
  const r = recordOf(settings, "ema");
  if (!isOn(r) || bars.length < 1) return {};
  const n = wholeParam(r.period, 21, { min: 1 });
  const a = 2 / (n + 1);
  let avg: number | undefined;
  let sum = 0;
  const pts = bars.map((b, i) => {
    if (avg === undefined) {
      sum += b.c;
      if (i === n - 1) avg = sum / n;
    } else avg = b.c * a + avg * (1 - a);
    return { x: b.x, y: avg };
  });
  return { ema: toPointSeries(pts) };
};

function vwapSessionKey(reset: unknown, startHour: number): (t: number) => number {
  if (reset === "none") return () => 0;
  if (reset === "week") return isoWeekKeyUtc;
  if (reset === "month") return utcMonthKey;
  return (t) => Math.floor((t - startHour * 3600) / 86400);
}

export const computeVwap: Computation = (bars, settings) => {
  const r = recordOf(settings, "vwap");
  if (!isOn(r) || bars.length < 1) return {};
  const key = vwapSessionKey(r.sessionReset, numberParam(r.sessionStartHour, 0));
  const bands = r.showBands === true;
  const k = numberParam(r.bandMultiplier, 1);
  const mid: { x: number; y?: number }[] = [];
  const up: { x: number; y?: number }[] = [];
  const lo: { x: number; y?: number }[] = [];
  let pv = 0;
  let vol = 0;
  let p2v = 0;
  let prev: number | undefined;
  for (const b of bars) {
    const s = key(b.x);
    if (prev !== undefined && s !== prev) pv = vol = p2v = 0;
    prev = s;
    const v = Math.max(0, finite(b.v) ?? (finite(b.vb) ?? 0) + (finite(b.vs) ?? 0));
    const tp = (b.h + b.l + b.c) / 3;
    pv += tp * v;
    vol += v;
    p2v += tp * tp * v;
    if (vol > 0) {
      const w = pv / vol;
      mid.push({ x: b.x, y: w });
      if (bands) {
        const dev = Math.sqrt(Math.max(0, p2v / vol - w * w));
        up.push({ x: b.x, y: w + dev * k });
        lo.push({ x: b.x, y: w - dev * k });
      }
    }
  }
  const out: Record<string, unknown> = { vwap: toPointSeries(mid) };
  if (bands) {
    out.vwapUpper = toPointSeries(up);
    out.vwapLower = toPointSeries(lo);
  }
  return out;
};

export const computeBollingerBands: Computation = (bars, settings) => {
  const r = recordOf(settings, "bb");
  if (!isOn(r) || bars.length < 1) return {};
  const n = wholeParam(r.period, 20, { min: 2 });
  const k = numberParam(r.stdDev, 2, { min: 0.1 });
  const mid: { x: number; y: number }[] = [];
  const up: { x: number; y: number }[] = [];
  const lo: { x: number; y: number }[] = [];
  let sum = 0;
  for (let i = 0; i < bars.length; i++) {
    sum += bars[i].c;
    if (i >= n) sum -= bars[i - n].c;
    if (i + 1 < n) continue;
    const mean = sum / n;
    let sq = 0;
    for (let j = i - n + 1; j <= i; j++) sq += (bars[j].c - mean) ** 2;
    const dev = Math.sqrt(sq / n);
    const x = bars[i].x;
    mid.push({ x, y: mean });
    up.push({ x, y: mean + k * dev });
    lo.push({ x, y: mean - k * dev });
  }
  return { bbMiddle: toPointSeries(mid), bbUpper: toPointSeries(up), bbLower: toPointSeries(lo) };
};

export interface SessionLevelLine {
  key: string;
  x: [number, number];
  y: [number, number];
  color: string;
  width: number;
  dash: string;
  fontSize: number;
}

function touchEnd(bars: readonly IndicatorBar[], p: number, from: number): number {
  for (let i = from; i < bars.length; i++) if (bars[i].l <= p && p <= bars[i].h) return bars[i].x;
  return bars[bars.length - 1].x;
}

function periodLines(
  bars: readonly IndicatorBar[],
  periods: PeriodSpan[],
  r: Rec,
  names: [string, string, string],
  f: { level: string; open: string; thick: string; style: string; text: string; dash: string },
): SessionLevelLine[] {
  if (periods.length < 2) return [];
  const P = periods[periods.length - 2];
  const C = periods[periods.length - 1];
  const last = bars[bars.length - 1].x;
  const style = {
    width: numberParam(r[f.thick], 1),
    dash: typeof r[f.style] === "string" ? (r[f.style] as string) : f.dash,
    fontSize: numberParam(r[f.text], 10),
  };
  const color = String(r[f.level] ?? "");
  const out: SessionLevelLine[] = [
    { key: names[0], x: [bars[P.highIdx].x, touchEnd(bars, P.high, C.first)], y: [P.high, P.high], color, ...style },
    { key: names[1], x: [bars[P.lowIdx].x, touchEnd(bars, P.low, C.first)], y: [P.low, P.low], color, ...style },
  ];
  if (r.showOpenLevels === true) {
    out.push({ key: names[2], x: [bars[C.first].x, last], y: [C.open, C.open], color: String(r[f.open] ?? ""), ...style });
  }
  return out;
}

export const computeSessionLevels: Computation = (bars, settings) => {
  const r = recordOf(settings, "sessionLevels");
  if (!isOn(r) || bars.length < 2) return {};
  const lines: SessionLevelLine[] = [];
  const groups: [boolean, (t: number) => number, [string, string, string], string, string][] = [
    [r.showDayLevels === true, utcDayKey, ["PDH", "PDL", "DO"], "day", "solid"],
    [r.showWeekLevels === true, isoWeekKeyUtc, ["PWH", "PWL", "WO"], "week", "dot"],
    [r.showMonthLevels === true, utcMonthKey, ["PMH", "PML", "MO"], "month", "dash"],
  ];
  for (const [on, key, names, p, dash] of groups) {
    if (!on) continue;
    lines.push(
      ...periodLines(bars, splitPeriods(bars, key), r, names, {
        level: `${p}LevelColor`, open: `${p}OpenColor`, thick: `${p}LineThickness`, style: `${p}LineStyle`, text: `${p}TextSize`, dash,
      }),
    );
  }
  return { sessionLevelLines: lines };
};

/** Wilder's RSI of the closes: not-a-number before position n. */
export function wilderRsi(closes: readonly number[], n: number): number[] {
  const out = new Array<number>(closes.length).fill(NaN);
  if (closes.length <= n) return out;
  let gain = 0;
  let loss = 0;
  for (let i = 1; i <= n; i++) {
    const d = closes[i] - closes[i - 1];
    if (d >= 0) gain += d;
    else loss -= d;
  }
  gain /= n;
  loss /= n;
  const value = () => (loss === 0 ? 100 : 100 - 100 / (1 + gain / loss));
  out[n] = value();
  for (let i = n + 1; i < closes.length; i++) {
    const d = closes[i] - closes[i - 1];
    gain = (gain * (n - 1) + (d > 0 ? d : 0)) / n;
    loss = (loss * (n - 1) + (d < 0 ? -d : 0)) / n;
    out[i] = value();
  }
  return out;
}

/** The RSI period of a record: 0 or missing counts 14, floored, at least 2. */
export const rsiPeriod = (v: unknown) => wholeParam(v, 14, { min: 2, zeroIsMissing: true });

export const computeRsi: Computation = (bars, settings) => {
  const r = recordOf(settings, "rsi");
  if (!isOn(r) || bars.length < 3) return {};
  const values = wilderRsi(bars.map((b) => b.c), rsiPeriod(r.period));
  const x: number[] = [];
  const y: number[] = [];
  values.forEach((v, i) => {
    if (!Number.isNaN(v)) {
      x.push(bars[i].x);
      y.push(v);
    }
  });
  const out: Record<string, unknown> = { x, y };
  if (r.highlightAnomalies !== false) {
    const ob = numberParam(r.overbought, 70);
    const os = numberParam(r.oversold, 30);
    out.anomalyIndices = y.flatMap((v, i) => (v >= ob || v <= os ? [i] : []));
  }
  return { rsi: out };
};

export function emaFromFirst(values: readonly number[], n: number): number[] {
  const a = 2 / (n + 1);
  const out: number[] = [];
  for (let i = 0; i < values.length; i++) out.push(i === 0 ? values[0] : values[i] * a + out[i - 1] * (1 - a));
  return out;
}

export const computeMacd: Computation = (bars, settings) => {
  const r = recordOf(settings, "macd");
  if (!isOn(r) || bars.length < 5) return {};
  const fast = wholeParam(r.fastPeriod, 12, { min: 2, zeroIsMissing: true });
  const slow = wholeParam(r.slowPeriod, 26, { min: fast + 1, zeroIsMissing: true });
  const sig = wholeParam(r.signalPeriod, 9, { min: 2, zeroIsMissing: true });
  const closes = bars.map((b) => b.c);
  const ef = emaFromFirst(closes, fast);
  const es = emaFromFirst(closes, slow);
  const macd = ef.map((v, i) => v - es[i]);
  const signal = emaFromFirst(macd, sig);
  const histogram = macd.map((v, i) => v - signal[i]);
  const out: Record<string, unknown> = { x: bars.map((b) => b.x), macd, signal, histogram };
  if (r.highlightAnomalies !== false) out.anomalyIndices = zeroCrossings(histogram);
  return { macd: out };
};

/** Positions where the values cross zero (a previous exact 0 starts no crossing). */
export function zeroCrossings(h: readonly number[]): number[] {
  const out: number[] = [];
  for (let i = 1; i < h.length; i++) {
    if ((h[i - 1] > 0 && h[i] <= 0) || (h[i - 1] < 0 && h[i] >= 0)) out.push(i);
  }
  return out;
}

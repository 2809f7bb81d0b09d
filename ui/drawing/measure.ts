// Figures of the measuring and computed tools: positions, premium/discount fractions, ranges,
// the anchored VWAP, the least-squares forecast, and the bar windows that the bars pattern and
// the ghost feed replay. Pure functions over the shape's points, its style and the chart bars.
import type { DrawingStyle } from "./types";

export interface FigureBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
  vb?: number;
  vs?: number;
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** A signed figure with two decimals: "+" for 0 and above, a negative value keeps its minus. */
export const signed2 = (v: number) => `${v >= 0 ? "+" : ""}${v.toFixed(2)}`;
export const signOf = (v: number) => (v >= 0 ? "+" : "");

// ---- long and short positions

export const POSITION_DEFAULTS = { accountSize: 10000, lotSize: 1, tickValue: 1, opacity: 0.22 };

export const zoneOpacity = (v: unknown) => Math.min(1, Math.max(0.05, num(v) ?? POSITION_DEFAULTS.opacity));

export interface PositionFigures {
  risk: number;
  reward: number;
  ratio: number;
  targetPct: number;
  stopPct: number;
  targetPnl: number;
  stopPnl: number;
  targetShare: number;
  stopShare: number;
  lotSize: number;
  custom: boolean;
}

export function positionFigures(entry: number, stop: number, target: number, isLong: boolean, style: DrawingStyle | undefined): PositionFigures {
  const st = style ?? {};
  const accountSize = num(st.accountSize) ?? POSITION_DEFAULTS.accountSize;
  const lotSize = num(st.lotSize) ?? POSITION_DEFAULTS.lotSize;
  const tickValue = num(st.tickValue) ?? POSITION_DEFAULTS.tickValue;
  const d = isLong ? 1 : -1;
  const risk = Math.abs(entry - stop);
  const reward = Math.abs(target - entry);
  const targetPnl = d * (target - entry) * lotSize * tickValue;
  const stopPnl = d * (stop - entry) * lotSize * tickValue;
  const share = (pnl: number) => (accountSize > 0 ? (pnl / accountSize) * 100 : 0);
  return {
    risk,
    reward,
    ratio: risk <= 1e-9 ? 0 : reward / risk,
    targetPct: entry === 0 ? 0 : ((target - entry) / entry) * 100,
    stopPct: entry === 0 ? 0 : ((stop - entry) / entry) * 100,
    targetPnl,
    stopPnl,
    targetShare: share(targetPnl),
    stopShare: share(stopPnl),
    lotSize,
    custom: lotSize !== 1 || tickValue !== 1 || accountSize !== 10000,
  };
}

export interface PositionTexts {
  entry: string;
  target: string;
  stop: string;
  targetPnl: string | null;
  stopPnl: string | null;
}

export function positionTexts(
  prices: { entry: number; stop: number; target: number },
  f: PositionFigures,
  fmt: (p: number) => string,
  words: { lot: string; ticks: string; account: string },
): PositionTexts {
  const pnl = (v: number, share: number) => `P&L ${signOf(v)}${fmt(v)}  (${signed2(share)}% ${words.account})`;
  return {
    entry: `Entry ${fmt(prices.entry)}  R:R ${f.ratio.toFixed(2)}${f.custom ? `  ${words.lot} ${f.lotSize}` : ""}`,
    target: `TP ${fmt(prices.target)} (${signed2(f.targetPct)}%) ${f.reward.toFixed(2)} ${words.ticks}`,
    stop: `SL ${fmt(prices.stop)} (${signed2(f.stopPct)}%) ${f.risk.toFixed(2)} ${words.ticks}`,
    targetPnl: f.custom ? pnl(f.targetPnl, f.targetShare) : null,
    stopPnl: f.custom ? pnl(f.stopPnl, f.stopShare) : null,
  };
}

// ---- premium / discount

export const PD_COLORS = { premium: "#ef4444", discount: "#22c55e", ote: "#3b82f6" };
export const OTE_BAND: [number, number] = [0.214, 0.382];

export const pdColor = (v: unknown, fallback: string) => (typeof v === "string" && v.trim() !== "" ? v : fallback);

/** The price at fraction f of the zone low..high; reversed from the top with `fibReverse`. */
export function zonePrice(low: number, high: number, f: number, reverse: boolean): number {
  return reverse ? high - f * (high - low) : low + f * (high - low);
}

// ---- ranges

export function barSpacing(bars: { x: number }[]): number {
  return bars.length >= 2 ? Math.abs(bars[1].x - bars[0].x) : 60;
}

export interface RangeFigures {
  change: number;
  percent: number;
  bars: number;
}

export function rangeFigures(p1: { x: number; y: number }, p2: { x: number; y: number }, spacing: number): RangeFigures {
  const change = p2.y - p1.y;
  const span = Math.abs(p2.x - p1.x);
  return {
    change,
    percent: p1.y === 0 ? 0 : (change / p1.y) * 100,
    bars: spacing === 0 ? Math.round(span) : Math.round(span / spacing),
  };
}

export function rangeText(type: string, f: RangeFigures, fmt: (p: number) => string): string {
  const price = `${signOf(f.change)}${fmt(f.change)} (${signed2(f.percent)}%)`;
  const bars = `${f.bars} bars`;
  if (type === "priceRange") return price;
  if (type === "dateRange") return bars;
  return `${price} · ${bars}`;
}

// ---- anchored VWAP

export function anchoredVwap(bars: FigureBar[], anchorTime: number): { x: number; y: number }[] {
  const out: { x: number; y: number }[] = [];
  let pv = 0;
  let vol = 0;
  for (const b of bars) {
    if (b.x < anchorTime) continue;
    const v = (num(b.vb) ?? 0) + (num(b.vs) ?? 0);
    const typical = (b.h + b.l + b.c) / 3;
    pv += typical * v;
    vol += v;
    out.push({ x: b.x, y: vol === 0 ? typical : pv / vol });
  }
  return out;
}

// ---- windows, forecast

/** The chart bars between the two times, both included. */
export function windowBars<B extends { x: number }>(bars: B[], t1: number, t2: number): B[] {
  const lo = Math.min(t1, t2);
  const hi = Math.max(t1, t2);
  return bars.filter((b) => b.x >= lo && b.x <= hi);
}

export function leastSquares(bars: { x: number; c: number }[]): { slope: number; intercept: number } {
  const n = bars.length;
  let sx = 0;
  let sc = 0;
  let sxx = 0;
  let sxc = 0;
  for (const b of bars) {
    sx += b.x;
    sc += b.c;
    sxx += b.x * b.x;
    sxc += b.x * b.c;
  }
  const D = n * sxx - sx * sx;
  if (n < 2 || !(Math.abs(D) > 1e-9)) return { slope: 0, intercept: 0 };
  const slope = (n * sxc - sx * sc) / D;
  return { slope, intercept: (sc - slope * sx) / n };
}

export interface ForecastFigures {
  slope: number;
  intercept: number;
  fit: { x: number; y: number }[];
  projection: { x: number; y: number }[];
  windowEnd: number;
  projectionEnd: number;
}

export function forecastFigures(bars: FigureBar[], t1: number, t2: number): ForecastFigures {
  const win = windowBars(bars, t1, t2);
  const { slope, intercept } = leastSquares(win);
  const start = Math.min(t1, t2);
  const end = Math.max(t1, t2);
  const len = end - start;
  const k = Math.max(2, Math.round(0.8 * win.length));
  const at = (x: number) => ({ x, y: slope * x + intercept });
  const projection: { x: number; y: number }[] = [];
  for (let i = 0; i <= k; i++) projection.push(at(end + (len * i) / k));
  return { slope, intercept, fit: win.map((b) => at(b.x)), projection, windowEnd: end, projectionEnd: end + len };
}

/** The time shift of the bars pattern copy: it starts one bar after the window's end. */
export function barsPatternShift(win: { x: number }[], t1: number, t2: number): number {
  return Math.abs(t2 - t1) + barSpacing(win);
}

export interface GhostReplay {
  source: FigureBar[];
  timeShift: number;
  priceShift: number;
}

/** The bars the ghost feed replays from its anchor, or null with fewer than two. */
export function ghostReplay(bars: FigureBar[], anchor: { x: number; y: number }, p2: { x: number }): GhostReplay | null {
  const span = Math.abs(p2.x - anchor.x);
  const source = bars.filter((b) => b.x >= anchor.x - span && b.x < anchor.x);
  if (source.length < 2) return null;
  return { source, timeShift: anchor.x - source[0].x, priceShift: anchor.y - source[0].c };
}

/** Candle body width of a replay: max(2, min(cap, boxWidth / max(1, n·per) × share)). */
export function bodyWidth(boxWidth: number, n: number, per: number, share: number, cap: number): number {
  return Math.max(2, Math.min(cap, (boxWidth / Math.max(1, per * n)) * share));
}

// What the chart view shows, as plain functions: the screen, the error banner, the
// notice of unavailable sources, the crosshair labels, the scroll-to-price button,
// the watermark text and the cluster-loading indicators.

import type { WatermarkSettings } from "./chartProps";
import { enabledIn, type IndicatorSettingsMap } from "./dataAssembly";
import type { CandleRecord, ClusterRow, LoadProgress, PlotRect, ValueRange } from "./types";

export type Screen = "loading" | "error" | "waiting" | "chart";

export interface ScreenInputs {
  bars: number;
  loading: boolean;
  isTfSwitching: boolean;
  hasCandleAnswer: boolean;
  error: string | null;
}

/**
 * The status screen or the chart. A candle error replaces the chart only while no
 * bars exist; with bars on screen the chart stays and the error shows as a banner.
 */
export function chooseScreen(s: ScreenInputs): Screen {
  if (s.bars === 0 && (s.loading || s.isTfSwitching || !s.hasCandleAnswer)) return "loading";
  if (s.error && s.bars === 0) return "error";
  if (s.bars === 0) return "waiting";
  return "chart";
}

export const showsErrorBanner = (s: ScreenInputs) => !!s.error && s.bars > 0;

export function dataSourceNotice(s: IndicatorSettingsMap, connector: string, oiError: string | null, statsError: string | null): string {
  const list: string[] = [];
  if ((enabledIn(s, "openInterest") || enabledIn(s, "liqLevels")) && oiError) list.push("Open Interest");
  if (["liquidations", "netLongs", "netShorts", "netLongsShorts", "fundingRate", "liquidationMap"].some((k) => enabledIn(s, k)) && statsError) list.push("Stats");
  if (list.length === 0) return "";
  const source = connector === "streaming" ? "Streaming" : connector.startsWith("binance") ? "Binance" : "ZUV";
  return `${source} endpoint unavailable: ${list.join(", ")}`;
}

const finiteSum = (xs: readonly number[] | undefined) => (xs ?? []).reduce((a, v) => (Number.isFinite(v) ? a + v : a), 0);

export function hasRealFlowData(candles: readonly CandleRecord[], rows: readonly ClusterRow[]): boolean {
  const ok = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0;
  if (candles.some((c) => ok(c.vb) && ok(c.vs) && (c.vb > 0 || c.vs > 0))) return true;
  return rows.some((r) => finiteSum(r.b) > 0 || finiteSum(r.s) > 0);
}

const two = (n: number) => (n < 10 ? `0${n}` : `${n}`);

/** Local time of day, "HH:MM"; values of 1e12 or more are milliseconds. */
export function timeOfDay(t: number): string {
  const d = new Date(t >= 1e12 ? t : t * 1000);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export interface CrosshairLabel {
  x: number;
  y: number;
  price: number;
  timeSec: number;
}

/** The crosshair label for a pointer at (px, py) inside the plot, or null to clear it. */
export function crosshairLabelAt(px: number, py: number, plot: PlotRect, xr: ValueRange, yr: ValueRange | null): CrosshairLabel | null {
  if (px < 0 || px > plot.width || py < 0 || py > plot.height) return null;
  if (!yr) return null;
  const ys = yr.max - yr.min;
  const xs = xr.max - xr.min;
  if (!(Number.isFinite(ys) && ys > 0) || !(Number.isFinite(xs) && xs > 0)) return null;
  return {
    x: plot.left + px,
    y: plot.top + py,
    price: yr.min + (1 - py / plot.height) * ys,
    timeSec: xr.min + (px / plot.width) * xs,
  };
}

export const sameLabel = (a: CrosshairLabel | null, b: CrosshairLabel) => !!a && Math.abs(a.x - b.x) < 0.5 && Math.abs(a.y - b.y) < 0.5;

export const scrollInterval = (intervalSec: number) => intervalSec || 900;

export function showsScrollToPrice(xr: ValueRange | null, lastX: number | undefined, intervalSec: number): boolean {
  return !!xr && lastX !== undefined && xr.max < lastX - 1.5 * scrollInterval(intervalSec);
}

/** The range that puts the last bar three intervals left of the right edge, keeping the width. */
export function scrollToPriceRange(xr: ValueRange, lastX: number, intervalSec: number): ValueRange {
  const I = scrollInterval(intervalSec);
  const W = xr.max - xr.min;
  return { min: lastX - W + 3 * I, max: lastX + 3 * I };
}

export function watermarkLine(w: WatermarkSettings, symbol: string, interval: string, exchangeName: string, today: string): string {
  const parts: string[] = [];
  if (w.showSymbol && symbol) parts.push(symbol);
  if (w.showInterval && interval) parts.push(interval);
  if (w.showExchange && exchangeName) parts.push(exchangeName);
  if (w.showDate && today) parts.push(today);
  return parts.join(" · ");
}

export interface WatermarkPlacement {
  alignItems: "center" | "flex-start" | "flex-end";
  justifyContent: "center" | "flex-start" | "flex-end";
  padding: number;
}

export function watermarkPlacement(position: string | undefined): WatermarkPlacement {
  const p = position ?? "center";
  if (p === "center") return { alignItems: "center", justifyContent: "center", padding: 0 };
  return {
    alignItems: p.startsWith("top") ? "flex-start" : "flex-end",
    justifyContent: p.endsWith("left") ? "flex-start" : "flex-end",
    padding: 16,
  };
}

export const progressRunning = (p: LoadProgress | null | undefined): p is LoadProgress => !!p && p.total > 1 && p.loaded < p.total;

export const progressPercent = (p: LoadProgress) => Math.max(5, Math.round((p.loaded / p.total) * 100));

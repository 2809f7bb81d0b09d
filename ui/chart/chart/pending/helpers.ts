// Chart helpers the chart reads until the shared helper module is in place:
// interval lengths, bar alignment, bar and row merging, price labels, exchange
// names and the chart's default records.

import type { ChartBar, ClusterRow } from "../types";
import { formatPrice } from "./services";

export function intervalSeconds(interval: string): number {
  const lead = /^\d+/.exec(interval);
  const n = lead ? Number(lead[0]) : NaN;
  if (interval.endsWith("m")) return Number.isFinite(n) ? n * 60 : 900;
  if (interval.endsWith("h")) return Number.isFinite(n) ? n * 3600 : 3600;
  if (interval === "1d") return 86_400;
  if (interval.endsWith("d")) return Number.isFinite(n) ? n * 86_400 : 86_400;
  if (interval.endsWith("w")) return Number.isFinite(n) ? n * 604_800 : 604_800;
  return 900;
}

export function alignBarTime(t: number, interval: string): number {
  const b = intervalSeconds(interval);
  if (b <= 0) return t;
  if (interval.endsWith("w")) return Math.floor((t - 345_600) / b) * b + 345_600;
  return Math.floor(t / b) * b;
}

export function dedupeBarsByTime(bars: ChartBar[]): ChartBar[] {
  if (bars.length <= 1) return bars;
  const byX = new Map<number, ChartBar>();
  for (const b of bars) byX.set(b.x, b);
  return [...byX.values()].sort((a, b) => a.x - b.x);
}

const rowTotal = (r: ClusterRow) => {
  let s = 0;
  for (const v of r.b) s += v;
  for (const v of r.s) s += v;
  return s;
};

export function richerClusterRow(a: ClusterRow, b: ClusterRow): ClusterRow {
  return rowTotal(b) >= rowTotal(a) ? b : a;
}

export function formatPriceLabel(price: number): string {
  return formatPrice(price);
}

const EXCHANGE_NAMES: Record<string, string> = {
  binancef: "Binance Futures",
  binance: "Binance Spot",
  binances: "Binance Spot",
  bybitl: "Bybit Futures",
  bybitf: "Bybit Futures",
  okxf: "OKX Futures",
  deribit: "Deribit",
  bitmexf: "BitMEX",
  coinbase: "Coinbase Spot",
};

export function exchangeDisplayName(id: string | undefined | null): string {
  if (!id) return "Binance Futures";
  const name = EXCHANGE_NAMES[id.toLowerCase()];
  return name ?? id.charAt(0).toUpperCase() + id.slice(1);
}

export const fallbackClusterValues = {
  showValues: true,
  minimizeValues: false,
  roundValues: 0,
  fontSize: 0,
  showMaximum: true,
  minValue: 0,
  minBarWidth: 22,
  proportionType: "candle",
  proportionOwnValue: 1000,
  imbalanceRatio: 1.5,
};

export const defaultCalendarSettings = {
  enabled: true,
  showOnChart: true,
  minImpact: "High",
  countries: [] as string[],
  alertMinutesBefore: 0,
};

/** A six-digit hexadecimal colour, or an rgb()/rgba() colour, with the given alpha; any other text as it is. */
export function withAlpha(color: string, alpha: number): string {
  const hex = /^#?([0-9a-fA-F]{6})$/.exec(color);
  if (hex) {
    const v = (i: number) => parseInt(hex[1].slice(i, i + 2), 16);
    return `rgba(${v(0)},${v(2)},${v(4)},${alpha})`;
  }
  const rgb = /\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)/.exec(color);
  if (rgb && /^rgba?\(/.test(color)) return `rgba(${rgb[1]},${rgb[2]},${rgb[3]},${alpha})`;
  return color;
}

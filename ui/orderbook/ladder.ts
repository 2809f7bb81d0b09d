// The order-book ladder as plain functions: price and size texts, decimal-safe
// grouping of book levels by a price step, the rows around the last price with
// their filter matches, the bar scale and the follow-price scroll position.

import { matchFilters, type DomFilter } from "./filters";
import type { DomLadderRow, GroupStep, OrderBookLevel, OrderBookSnapshot } from "./types";

/** Decimals of a price increment: 0 for 1 and above, 1 for 0.1 or 0.5, 2 for 0.01 ... */
export function priceDecimals(tick: number): number {
  if (!(tick > 0) || !Number.isFinite(tick)) return 2;
  // a hair below the whole number, so that 1e-7 (whose logarithm is a little off) gives 7
  return Math.max(0, Math.ceil(-Math.log10(tick) - 1e-9));
}

/** The price with as many decimals as the tick asks for. */
export function formatPrice(price: number, tick: number): string {
  return price.toFixed(priceDecimals(tick));
}

/** Ladder sizes: 1.2M, 150K, 12.5K, 950. */
export function formatDomQty(v: number): string {
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
  if (v >= 1000) return `${(v / 1000).toFixed(v >= 100_000 ? 0 : 1)}K`;
  return v.toFixed(0);
}

/** A step as a clean decimal: products such as 0.1 × 3 lose their binary tail. */
export function cleanStep(step: number): number {
  return Number.isFinite(step) && step > 0 ? Number(step.toPrecision(12)) : step;
}

/** Digits after the point of a number written as a decimal (exponent forms included). */
function decimalsOf(x: number): number {
  const text = String(x);
  const e = text.indexOf("e-");
  if (e >= 0) {
    const mantissa = text.slice(0, e);
    const dot = mantissa.indexOf(".");
    return Number(text.slice(e + 2)) + (dot >= 0 ? mantissa.length - dot - 1 : 0);
  }
  const dot = text.indexOf(".");
  return dot >= 0 ? text.length - dot - 1 : 0;
}

/** q as a whole number when it is one but for floating-point noise. */
function snapWhole(q: number): number {
  const r = Math.round(q);
  return Math.abs(q - r) <= 1e-9 * Math.max(1, Math.abs(q)) ? r : q;
}

/** The group price of `price` at `step`: the floor of the multiples, exact multiples kept. */
export function groupPrice(price: number, step: number): number {
  const s = cleanStep(step);
  const index = Math.floor(snapWhole(price / s));
  return Number((index * s).toFixed(Math.min(20, decimalsOf(s))));
}

const stepOf = (groupStep: GroupStep, tick: number) => cleanStep(groupStep === "tick" ? tick : groupStep);

/** Sums the levels of each group; the groups come in the order of their first level. */
export function groupLevels(levels: readonly OrderBookLevel[], groupStep: GroupStep, tick: number): OrderBookLevel[] {
  const step = stepOf(groupStep, tick);
  if (!(step > 0)) return levels.slice();
  const groups = new Map<number, OrderBookLevel>();
  for (const l of levels) {
    const price = groupPrice(l.price, step);
    const g = groups.get(price);
    if (g) {
      g.quantity += l.quantity;
      g.quantityUsdt += l.quantityUsdt;
    } else groups.set(price, { price, quantity: l.quantity, quantityUsdt: l.quantityUsdt });
  }
  return [...groups.values()];
}

const key10 = (p: number) => p.toFixed(10);
const round10 = (p: number) => Number(p.toFixed(10));

function indexSide(levels: readonly OrderBookLevel[], groupStep: GroupStep, tick: number): Map<string, OrderBookLevel> {
  const m = new Map<string, OrderBookLevel>();
  for (const g of groupLevels(levels, groupStep, tick)) m.set(key10(g.price), g);
  return m;
}

/** 2 × visibleRows + 1 rows centred on the last price, highest price first. */
export function buildLadderRows(
  snapshot: OrderBookSnapshot,
  groupStep: GroupStep,
  tick: number,
  visibleRows: number,
  filters: readonly DomFilter[],
): DomLadderRow[] {
  const step = stepOf(groupStep, tick);
  if (!(step > 0)) return [];
  const bids = indexSide(snapshot.bids, groupStep, tick);
  const asks = indexSide(snapshot.asks, groupStep, tick);
  const centre = round10(Math.floor(snapWhole(snapshot.lastPrice / step) + 0.5) * step);
  const count = 2 * visibleRows + 1;
  const top = centre + visibleRows * step;
  const rows: DomLadderRow[] = [];
  for (let z = 0; z < count; z++) {
    const price = round10(top - z * step);
    const b = bids.get(key10(price));
    const a = asks.get(key10(price));
    const bidQtyUsdt = b?.quantityUsdt ?? 0;
    const askQtyUsdt = a?.quantityUsdt ?? 0;
    rows.push({
      price,
      bidQty: b?.quantity ?? 0,
      askQty: a?.quantity ?? 0,
      bidQtyUsdt,
      askQtyUsdt,
      bidFilterIds: bidQtyUsdt > 0 ? matchFilters(bidQtyUsdt, b!.quantity, filters) : [],
      askFilterIds: askQtyUsdt > 0 ? matchFilters(askQtyUsdt, a!.quantity, filters) : [],
      isCurrent: Math.abs(price - centre) < step * 0.5,
    });
  }
  return rows;
}

/** The largest quote values of each side among the rows. */
export function barMaxima(rows: readonly DomLadderRow[]): { maxBid: number; maxAsk: number } {
  let maxBid = 0;
  let maxAsk = 0;
  for (const r of rows) {
    if (r.bidQtyUsdt > maxBid) maxBid = r.bidQtyUsdt;
    if (r.askQtyUsdt > maxAsk) maxAsk = r.askQtyUsdt;
  }
  return { maxBid, maxAsk };
}

export const barPercent = (value: number, max: number) => (max > 0 ? (value / max) * 100 : 0);

export const ROW_HEIGHT = 22;

/** The scroll position that puts the current row in the middle below the sticky header. */
export function followScrollTop(currentIndex: number, visibleHeight: number): number {
  return Math.max(0, (currentIndex + 1) * ROW_HEIGHT + ROW_HEIGHT / 2 - (ROW_HEIGHT + (visibleHeight - ROW_HEIGHT) / 2));
}

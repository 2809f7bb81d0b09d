// The order book drawn over the price pane, without a canvas: grouping a side into
// price buckets, the volume label format, and the rows each drawing pass paints.

export interface BookLevel {
  price: number;
  quantity: number;
  quantityUsdt: number;
}

export interface BookSnapshot {
  bids: readonly BookLevel[];
  asks: readonly BookLevel[];
  lastPrice?: number;
}

type Rec = Record<string, unknown>;

/**
 * Levels merged into buckets of `step` (centre floor(price / step) × step + step / 2;
 * a price on a multiple of the step opens its bucket); bids highest first, asks lowest
 * first. With no step the levels stay as they are.
 */
export function groupBookSide(levels: readonly BookLevel[], step: number, side: "bid" | "ask"): BookLevel[] {
  if (!(step > 0)) return [...levels];
  const byBucket = new Map<number, BookLevel>();
  for (const l of levels) {
    const k = Math.floor(l.price / step);
    const b = byBucket.get(k);
    if (b) {
      b.quantity += l.quantity;
      b.quantityUsdt += l.quantityUsdt;
    } else byBucket.set(k, { price: k * step + step / 2, quantity: l.quantity, quantityUsdt: l.quantityUsdt });
  }
  const out = [...byBucket.values()];
  return out.sort((a, b) => (side === "bid" ? b.price - a.price : a.price - b.price));
}

/** 1.5M, 12.3K, 1.23K, 123, 1.23, 0.123, 0.0012. */
export function formatDomVolume(v: number): string {
  if (v >= 1e6) return `${(v / 1e6).toFixed(1)}M`;
  if (v >= 1e4) return `${(v / 1e3).toFixed(1)}K`;
  if (v >= 1e3) return `${(v / 1e3).toFixed(2)}K`;
  if (v >= 100) return String(Math.round(v));
  if (v >= 1) return v.toFixed(2);
  if (v >= 0.01) return v.toFixed(3);
  return v.toFixed(4);
}

export interface DomRows {
  bids: BookLevel[];
  asks: BookLevel[];
  /** The size the longest bar stands for. */
  max: number;
  step: number;
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

/** A level's size in the record's currency. */
export const sizeOf = (r: Rec, l: BookLevel) => (r.volumeCurrency === "USDT" ? l.quantityUsdt : l.quantity);

/**
 * The levels one pass draws: within the visible price range, at most `depthLevels` a
 * side, grouped by `groupStep` (else the chart's price step), without the levels below
 * `filterMinVolume`; undefined when both sides are empty.
 */
export function domRows(snapshot: BookSnapshot, r: Rec, priceStep: number, lo: number, hi: number): DomRows | undefined {
  const g = num(r.groupStep, 0);
  const step = g > 0 ? g : priceStep > 0 ? priceStep : 0;
  const depth = Math.max(1, Math.floor(num(r.depthLevels, 5000)));
  const pick = (list: readonly BookLevel[], on: boolean) => (on ? list.filter((l) => l.price >= lo && l.price <= hi).slice(0, depth) : []);
  const min = num(r.filterMinVolume, 0);
  const filter = (list: BookLevel[]) => (min > 0 ? list.filter((l) => sizeOf(r, l) >= min) : list);
  const bids = filter(groupBookSide(pick(snapshot.bids, r.showBids !== false), step, "bid"));
  const asks = filter(groupBookSide(pick(snapshot.asks, r.showAsks !== false), step, "ask"));
  if (bids.length === 0 && asks.length === 0) return undefined;
  const total = (list: BookLevel[]) => list.reduce((a, l) => a + sizeOf(r, l), 0);
  const largest = (list: BookLevel[]) => list.reduce((a, l) => Math.max(a, sizeOf(r, l)), 0);
  const max = Math.max(1, r.cumulative === true ? Math.max(total(bids), total(asks)) : Math.max(largest(bids), largest(asks)));
  return { bids, asks, max, step };
}

/** Row height from the price step's pixel height (else the first two levels of a side), 1..28; 2 when nothing tells. */
export function rowHeight(rows: DomRows, y: (price: number) => number, lo: number): number {
  const gap = (a: number, b: number) => Math.abs(y(a) - y(b)) - 0.5;
  let h: number | undefined;
  if (rows.step > 0) h = gap(lo + rows.step, lo);
  else if (rows.bids.length >= 2) h = gap(rows.bids[0].price, rows.bids[1].price);
  else if (rows.asks.length >= 2) h = gap(rows.asks[0].price, rows.asks[1].price);
  return h === undefined ? 2 : Math.min(28, Math.max(1, h));
}

/** A colour between two "#rrggbb" colours (grey for anything else), channels rounded. */
export function blendHex(from: string, to: string, f: number): [number, number, number] {
  const rgb = (c: string): [number, number, number] => {
    const m = /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})/.exec(c);
    return m ? [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)] : [128, 128, 128];
  };
  const a = rgb(from);
  const b = rgb(to);
  return [0, 1, 2].map((i) => Math.round(a[i] + (b[i] - a[i]) * f)) as [number, number, number];
}

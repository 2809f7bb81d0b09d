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

/** A colour setting: its default when left out, the text when it is a "#rrggbb" colour, else grey. */
export function domColor(v: unknown, fallback: string): string {
  if (typeof v !== "string") return fallback;
  return /^#[0-9a-fA-F]{6}/.test(v) ? v : "#808080";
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

export type DomAlertEvent = Record<string, unknown> & { kind: "indicator"; indicatorId: "domOnChart"; eventType: string };

/** The first enabled rule of an event in a record's alert list. */
export function ruleOf(r: Rec, eventType: string): { sound?: string; mode?: string } | undefined {
  const rules = Array.isArray(r.alertRules) ? (r.alertRules as Rec[]) : [];
  const rule = rules.find((x) => x && x.eventType === eventType && x.enabled === true);
  return rule ? { sound: typeof rule.sound === "string" ? rule.sound : undefined, mode: typeof rule.mode === "string" ? rule.mode : undefined } : undefined;
}

/**
 * The order book's alerts of one drawing pass. Large levels (at or above the highlight
 * size) fire "high_volume" while bars or cells are drawn (not the area outline) and
 * "volume_touched" when the last price lies within the touch distance of them; a key
 * fires again only after 10 s. `fired` maps a key to its last firing time and is updated.
 */
export function domAlerts(
  rows: DomRows,
  r: Rec,
  input: { symbol: string | undefined; lastPrice: number | undefined; now: number; fired: Map<string, number>; hasCallback: boolean },
): DomAlertEvent[] {
  const threshold = num(r.filterHighlightVolume, 0);
  if (!input.hasCallback || !input.symbol || !(threshold > 0)) return [];
  const out: DomAlertEvent[] = [];
  const fire = (key: string, eventType: string, rule: { sound?: string; mode?: string }, side: "bid" | "ask", l: BookLevel, s: number, suffix: string) => {
    if (input.now - (input.fired.get(key) ?? 0) <= 10000) return;
    input.fired.set(key, input.now);
    out.push({
      kind: "indicator", indicatorId: "domOnChart", eventType, symbol: input.symbol, price: l.price, sound: rule.sound, mode: rule.mode,
      direction: side === "bid" ? "bullish" : "bearish", detail: `${side.toUpperCase()} ${formatDomVolume(s)} @ ${l.price}${suffix}`,
    });
  };
  const sides: ["bid" | "ask", BookLevel[]][] = [["bid", rows.bids], ["ask", rows.asks]];
  const high = ruleOf(r, "high_volume");
  if (high && r.displayMode !== "area") {
    for (const [side, list] of sides) for (const l of list) {
      const s = sizeOf(r, l);
      if (s >= threshold) fire(`${side}:${l.price}`, "high_volume", high, side, l, s, "");
    }
  }
  const touch = ruleOf(r, "volume_touched");
  const last = input.lastPrice ?? 0;
  if (touch && last > 0) {
    const distance = rows.step > 0 ? rows.step : 0.5;
    for (const [side, list] of sides) for (const l of list) {
      const s = sizeOf(r, l);
      if (s >= threshold && Math.abs(l.price - last) <= distance) fire(`touch:${side}:${l.price}`, "volume_touched", touch, side, l, s, " (touched)");
    }
  }
  return out;
}

/** Drops the alert times older than 30 s. */
export function pruneAlertTimes(fired: Map<string, number>, now: number): void {
  for (const [k, t] of fired) if (now - t > 30000) fired.delete(k);
}

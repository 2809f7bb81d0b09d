// The live records made from the stream events' `data`, and the rule that picks
// the fuller of two cluster rows of one bar.

import type { ClusterRow } from "../chart/helpers";

export type { ClusterRow };

/** The latest live candle of a series. Times in milliseconds. */
export interface StreamCandle {
  open_time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  close_time: number;
  is_closed: boolean;
  vb?: number;
  vs?: number;
}

/** One live trade: `t` ms, price, quantity, `m` true when it hit the bid, `tc` trade count (absent: 1). */
export interface StreamTrade {
  t: number;
  p: number;
  q: number;
  m: boolean;
  tc?: number;
}


type Data = Record<string, unknown>;

const num = (v: unknown): number => (typeof v === "number" ? v : typeof v === "string" ? Number(v) : Number.NaN);
const orZero = (v: unknown): number => (v === undefined || v === null ? 0 : num(v));

export function isData(v: unknown): v is Data {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function toStreamCandle(data: Data): StreamCandle {
  const openTime = num(data.t) * 1000;
  const c: StreamCandle = {
    open_time: openTime,
    open: num(data.o),
    high: num(data.h),
    low: num(data.l),
    close: num(data.c),
    volume: orZero(data.vb) + orZero(data.vs),
    close_time: openTime,
    is_closed: false,
  };
  if (data.vb !== undefined) c.vb = data.vb as number;
  if (data.vs !== undefined) c.vs = data.vs as number;
  return c;
}

/** Any stream time as milliseconds: microseconds above 1e14, milliseconds above 1e12, else seconds. */
export function tradeTimeMs(t: unknown, receivedMs: number): number {
  const v = typeof t === "string" && t.trim() !== "" ? Number(t) : t;
  if (typeof v !== "number" || !Number.isFinite(v)) return receivedMs;
  if (v > 1e14) return Math.floor(v / 1000);
  if (v > 1e12) return Math.floor(v);
  return Math.floor(v * 1000);
}

export function toStreamTrade(data: Data, receivedMs: number): StreamTrade {
  const trade: StreamTrade = { t: tradeTimeMs(data.t, receivedMs), p: num(data.p), q: num(data.q), m: !!data.b };
  if (typeof data.tc === "number" && data.tc > 0) trade.tc = data.tc;
  return trade;
}

const list = (v: unknown): number[] => (Array.isArray(v) ? (v as number[]) : []);

/** Bar times are seconds; a time of 1e12 or more is read as milliseconds. */
export function toSeconds(t: number): number {
  return t >= 1e12 ? Math.floor(t / 1000) : t;
}

export function toClusterRow(data: Data): ClusterRow {
  return {
    t: toSeconds(num(data.t)),
    p: list(data.p),
    b: list(data.b),
    s: list(data.s),
    pg: data.pg === undefined || data.pg === null ? 0 : num(data.pg),
  };
}

const sameList = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** Same step and element-wise equal lists. */
export function rowsIdentical(a: ClusterRow, b: ClusterRow): boolean {
  return a.pg === b.pg && sameList(a.p, b.p) && sameList(a.b, b.b) && sameList(a.s, b.s);
}

const rowVolume = (r: ClusterRow) => {
  let v = 0;
  for (const x of r.b) v += x;
  for (const x of r.s) v += x;
  return v;
};

/** The incoming row unless the stored one holds at least as much volume at at least as many prices. */
export function pickRicherRow(stored: ClusterRow, incoming: ClusterRow): ClusterRow {
  const vs = rowVolume(stored);
  const vi = rowVolume(incoming);
  if (vi >= vs && incoming.p.length >= stored.p.length) return incoming;
  if (vs >= vi && stored.p.length >= incoming.p.length) return stored;
  return vs > vi ? stored : incoming;
}

// The records the chart component works with: its bars, the rows its data hooks
// answer with, the live stream records and the geometry its surface publishes.

/** One bar: open time in seconds, prices, and buy/sell volumes and trade counts when known. */
export interface ChartBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
  vb?: number;
  vs?: number;
  tb?: number;
  ts?: number;
}

/** A bar as the indicator computations see it: with volume, delta and volume profile. */
export interface IndicatorBar extends ChartBar {
  v?: number;
  delta?: number;
  vp?: unknown;
}

export interface ValueRange {
  min: number;
  max: number;
}

/** The visible range a tab keeps: x in seconds, y in price. */
export interface VisibleRange {
  x: ValueRange;
  y: ValueRange;
}

export interface PlotRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A candle as `fetch_candles` answers it (times in seconds; rows from the database may be milliseconds). */
export interface CandleRecord {
  open_time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume?: number;
  close_time?: number;
  vb?: number;
  vs?: number;
  tb?: number;
  ts?: number;
}

/** One bar's cluster volumes: prices with the volume bought and sold at each. */
export interface ClusterRow {
  t: number;
  p: number[];
  b: number[];
  s: number[];
  pg: number;
}

/** The meta record of every span-hook answer: what was asked, and when it came. */
export interface FetchMeta {
  reqId: number;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  sessionId: unknown;
  fetchedAtMs: number;
}

/** The latest live candle of a series (times in milliseconds). */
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

/** One live trade: time in milliseconds; `m` true when it hit the bid. */
export interface StreamTrade {
  t: number;
  p: number;
  q: number;
  m: boolean;
  tc?: number;
}

export interface LoadProgress {
  loaded: number;
  total: number;
}

/** A list of live trades, oldest first: an array, or the stream layer's kept trades. */
export type TradeList = Iterable<StreamTrade> & { readonly length: number };

/** A holder whose `current` is always the newest list. */
export interface ListRef<T extends TradeList = TradeList> {
  current: T;
}

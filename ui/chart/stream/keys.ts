// Keys, interval lengths and trade limits of the live series. Every live series
// is filed under a text key: candles and cluster rows by source, exchange,
// symbol and interval; trades by source, exchange and symbol.

export type StreamSource = "zuv" | "streaming";

/** One stream subscription as the interface sends it. */
export interface StreamSub {
  symbol: string;
  interval: string;
  exchange: string;
}

export const DEFAULT_STREAM_EXCHANGE = "binancef";

/** Upper case; the stream's slash form of a pair ("btc/usd") comes back as the base followed by "USDT". */
export function normalizeStreamSymbol(symbol: string | null | undefined): string {
  if (!symbol) return "";
  const up = String(symbol).toUpperCase();
  const slash = up.indexOf("/");
  return slash >= 0 ? `${up.slice(0, slash)}USDT` : up;
}

/** The interval of a stream event: "15m" when empty or absent, lower case, a week ("7d") as "1w". */
export function normalizeStreamInterval(tf: unknown): string {
  if (typeof tf !== "string" || tf === "") return "15m";
  const low = tf.toLowerCase();
  return low === "7d" ? "1w" : low;
}

const UNIT_MS: Record<string, number> = { m: 60_000, h: 3_600_000, d: 86_400_000, w: 7 * 86_400_000 };

/** Interval length in milliseconds; any text without a known unit counts as 15 minutes. */
export function streamIntervalMs(interval: string | null | undefined): number {
  const tf = normalizeStreamInterval(interval);
  const unit = UNIT_MS[tf.slice(-1)];
  if (unit === undefined) return 900_000;
  let n = Number(tf.slice(0, -1));
  if (!Number.isFinite(n) || n <= 0) n = 1;
  return n * unit;
}

const sourceOr = (source: string | null | undefined) => (source ? source : "zuv");
const exchangeOr = (exchange: string | null | undefined) => (exchange ? exchange : DEFAULT_STREAM_EXCHANGE);

export function candleStreamKey(
  source: string | null | undefined,
  exchange: string | null | undefined,
  symbol: string | null | undefined,
  interval: string,
): string {
  return `${sourceOr(source)}:${exchangeOr(exchange)}:${normalizeStreamSymbol(symbol)}:${interval}`;
}

export function tradeStreamKey(
  source: string | null | undefined,
  exchange: string | null | undefined,
  symbol: string | null | undefined,
): string {
  return `${sourceOr(source)}:${exchangeOr(exchange)}:${normalizeStreamSymbol(symbol)}`;
}

/** The text a list is compared by: one "exchange:SYMBOL:interval" per entry, sorted, joined by "|". */
export function subsListText(list: readonly StreamSub[] | null | undefined): string {
  if (!list) return "";
  return list
    .map((s) => `${exchangeOr(s.exchange)}:${normalizeStreamSymbol(s.symbol)}:${s.interval}`)
    .sort()
    .join("|");
}

/** How many trades a series keeps, by its interval length. */
export function tradeCapForInterval(intervalMs: number): number {
  if (intervalMs <= 15 * 60_000) return 100_000;
  if (intervalMs <= 3_600_000) return 500_000;
  if (intervalMs <= 4 * 3_600_000) return 1_500_000;
  if (intervalMs <= 12 * 3_600_000) return 2_500_000;
  return 3_000_000;
}

/** How far back a series keeps trades: its interval plus a minute, within 2 and 24 hours. */
export function tradeWindowMs(intervalMs: number): number {
  return Math.min(86_400_000, Math.max(7_200_000, intervalMs + 60_000));
}

/** The source a chart of this connector reads. */
export function streamSourceOf(connector: string | null | undefined): StreamSource {
  return connector === "streaming" || connector === undefined || connector === null ? "streaming" : "zuv";
}

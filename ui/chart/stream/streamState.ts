// The provider's published state and the pure steps that change it: a flush of
// the buffered events, the prune of unsubscribed keys and the status events.
// Every step returns the previous object when nothing changed, so that readers
// keyed on identity do not render again.
import { pickRicherRow, rowsIdentical, type ClusterRow, type StreamCandle, type StreamTrade } from "./records";
import { tradeCapForInterval, tradeWindowMs } from "./keys";
import { TradeLog } from "./tradeLog";

export const MAX_ROWS_PER_KEY = 30;

export interface StreamData {
  /** candle key -> latest live candle */
  updatesByKey: Readonly<Record<string, StreamCandle>>;
  /** trade key -> kept trades, oldest first, within the retention window and cap */
  aggUpdatesByKey: Readonly<Record<string, TradeLog>>;
  /** candle key -> live cluster rows, at most 30 */
  volumeUpdatesByKey: Readonly<Record<string, readonly ClusterRow[]>>;
  /** true from the first stored cluster row on */
  wsVolumesActive: boolean;
  /** the zuv connection, as its status events report it */
  connected: boolean;
  /** the streaming-server connection, as its status events report it */
  streamingConnected: boolean;
  reconnectAttempt: number;
  /** when live data first connected, or when the trade series last restarted (ms) */
  streamStartedAtMs: number;
}

export const initialStreamData: StreamData = Object.freeze({
  updatesByKey: Object.freeze({}),
  aggUpdatesByKey: Object.freeze({}),
  volumeUpdatesByKey: Object.freeze({}),
  wsVolumesActive: false,
  connected: false,
  streamingConnected: false,
  reconnectAttempt: 0,
  streamStartedAtMs: 0,
});

/** What one flush took out of the buffers. */
export interface TakenEvents {
  candles: Map<string, StreamCandle>;
  trades: Map<string, StreamTrade[]>;
  rows: Map<string, ClusterRow>;
}

const sameCandle = (a: StreamCandle, b: StreamCandle) =>
  a.open_time === b.open_time &&
  a.open === b.open &&
  a.high === b.high &&
  a.low === b.low &&
  a.close === b.close &&
  a.volume === b.volume;

function mergeRows(stored: readonly ClusterRow[], row: ClusterRow): readonly ClusterRow[] {
  const i = stored.findIndex((r) => r.t === row.t);
  let next: ClusterRow[];
  if (i >= 0) {
    if (rowsIdentical(stored[i], row)) return stored;
    const picked = pickRicherRow(stored[i], row);
    if (picked === stored[i]) return stored;
    next = stored.slice();
    next[i] = picked;
  } else {
    next = [...stored, row];
  }
  if (next.length > MAX_ROWS_PER_KEY) next = next.sort((a, b) => a.t - b.t).slice(-MAX_ROWS_PER_KEY);
  return next;
}

/**
 * The state after one flush at `nowMs`. `intervalMsOf` gives a trade key's
 * interval length (its own, or the fallback for keys no list names).
 */
export function applyFlush(
  prev: StreamData,
  taken: TakenEvents,
  nowMs: number,
  intervalMsOf: (tradeKey: string) => number,
): StreamData {
  let updates = prev.updatesByKey;
  for (const [key, candle] of taken.candles) {
    const stored = updates[key];
    if (stored && sameCandle(stored, candle)) continue;
    if (updates === prev.updatesByKey) updates = { ...updates };
    (updates as Record<string, StreamCandle>)[key] = candle;
  }

  let agg = prev.aggUpdatesByKey;
  for (const [key, trades] of taken.trades) {
    if (trades.length === 0) continue;
    const length = intervalMsOf(key);
    const stored = agg[key] ?? TradeLog.EMPTY;
    const next = stored.append(trades, nowMs - tradeWindowMs(length), tradeCapForInterval(length));
    if (agg === prev.aggUpdatesByKey) agg = { ...agg };
    (agg as Record<string, TradeLog>)[key] = next;
  }

  let volumes = prev.volumeUpdatesByKey;
  for (const [key, row] of taken.rows) {
    const stored = volumes[key] ?? [];
    const next = mergeRows(stored, row);
    if (next === stored && volumes[key]) continue;
    if (volumes === prev.volumeUpdatesByKey) volumes = { ...volumes };
    (volumes as Record<string, readonly ClusterRow[]>)[key] = next;
  }

  const active = prev.wsVolumesActive || taken.rows.size > 0;
  if (
    updates === prev.updatesByKey &&
    agg === prev.aggUpdatesByKey &&
    volumes === prev.volumeUpdatesByKey &&
    active === prev.wsVolumesActive
  )
    return prev;
  return { ...prev, updatesByKey: updates, aggUpdatesByKey: agg, volumeUpdatesByKey: volumes, wsVolumesActive: active };
}

function keepKeys<T>(map: Readonly<Record<string, T>>, keep: (key: string) => boolean): Readonly<Record<string, T>> {
  const keys = Object.keys(map);
  if (keys.every(keep)) return map;
  const out: Record<string, T> = {};
  for (const k of keys) if (keep(k)) out[k] = map[k];
  return out;
}

/** Drops the series no list names any more, and the trades of restarted keys. */
export function pruneStreamData(
  prev: StreamData,
  candleKeys: ReadonlySet<string>,
  tradeKeys: ReadonlySet<string>,
  restarted: ReadonlySet<string>,
): StreamData {
  const updates = keepKeys(prev.updatesByKey, (k) => candleKeys.has(k));
  const volumes = keepKeys(prev.volumeUpdatesByKey, (k) => candleKeys.has(k));
  const agg = keepKeys(prev.aggUpdatesByKey, (k) => tradeKeys.has(k) && !restarted.has(k));
  if (updates === prev.updatesByKey && volumes === prev.volumeUpdatesByKey && agg === prev.aggUpdatesByKey) return prev;
  const before = Object.keys(prev.volumeUpdatesByKey).length;
  const after = Object.keys(volumes).length;
  if (before !== after) console.log(`[ws-stream] pruned volumeUpdatesByKey: ${before}→${after} keys`);
  return { ...prev, updatesByKey: updates, volumeUpdatesByKey: volumes, aggUpdatesByKey: agg };
}

export interface StatusPayload {
  connected?: unknown;
  attempt?: unknown;
  source?: unknown;
}

/** A `zuv-ws-status` event: the one thing that says whether a stream is connected. */
export function applyStatus(prev: StreamData, status: StatusPayload, nowMs: number): StreamData {
  const connected = status.connected === true;
  let next: StreamData;
  if (status.source === "streaming") {
    if (prev.streamingConnected === connected) next = prev;
    else next = { ...prev, streamingConnected: connected };
  } else {
    const attempt = typeof status.attempt === "number" && Number.isFinite(status.attempt) ? status.attempt : 0;
    if (prev.connected === connected && prev.reconnectAttempt === attempt) next = prev;
    else next = { ...prev, connected, reconnectAttempt: attempt };
  }
  if (connected && next.streamStartedAtMs === 0) next = { ...next, streamStartedAtMs: nowMs };
  return next;
}

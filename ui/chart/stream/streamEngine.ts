// The provider's working part apart from React: subscription commands, event
// intake into plain buffers, the flush timer and the trade holders. Handlers
// never touch the state; they fill buffers, and one flush per timer moves
// everything into the state with one update.
import {
  candleStreamKey,
  normalizeStreamInterval,
  streamIntervalMs,
  tradeStreamKey,
  type StreamSource,
  type StreamSub,
} from "./keys";
import {
  isData,
  toClusterRow,
  toStreamCandle,
  toStreamTrade,
  type ClusterRow,
  type StreamCandle,
  type StreamTrade,
} from "./records";
import { applyFlush, applyStatus, pruneStreamData, type StatusPayload, type StreamData, type TakenEvents } from "./streamState";
import { TradeLog } from "./tradeLog";

export const FIRST_FLUSH_MS = 500;
export const LATER_FLUSH_MS = 50;
const MIN_FALLBACK_INTERVAL_MS = 7_200_000;

/** A trade list that readers can keep: `current` is always the newest list of its key. */
export interface TradeHolder {
  current: TradeLog;
}

export interface StreamEngineDeps {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Registers a handler of an event's payload; resolves to its remover. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** Applies a state step; `background` marks a flush, applied as a non-urgent update. */
  update(step: (prev: StreamData) => StreamData, background: boolean): void;
  now?(): number;
}

export const STREAM_EVENTS = ["zuv-candle-update", "zuv-trade", "zuv-volume-update", "zuv-ws-error", "zuv-ws-status"] as const;

interface EventPayload {
  data?: unknown;
  exchange?: unknown;
  source?: unknown;
  symbol?: unknown;
  tf?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

function eventCandleKey(p: EventPayload): string {
  return candleStreamKey(text(p.source), text(p.exchange), text(p.symbol), normalizeStreamInterval(p.tf));
}

function listKeys(list: readonly StreamSub[], source: StreamSource) {
  return list.map((s) => ({
    candle: candleStreamKey(source, s.exchange, s.symbol, s.interval),
    trade: tradeStreamKey(source, s.exchange, s.symbol),
    interval: s.interval,
  }));
}

export class StreamEngine {
  private readonly deps: StreamEngineDeps;
  private readonly now: () => number;

  private pendingCandles = new Map<string, StreamCandle>();
  private pendingTrades = new Map<string, StreamTrade[]>();
  private pendingRows = new Map<string, ClusterRow>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private firstTimerStarted = false;

  private intervalText = new Map<string, string>();
  private intervalLength = new Map<string, number>();
  private fallbackLength = MIN_FALLBACK_INTERVAL_MS;
  private readonly holders = new Map<string, TradeHolder>();

  private running = false;
  private generation = 0;
  private removers: (() => void)[] = [];

  constructor(deps: StreamEngineDeps) {
    this.deps = deps;
    this.now = deps.now ?? (() => Date.now());
  }

  /** Registers the five listeners; a listener whose registration ends after stop() is removed at once. */
  start(): void {
    if (this.running) return;
    this.running = true;
    this.firstTimerStarted = false;
    const gen = ++this.generation;
    const handlers: Record<(typeof STREAM_EVENTS)[number], (p: unknown) => void> = {
      "zuv-candle-update": (p) => this.onCandle(p),
      "zuv-trade": (p) => this.onTrade(p),
      "zuv-volume-update": (p) => this.onVolume(p),
      "zuv-ws-error": (p) => this.onError(p),
      "zuv-ws-status": (p) => this.onStatus(p),
    };
    for (const name of STREAM_EVENTS) {
      this.deps
        .listen(name, (p) => {
          if (this.generation === gen) handlers[name](p);
        })
        .then(
          (remove) => {
            if (this.generation === gen && this.running) this.removers.push(remove);
            else remove();
          },
          (e) => console.warn(`[ws-stream] could not listen to ${name}:`, e),
        );
    }
  }

  stop(): void {
    this.running = false;
    this.generation++;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const removers = this.removers;
    this.removers = [];
    for (const r of removers) r();
  }

  // ---- subscriptions ----

  /** The candle-and-trade lists changed (or were rebuilt): prune and send the zuv list. */
  syncCandleLists(subs: readonly StreamSub[], streamingSubs: readonly StreamSub[]): Promise<void> {
    const entries = [...listKeys(subs, "zuv"), ...listKeys(streamingSubs, "streaming")];

    // 1. interval map and fallback length; keys whose interval changed restart
    const nextText = new Map<string, string>();
    const nextLength = new Map<string, number>();
    let fallback = MIN_FALLBACK_INTERVAL_MS;
    for (const e of entries) {
      const length = streamIntervalMs(e.interval);
      nextText.set(e.trade, e.interval);
      nextLength.set(e.trade, length);
      fallback = Math.max(fallback, length);
    }
    const restarted = new Set<string>();
    for (const [key, interval] of nextText) {
      const before = this.intervalText.get(key);
      if (before !== undefined && before !== interval) restarted.add(key);
    }
    this.intervalText = nextText;
    this.intervalLength = nextLength;
    this.fallbackLength = fallback;
    const candleKeys = new Set(entries.map((e) => e.candle));
    const tradeKeys = new Set(entries.map((e) => e.trade));

    // 2. buffers
    const candlesBefore = this.pendingCandles.size;
    const rowsBefore = this.pendingRows.size;
    for (const k of [...this.pendingCandles.keys()]) if (!candleKeys.has(k)) this.pendingCandles.delete(k);
    for (const k of [...this.pendingRows.keys()]) if (!candleKeys.has(k)) this.pendingRows.delete(k);
    for (const k of [...this.pendingTrades.keys()])
      if (!tradeKeys.has(k) || restarted.has(k)) this.pendingTrades.delete(k);
    if (this.pendingCandles.size !== candlesBefore || this.pendingRows.size !== rowsBefore)
      console.log(
        `[ws-stream] pruned buffers: candle ${candlesBefore}→${this.pendingCandles.size}, volume ${rowsBefore}→${this.pendingRows.size}, activeKeys=${candleKeys.size}`,
      );

    // 3. holders
    for (const [k, holder] of [...this.holders]) {
      if (!tradeKeys.has(k)) this.holders.delete(k);
      else if (restarted.has(k)) holder.current = TradeLog.EMPTY;
    }

    // 4. state
    this.deps.update((prev) => pruneStreamData(prev, candleKeys, tradeKeys, restarted), false);

    // 5. the zuv list. Its answer says only that the stream task took the list,
    // nothing about the socket: the connection flags follow the status events.
    return this.deps.invoke("update_zuv_stream_subs", { subs }).then(
      () => {
        // the stream has started once the task took a list: the live merge waits for nothing more
        // (a status event sent before this page listened would otherwise keep it closed for good)
        const now = this.now();
        if (restarted.size > 0) this.deps.update((prev) => ({ ...prev, streamStartedAtMs: now }), false);
        else this.deps.update((prev) => (prev.streamStartedAtMs === 0 ? { ...prev, streamStartedAtMs: now } : prev), false);
      },
      () => {},
    );
  }

  /** One of the other three lists changed its text: send it; a failed non-empty update is logged. */
  syncList(
    cmd: "update_zuv_volumes_subs" | "update_streaming_subs" | "update_streaming_volumes_subs",
    list: readonly StreamSub[] | null | undefined,
  ): Promise<void> {
    const subs = list ?? [];
    const label = {
      update_zuv_volumes_subs: "[ZUV] failed to update volumes subs:",
      update_streaming_subs: "[Streaming] failed to update subs:",
      update_streaming_volumes_subs: "[Streaming] failed to update volumes subs:",
    }[cmd];
    return this.deps.invoke(cmd, { subs }).then(
      () => {},
      (e) => {
        if (subs.length > 0) console.warn(label, e);
      },
    );
  }

  // ---- intake ----

  private onCandle(p: unknown): void {
    const payload = (p ?? {}) as EventPayload;
    if (!isData(payload.data)) return;
    this.pendingCandles.set(eventCandleKey(payload), toStreamCandle(payload.data));
    this.schedule();
  }

  private onTrade(p: unknown): void {
    const payload = (p ?? {}) as EventPayload;
    if (!isData(payload.data)) return;
    const key = tradeStreamKey(text(payload.source), text(payload.exchange), text(payload.symbol));
    const trade = toStreamTrade(payload.data, this.now());
    const list = this.pendingTrades.get(key);
    if (list) list.push(trade);
    else this.pendingTrades.set(key, [trade]);
    this.schedule();
  }

  private onVolume(p: unknown): void {
    const payload = (p ?? {}) as EventPayload;
    if (!isData(payload.data) || payload.data.p === undefined || payload.data.p === null) return;
    this.pendingRows.set(eventCandleKey(payload), toClusterRow(payload.data));
    this.schedule();
  }

  /** An error frame: the server said something went wrong; the connection stays open. */
  private onError(p: unknown): void {
    const payload = (p ?? {}) as { code?: unknown; message?: unknown };
    console.warn(`[ws-stream] server error [${text(payload.code) || "?"}]: ${text(payload.message) || "?"}`);
  }

  private onStatus(p: unknown): void {
    const status = (p ?? {}) as StatusPayload;
    const now = this.now();
    this.deps.update((prev) => applyStatus(prev, status, now), false);
  }

  // ---- flush ----

  private schedule(): void {
    if (this.timer !== null || !this.running) return;
    const delay = this.firstTimerStarted ? LATER_FLUSH_MS : FIRST_FLUSH_MS;
    this.firstTimerStarted = true;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, delay);
  }

  /** Moves everything buffered into the state with one background update. */
  flush(): void {
    const taken: TakenEvents = { candles: this.pendingCandles, trades: new Map(), rows: this.pendingRows };
    this.pendingCandles = new Map();
    this.pendingRows = new Map();
    for (const [key, list] of this.pendingTrades) if (list.length > 0) taken.trades.set(key, list);
    this.pendingTrades = new Map();
    if (taken.candles.size === 0 && taken.trades.size === 0 && taken.rows.size === 0) return;
    const now = this.now();
    const lengths = this.intervalLength;
    const fallback = this.fallbackLength;
    this.deps.update((prev) => applyFlush(prev, taken, now, (k) => lengths.get(k) ?? fallback), true);
  }

  // ---- trade holders ----

  holder(tradeKey: string): TradeHolder {
    let h = this.holders.get(tradeKey);
    if (!h) {
      h = { current: TradeLog.EMPTY };
      this.holders.set(tradeKey, h);
    }
    return h;
  }

  /** After a render in which the kept trades changed: every key's holder gets its newest list. */
  publishTrades(aggUpdatesByKey: Readonly<Record<string, TradeLog>>): void {
    for (const [key, log] of Object.entries(aggUpdatesByKey)) this.holder(key).current = log;
  }
}

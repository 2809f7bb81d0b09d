// The one order-book store of the interface: one polled entry per exchange and
// symbol, shared by every view that watches it. An entry polls while views are
// subscribed, with the largest depth and the shortest period among them, and never
// sends a tick's request while its latest request is still unanswered; an answer
// counts only when it belongs to the latest request sent.

import { useEffect, useReducer } from "react";
import { invoke } from "../platform/bridge/bridge";
import { isObject } from "../platform/values";
import type { OrderBookLevel, OrderBookSnapshot } from "./types";

export type { OrderBookLevel, OrderBookSnapshot } from "./types";

export const DEFAULT_EXCHANGE = "binancef";
export const ORDER_BOOK_CONNECTOR = "streaming";

/** The reply of `fetch_orderbook` as a snapshot; a reply without both level lists is refused. */
export function toOrderBookSnapshot(reply: unknown, symbol: string): OrderBookSnapshot {
  if (!isObject(reply) || !Array.isArray(reply.b) || !Array.isArray(reply.a)) throw new Error("Invalid order book reply: no bid or ask list");
  const side = (pairs: unknown[]): OrderBookLevel[] =>
    pairs.map((pair) => {
      const [p, q] = Array.isArray(pair) ? pair : [];
      const price = Number(p);
      const quantity = Number(q);
      return { price, quantity, quantityUsdt: quantity * price };
    });
  const bids = side(reply.b).sort((x, y) => y.price - x.price);
  const asks = side(reply.a).sort((x, y) => x.price - y.price);
  const exchange = typeof reply.exchange === "string" && reply.exchange !== "" ? reply.exchange : DEFAULT_EXCHANGE;
  return { symbol, exchange, timestamp: reply.t as number, bids, asks, lastPrice: Number(reply.lp), seq: reply.seq as number };
}

/** A failure as the views show it. */
export function failureText(e: unknown): string {
  if (typeof e === "string") return e;
  if (isObject(e) && typeof e.message === "string") return e.message;
  if (e instanceof Error) return e.message;
  return "Unknown error";
}

export interface OrderBookEntry {
  snapshot: OrderBookSnapshot | null;
  error: string | null;
  loading: boolean;
  refCount: number;
  timerId: ReturnType<typeof setInterval> | null;
  /** Number of the latest request sent. */
  reqSeq: number;
  /** The latest request while it is unanswered, else 0. */
  pending: number;
  pollMs: number;
  levels: number;
  listeners: Set<() => void>;
  /** What each subscribed view asks for. */
  wants: Map<symbol, { pollMs: number; levels: number }>;
}

export interface Subscription {
  symbol: string;
  exchange: string;
  levels: number;
  pollIntervalMs: number;
  refreshTrigger: number;
}

export interface StoreDeps {
  fetch: (args: { connector: string; symbol: string; exchange: string; levels: number }) => Promise<unknown>;
  setInterval: (fn: () => void, ms: number) => ReturnType<typeof setInterval>;
  clearInterval: (id: ReturnType<typeof setInterval>) => void;
}

export const orderBookKey = (exchange: string, symbol: string) => `${exchange}:${symbol}`;

export class OrderBookStore {
  private readonly entries = new Map<string, OrderBookEntry>();

  constructor(private readonly deps: StoreDeps) {}

  get(key: string): OrderBookEntry | undefined {
    return this.entries.get(key);
  }

  /** Subscribes one view; the answer releases it. */
  subscribe(s: Subscription, listener: () => void): () => void {
    const key = orderBookKey(s.exchange, s.symbol);
    let entry = this.entries.get(key);
    if (entry && s.refreshTrigger > 0) {
      this.stop(entry);
      entry.snapshot = null;
      entry.error = null;
      entry.loading = true;
    }
    if (!entry) {
      entry = {
        snapshot: null,
        error: null,
        loading: true,
        refCount: 0,
        timerId: null,
        reqSeq: 0,
        pending: 0,
        pollMs: s.pollIntervalMs,
        levels: s.levels,
        listeners: new Set(),
        wants: new Map(),
      };
      this.entries.set(key, entry);
    }
    const token = Symbol(key);
    const e = entry;
    e.listeners.add(listener);
    e.wants.set(token, { pollMs: s.pollIntervalMs, levels: s.levels });
    e.refCount += 1;
    this.retune(key, e, s.symbol, s.exchange);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      e.listeners.delete(listener);
      e.wants.delete(token);
      e.refCount -= 1;
      if (this.entries.get(key) !== e) return;
      if (e.refCount <= 0) {
        this.stop(e);
        this.entries.delete(key);
        return;
      }
      this.retune(key, e, s.symbol, s.exchange);
    };
  }

  /** Polls with the shortest period and the largest depth that the entry's views ask for. */
  private retune(key: string, e: OrderBookEntry, symbol: string, exchange: string): void {
    let pollMs = Infinity;
    let levels = 0;
    for (const w of e.wants.values()) {
      pollMs = Math.min(pollMs, w.pollMs);
      levels = Math.max(levels, w.levels);
    }
    if (e.timerId !== null && e.pollMs === pollMs && e.levels === levels) return;
    this.stop(e);
    this.start(key, e, symbol, exchange, pollMs, levels);
  }

  private start(key: string, e: OrderBookEntry, symbol: string, exchange: string, pollMs: number, levels: number): void {
    e.pollMs = pollMs;
    e.levels = levels;
    this.request(key, e, symbol, exchange);
    e.timerId = this.deps.setInterval(() => {
      // a slow answer is waited for rather than overtaken by a pile of newer requests
      if (e.pending !== 0) return;
      this.request(key, e, symbol, exchange);
    }, pollMs);
  }

  private stop(e: OrderBookEntry): void {
    if (e.timerId !== null) this.deps.clearInterval(e.timerId);
    e.timerId = null;
  }

  private request(key: string, e: OrderBookEntry, symbol: string, exchange: string): void {
    const seq = ++e.reqSeq;
    e.pending = seq;
    const current = () => this.entries.get(key) === e && e.reqSeq === seq;
    const settle = (apply: () => void) => {
      if (!current()) return;
      e.pending = 0;
      apply();
      e.loading = false;
      for (const l of [...e.listeners]) l();
    };
    let call: Promise<unknown>;
    try {
      call = this.deps.fetch({ connector: ORDER_BOOK_CONNECTOR, symbol, exchange, levels: e.levels });
    } catch (err) {
      call = Promise.reject(err);
    }
    call.then(
      (reply) =>
        settle(() => {
          try {
            e.snapshot = toOrderBookSnapshot(reply, symbol);
            e.error = null;
          } catch (err) {
            e.error = failureText(err);
          }
        }),
      (err) => settle(() => (e.error = failureText(err))),
    );
  }
}

/** The store of the whole interface. */
export const orderBookStore = new OrderBookStore({
  fetch: (args) => invoke("fetch_orderbook", args),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id),
});

export interface UseOrderBookOptions {
  symbol: string;
  exchange?: string;
  levels?: number;
  pollIntervalMs?: number;
  enabled?: boolean;
  refreshTrigger?: number;
}

export interface OrderBookView {
  snapshot: OrderBookSnapshot | null;
  loading: boolean;
  error: string | null;
}

/** Watches one book of `store`; the view renders again after every applied answer. */
export function useOrderBook(o: UseOrderBookOptions, store: OrderBookStore = orderBookStore): OrderBookView {
  const exchange = o.exchange || DEFAULT_EXCHANGE;
  const levels = o.levels ?? 1000;
  const pollMs = o.pollIntervalMs ?? 1000;
  const enabled = o.enabled ?? true;
  const refresh = o.refreshTrigger ?? 0;
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    if (!enabled || !o.symbol) return;
    return store.subscribe({ symbol: o.symbol, exchange, levels, pollIntervalMs: pollMs, refreshTrigger: refresh }, rerender);
  }, [store, o.symbol, exchange, levels, pollMs, enabled, refresh]);
  const entry = o.symbol ? store.get(orderBookKey(exchange, o.symbol)) : undefined;
  return { snapshot: entry?.snapshot ?? null, loading: entry ? entry.loading : true, error: entry?.error ?? null };
}

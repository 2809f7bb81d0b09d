// The loading rules of the span hooks (candles, heatmap, open interest, bar
// statistics) apart from React: one loader per hook instance holds the request
// counter and the current inputs, loads through the point cache and publishes
// each new state as a new record. The hooks in seriesHooks.ts drive it.

import { errorText } from "../../platform/bridge/bridge";
import { toSeconds } from "./seriesTime";
import type { Row } from "./pointStore";

/** The meta record stored with every answer, success or failure. */
export interface FetchMeta {
  reqId: number;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  sessionId: unknown;
  fetchedAtMs: number;
}

export interface SpanInputs {
  connector: string;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  enabled: boolean;
  refreshTrigger: number;
  sessionId: unknown;
  exchange?: string | null;
}

export interface SpanState {
  rows: Row[];
  meta: FetchMeta | null;
  loading: boolean;
  error: string | null;
}

export type SpanFetcher = (
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  cacheBust?: number | null,
  exchange?: string | null,
) => Promise<Row[]>;

export interface SpanLoaderOptions {
  /** "[candles]" and "[oi]" write debug lines and their failures as console errors. */
  tag?: "candles" | "oi";
  /** The heatmap's rules: an unchanged answer keeps the rows, and the live tail. */
  heatmap?: boolean;
}

export const initialSpanState = (): SpanState => ({ rows: [], meta: null, loading: false, error: null });

export const HEATMAP_TAIL_MS = 10_000;

/** Whether the load guard lets a load through. */
export function canLoad<T extends { symbol: string; interval: string; startMs: number; endMs: number; enabled: boolean }>(i: T | undefined): i is T {
  return !!i && !!i.symbol && !!i.interval && i.startMs < i.endMs && i.enabled;
}

/** The identity of a series; a change empties what a hook holds. */
export const seriesIdentity = (i: { connector: string; symbol: string; interval: string; exchange?: string | null }) =>
  `${i.connector}|${i.symbol}|${i.interval}|${i.exchange ?? ""}`;

const heatTime = (r: Row) => toSeconds(Number(r.t));

export class SpanLoader {
  state: SpanState = initialSpanState();
  private reqId = 0;
  private inputs: SpanInputs | undefined;
  private ended = false;
  private tailTimer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly fetcher: SpanFetcher,
    private readonly publish: (s: SpanState) => void,
    private readonly options: SpanLoaderOptions = {},
  ) {}

  private set(patch: Partial<SpanState>): void {
    if (this.ended) return;
    this.state = { ...this.state, ...patch };
    this.publish(this.state);
  }

  private log(...args: unknown[]): void {
    if (this.options.tag) console.log(`[${this.options.tag}]`, ...args);
  }

  private metaOf(i: SpanInputs, reqId: number, endMs = i.endMs): FetchMeta {
    return { reqId, symbol: i.symbol, interval: i.interval, startMs: i.startMs, endMs, sessionId: i.sessionId, fetchedAtMs: Date.now() };
  }

  /**
   * New inputs (the first render, or a change of any input of the load or of
   * refreshTrigger): a change of series first empties the rows; then a refresh
   * chart loads shown and forced, any other silently through the cache.
   */
  update(inputs: SpanInputs): void {
    const prev = this.inputs;
    this.inputs = inputs;
    if (prev && seriesIdentity(prev) !== seriesIdentity(inputs)) {
      this.log("series changed, state cleared");
      this.set({ rows: [], error: null, meta: null });
    }
    if (inputs.refreshTrigger > 0) void this.load(false, Date.now());
    else void this.load(true);
  }

  /** The caches were cleared: load shown, bypassing the cache. */
  cacheCleared(): void {
    void this.load(false, Date.now());
  }

  readonly refetch = (silent = false, cacheBust?: number): Promise<void> => this.load(silent, cacheBust);

  async load(silent: boolean, cacheBust?: number): Promise<void> {
    const i = this.inputs;
    if (!canLoad(i)) return;
    const id = ++this.reqId;
    this.set(silent ? { error: null } : { loading: true, error: null });
    const t0 = Date.now();
    this.log(`load ${i.symbol}/${i.interval} ${((i.endMs - i.startMs) / 86_400_000).toFixed(1)}d silent=${silent} cacheBust=${!!cacheBust}`);
    try {
      const answer = (await this.fetcher(i.connector, i.symbol, i.interval, i.startMs, i.endMs, cacheBust, i.exchange)) ?? [];
      if (id !== this.reqId) {
        this.log("stale reqId, skipped");
        return;
      }
      this.log(`${answer.length} bars in ${Date.now() - t0}ms`);
      const prev = this.state.rows;
      const keep =
        this.options.heatmap &&
        answer.length > 0 &&
        prev.length === answer.length &&
        heatTime(prev[0]) === heatTime(answer[0]) &&
        heatTime(prev[prev.length - 1]) === heatTime(answer[answer.length - 1]);
      this.set({ rows: keep ? prev : answer, meta: this.metaOf(i, id) });
    } catch (e) {
      if (id !== this.reqId) {
        this.log("stale reqId, skipped");
        return;
      }
      if (this.options.tag) console.error(`[${this.options.tag}] ${i.symbol}/${i.interval} ERROR in ${Date.now() - t0}ms:`, e);
      this.set({ error: errorText(e), rows: [], meta: this.metaOf(i, id) });
    } finally {
      if (!silent && id === this.reqId) this.set({ loading: false });
    }
  }

  /**
   * The heatmap's live tail: the last three minutes to two minutes ahead, forced,
   * answered under the current request number; the rows before the tail stay.
   */
  async tailLoad(): Promise<void> {
    const i = this.inputs;
    if (!canLoad(i)) return;
    const id = this.reqId;
    if (this.state.error !== null) this.set({ error: null });
    const now = Date.now();
    const from = Math.max(i.startMs, now - 180_000);
    const to = now + 120_000;
    try {
      const answer = (await this.fetcher(i.connector, i.symbol, i.interval, from, to, now, i.exchange)) ?? [];
      if (id !== this.reqId) return;
      const prev = this.state.rows;
      let rows: Row[];
      if (prev.length === 0) rows = answer;
      else {
        const cut = from / 1000;
        rows = [...prev.filter((r) => heatTime(r) < cut), ...answer];
        if (rows.length === prev.length && rows.length > 0 && heatTime(rows[rows.length - 1]) === heatTime(prev[prev.length - 1])) rows = prev;
      }
      this.set({ rows, meta: this.metaOf(i, id, Math.max(i.endMs, to)) });
    } catch (e) {
      if (id !== this.reqId) return;
      this.set({ error: errorText(e), meta: this.metaOf(i, id, Math.max(i.endMs, to)) });
    }
  }

  /** Runs the heatmap's tail load every 10 s while on (the first one 10 s after it is switched on). */
  setLiveTail(on: boolean): void {
    if (on === (this.tailTimer !== null)) return;
    if (on) this.tailTimer = setInterval(() => void this.tailLoad(), HEATMAP_TAIL_MS);
    else {
      clearInterval(this.tailTimer as ReturnType<typeof setInterval>);
      this.tailTimer = null;
    }
  }

  /** The hook ended: timers stop and nothing is published any more. */
  end(): void {
    this.setLiveTail(false);
    this.ended = true;
  }
}

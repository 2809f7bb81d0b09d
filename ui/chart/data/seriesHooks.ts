// The chart's data hooks: one per series, each keeping its own answer in
// component state. The span hooks load through the point cache and reload when
// the caches are cleared; ratios and funding poll; liquidations load directly.
// The rules live in the loaders (spanLoader.ts, pollLoaders.ts); the hooks only
// feed them their inputs and their lifetime.

import { useEffect, useRef, useState } from "react";
import {
  CACHE_CLEARED_EVENT,
  fetchCandlesCached,
  fetchHeatmapCached,
  fetchOiCached,
  fetchStatsCached,
  type Row,
} from "./pointCache";
import { DEFAULT_POLL_MS, FUNDING, LiquidationLoader, PollLoader, RATIOS, type LiquidationState, type PollState } from "./pollLoaders";
import { SpanLoader, initialSpanState, type FetchMeta, type SpanFetcher, type SpanLoaderOptions, type SpanState } from "./spanLoader";

export type { FetchMeta } from "./spanLoader";

type Refetch = (silent?: boolean, cacheBust?: number) => Promise<void>;

/** One loader per hook instance, made on the first render and ended with the hook. */
export function useLoader<L extends { end(): void }, S>(make: (publish: (s: S) => void) => L, initial: () => S): [L, S] {
  const [state, setState] = useState<S>(initial);
  const ref = useRef<L | null>(null);
  if (ref.current === null) ref.current = make(setState);
  const loader = ref.current;
  useEffect(() => () => loader.end(), [loader]);
  return [loader, state];
}

export function useCacheCleared(onCleared: () => void): void {
  const ref = useRef(onCleared);
  ref.current = onCleared;
  useEffect(() => {
    const handler = () => ref.current();
    window.addEventListener(CACHE_CLEARED_EVENT, handler);
    return () => window.removeEventListener(CACHE_CLEARED_EVENT, handler);
  }, []);
}

function useSpanSeries(
  fetcher: SpanFetcher,
  options: SpanLoaderOptions,
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger: number,
  sessionId: unknown,
  exchange: string | null | undefined,
): [SpanLoader, SpanState] {
  const [loader, state] = useLoader((publish: (s: SpanState) => void) => new SpanLoader(fetcher, publish, options), initialSpanState);
  useEffect(() => {
    loader.update({ connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange });
  }, [loader, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange]);
  useCacheCleared(() => loader.cacheCleared());
  return [loader, state];
}

export function useCandles(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  sessionId?: unknown,
  exchange?: string | null,
): { klines: Row[]; klinesMeta: FetchMeta | null; loading: boolean; error: string | null; refetch: Refetch } {
  const [loader, s] = useSpanSeries(fetchCandlesCached, CANDLES, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange);
  return { klines: s.rows, klinesMeta: s.meta, loading: s.loading, error: s.error, refetch: loader.refetch };
}

export function useOpenInterest(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  sessionId?: unknown,
  exchange?: string | null,
): { oi: Row[]; oiMeta: FetchMeta | null; loading: boolean; error: string | null; refetch: Refetch } {
  const [loader, s] = useSpanSeries(fetchOiCached, OI, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange);
  return { oi: s.rows, oiMeta: s.meta, loading: s.loading, error: s.error, refetch: loader.refetch };
}

export function useBarStats(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  sessionId?: unknown,
  exchange?: string | null,
): { stats: Row[]; statsMeta: FetchMeta | null; loading: boolean; error: string | null; refetch: Refetch } {
  const [loader, s] = useSpanSeries(fetchStatsCached, PLAIN, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange);
  return { stats: s.rows, statsMeta: s.meta, loading: s.loading, error: s.error, refetch: loader.refetch };
}

export function useHeatmapHistory(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  sessionId?: unknown,
  live = false,
  exchange?: string | null,
): { heatmap: Row[]; heatmapMeta: FetchMeta | null; loading: boolean; error: string | null; refetch: Refetch } {
  const [loader, s] = useSpanSeries(fetchHeatmapCached, HEATMAP, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange);
  useEffect(() => loader.setLiveTail(enabled && live), [loader, enabled, live]);
  return { heatmap: s.rows, heatmapMeta: s.meta, loading: s.loading, error: s.error, refetch: loader.refetch };
}

const CANDLES: SpanLoaderOptions = { tag: "candles" };
const OI: SpanLoaderOptions = { tag: "oi" };
const PLAIN: SpanLoaderOptions = {};
const HEATMAP: SpanLoaderOptions = { heatmap: true };

const initialPoll = <T>(): PollState<T> => ({ value: null, loading: false, error: null });

function usePolled<T>(
  spec: typeof RATIOS,
  connector: string,
  symbol: string,
  enabled: boolean,
  pollMs: number,
  exchange: string | null | undefined,
  args: Record<string, unknown>,
  argsKey: string,
): [PollLoader<T>, PollState<T>] {
  const [loader, state] = useLoader((publish: (s: PollState<T>) => void) => new PollLoader<T>(spec, publish), initialPoll<T>);
  useEffect(() => {
    loader.update({ connector, symbol, enabled, exchange, args }, pollMs);
    // `args` changes exactly when `argsKey` does
  }, [loader, connector, symbol, enabled, pollMs, exchange, argsKey]);
  return [loader, state];
}

export function useRatios(
  connector: string,
  symbol: string,
  period: string,
  enabled: boolean,
  pollMs = DEFAULT_POLL_MS,
  exchange?: string | null,
  from?: number | null,
  to?: number | null,
): { ratios: unknown; loading: boolean; error: string | null; refetch: (silent?: boolean) => Promise<void> } {
  const args = { period, limit: 5000, ratioType: "all", from: from ?? null, to: to ?? null };
  const [loader, s] = usePolled<unknown>(RATIOS, connector, symbol, enabled, pollMs, exchange, args, `${period}|${from ?? ""}|${to ?? ""}`);
  return { ratios: s.value, loading: s.loading, error: s.error, refetch: loader.refetch };
}

export function useFunding(
  connector: string,
  symbol: string,
  enabled: boolean,
  pollMs = DEFAULT_POLL_MS,
  exchange?: string | null,
): { funding: unknown; loading: boolean; refetch: (silent?: boolean) => Promise<void> } {
  const [loader, s] = usePolled<unknown>(FUNDING, connector, symbol, enabled, pollMs, exchange, { limit: 1000 }, "");
  return { funding: s.value, loading: s.loading, refetch: loader.refetch };
}

const initialLiquidations = (): LiquidationState => ({ liquidations: [], loading: false, error: null });

export function useLiquidations(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  exchange?: string | null,
): { liquidations: unknown[]; loading: boolean; error: string | null; refetch: (silent?: boolean) => Promise<void> } {
  const [loader, s] = useLoader((publish: (s: LiquidationState) => void) => new LiquidationLoader(publish), initialLiquidations);
  useEffect(() => {
    loader.update({ connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, exchange });
  }, [loader, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, exchange]);
  return { liquidations: s.liquidations, loading: s.loading, error: s.error, refetch: loader.refetch };
}

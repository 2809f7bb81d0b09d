// The chart's data hooks until the point cache and its hooks are in place: each
// span hook asks its command for the whole span, numbers its requests, drops
// overtaken answers and hands back its rows with the meta record of the request.

import { useCallback, useEffect, useRef, useState } from "react";
import type { CandleRecord, ClusterRow, FetchMeta, LoadProgress } from "../types";
import { errorText, invoke } from "./services";

interface SpanState<T> {
  rows: T[];
  meta: FetchMeta | null;
  loading: boolean;
  error: string | null;
}

const EMPTY: never[] = [];

function useSpanHook<T>(
  command: string,
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger: number,
  sessionId: number,
  exchange: string | undefined,
) {
  const [state, setState] = useState<SpanState<T>>({ rows: EMPTY, meta: null, loading: false, error: null });
  const counter = useRef(0);
  const inputs = useRef({ connector, symbol, interval, startMs, endMs, enabled, sessionId, exchange });
  inputs.current = { connector, symbol, interval, startMs, endMs, enabled, sessionId, exchange };

  const refetch = useCallback(
    (silent = false, cacheBust?: number) => {
      const i = inputs.current;
      if (!i.symbol || !i.interval || !(i.startMs < i.endMs) || !i.enabled) return;
      const reqId = ++counter.current;
      setState((s) => ({ ...s, loading: silent ? s.loading : true, error: null }));
      const meta = (): FetchMeta => ({
        reqId,
        symbol: i.symbol,
        interval: i.interval,
        startMs: i.startMs,
        endMs: i.endMs,
        sessionId: i.sessionId,
        fetchedAtMs: Date.now(),
      });
      invoke<T[] | null>(command, {
        connector: i.connector,
        symbol: i.symbol,
        interval: i.interval,
        startMs: i.startMs,
        endMs: i.endMs,
        cacheBust: cacheBust ?? null,
        exchange: i.exchange ?? null,
      }).then(
        (rows) => {
          if (reqId !== counter.current) return;
          setState((s) => ({ rows: Array.isArray(rows) ? rows : [], meta: meta(), loading: silent ? s.loading : false, error: null }));
        },
        (e) => {
          if (reqId !== counter.current) return;
          setState((s) => ({ rows: [], meta: meta(), loading: silent ? s.loading : false, error: errorText(e) }));
        },
      );
    },
    [command],
  );

  const identity = `${connector}|${symbol}|${interval}|${exchange ?? ""}`;
  const seen = useRef(identity);
  if (seen.current !== identity) {
    seen.current = identity;
    counter.current++;
    setState({ rows: EMPTY, meta: null, loading: false, error: null });
  }

  useEffect(() => {
    if (refreshTrigger > 0) refetch(false, Date.now());
    else refetch(true);
  }, [connector, symbol, interval, startMs, endMs, enabled, sessionId, exchange, refreshTrigger, refetch]);

  useEffect(() => {
    const onCleared = () => refetch(false, Date.now());
    window.addEventListener("ordvane-cache-cleared", onCleared);
    return () => window.removeEventListener("ordvane-cache-cleared", onCleared);
  }, [refetch]);

  return { ...state, refetch };
}

type SpanArgs = [
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger: number,
  sessionId: number,
  exchange?: string,
];

export function useCandles(...a: SpanArgs) {
  const s = useSpanHook<CandleRecord>("fetch_candles", ...(a as [string, string, string, number, number, boolean, number, number, string | undefined]));
  return { klines: s.rows, klinesMeta: s.meta, loading: s.loading, error: s.error, refetch: s.refetch };
}

export function useClusterVolumes(...a: SpanArgs) {
  const s = useSpanHook<ClusterRow>("fetch_volumes", ...(a as [string, string, string, number, number, boolean, number, number, string | undefined]));
  return { volumes: s.rows, volumesMeta: s.meta, loading: s.loading, error: s.error, progress: null as LoadProgress | null, refetch: s.refetch };
}

export function useHeatmapHistory(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger: number,
  sessionId: number,
  _live = false,
  exchange?: string,
) {
  const s = useSpanHook<Record<string, unknown>>("fetch_heatmap", connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange);
  return { heatmap: s.rows, heatmapMeta: s.meta, loading: s.loading, error: s.error, refetch: s.refetch };
}

export function useOpenInterest(...a: SpanArgs) {
  const s = useSpanHook<Record<string, unknown>>("fetch_oi", ...(a as [string, string, string, number, number, boolean, number, number, string | undefined]));
  return { oi: s.rows, oiMeta: s.meta, loading: s.loading, error: s.error, refetch: s.refetch };
}

export function useBarStats(...a: SpanArgs) {
  const s = useSpanHook<Record<string, unknown>>("fetch_stats", ...(a as [string, string, string, number, number, boolean, number, number, string | undefined]));
  return { stats: s.rows, statsMeta: s.meta, loading: s.loading, error: s.error, refetch: s.refetch };
}

// The polled series feed only indicators, which are not drawn yet.
export function useRatios(..._a: unknown[]) {
  return { ratios: null as unknown, loading: false, error: null as string | null, refetch: () => {} };
}
export function useFunding(..._a: unknown[]) {
  return { funding: null as unknown, loading: false, refetch: () => {} };
}
export function useLiquidations(..._a: unknown[]) {
  return { liquidations: EMPTY as unknown[], loading: false, error: null as string | null, refetch: () => {} };
}

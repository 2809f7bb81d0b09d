// Live stream context until the shared stream layer is in place: sends the tabs'
// subscriptions, buffers candle, trade and cluster-row events and moves them into
// state in one batch per short timer; charts read their series by key.

import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { ClusterRow, ListRef, StreamCandle, StreamTrade } from "../types";
import { invoke, listen } from "./services";

export interface StreamSub {
  symbol: string;
  interval: string;
  exchange: string;
}

interface StreamState {
  updatesByKey: Record<string, StreamCandle>;
  aggUpdatesByKey: Record<string, StreamTrade[]>;
  volumeUpdatesByKey: Record<string, ClusterRow[]>;
  wsVolumesActive: boolean;
  connected: boolean;
  streamingConnected: boolean;
  reconnectAttempt: number;
  streamStartedAtMs: number;
}

interface StreamContextValue extends StreamState {
  aggUpdatesRef(key: string): ListRef<StreamTrade>;
}

const StreamContext = createContext<StreamContextValue | null>(null);

export function normalizeStreamSymbol(symbol: string): string {
  if (!symbol) return "";
  const up = symbol.toUpperCase();
  const slash = up.indexOf("/");
  return slash >= 0 ? `${up.slice(0, slash)}USDT` : up;
}

export function normalizeStreamInterval(tf: unknown): string {
  if (typeof tf !== "string" || tf === "") return "15m";
  const low = tf.toLowerCase();
  return low === "7d" ? "1w" : low;
}

export const candleStreamKey = (source: string, exchange: string, symbol: string, interval: string) =>
  `${source || "zuv"}:${exchange || "binancef"}:${normalizeStreamSymbol(symbol)}:${interval}`;
export const tradeStreamKey = (source: string, exchange: string, symbol: string) =>
  `${source || "zuv"}:${exchange || "binancef"}:${normalizeStreamSymbol(symbol)}`;

const num = (v: unknown) => (typeof v === "number" ? v : typeof v === "string" ? Number(v) : NaN);

function toCandle(d: Record<string, unknown>): StreamCandle {
  const t = num(d.t) * 1000;
  const vb = typeof d.vb === "number" ? d.vb : undefined;
  const vs = typeof d.vs === "number" ? d.vs : undefined;
  return { open_time: t, open: num(d.o), high: num(d.h), low: num(d.l), close: num(d.c), volume: (vb ?? 0) + (vs ?? 0), close_time: t, is_closed: false, vb, vs };
}

function toTrade(d: Record<string, unknown>): StreamTrade {
  const raw = num(d.t);
  const t = !Number.isFinite(raw) ? Date.now() : raw > 1e14 ? Math.floor(raw / 1000) : raw > 1e12 ? Math.floor(raw) : Math.floor(raw * 1000);
  const tc = typeof d.tc === "number" && d.tc > 0 ? d.tc : undefined;
  return { t, p: num(d.p), q: num(d.q), m: !!d.b, tc };
}

function toRow(d: Record<string, unknown>): ClusterRow {
  return { t: num(d.t), p: (d.p as number[]) ?? [], b: (d.b as number[]) ?? [], s: (d.s as number[]) ?? [], pg: typeof d.pg === "number" ? d.pg : 0 };
}

type Payload = { data?: Record<string, unknown>; source?: string; exchange?: string; symbol?: string; tf?: string | null; connected?: boolean; attempt?: number };

const TRADE_WINDOW_MS = 7_200_000;
const TRADE_CAP = 100_000;

export function StreamProvider({
  subs,
  volumesSubs,
  streamingSubs,
  streamingVolumesSubs,
  children,
}: {
  subs: StreamSub[];
  volumesSubs?: StreamSub[];
  streamingSubs?: StreamSub[];
  streamingVolumesSubs?: StreamSub[];
  children?: ReactNode;
}) {
  const [state, setState] = useState<StreamState>({
    updatesByKey: {},
    aggUpdatesByKey: {},
    volumeUpdatesByKey: {},
    wsVolumesActive: false,
    connected: false,
    streamingConnected: false,
    reconnectAttempt: 0,
    streamStartedAtMs: 0,
  });
  const pending = useRef({ candles: new Map<string, StreamCandle>(), trades: new Map<string, StreamTrade[]>(), rows: new Map<string, ClusterRow>() });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flushed = useRef(false);
  const holders = useRef(new Map<string, ListRef<StreamTrade>>());

  useEffect(() => {
    let ended = false;
    const offs: (() => void)[] = [];
    const flush = () => {
      timer.current = null;
      flushed.current = true;
      const p = pending.current;
      const candles = [...p.candles];
      const trades = [...p.trades];
      const rows = [...p.rows];
      p.candles.clear();
      p.trades.clear();
      p.rows.clear();
      if (candles.length + trades.length + rows.length === 0) return;
      const now = Date.now();
      setState((s) => {
        let updatesByKey = s.updatesByKey;
        for (const [k, c] of candles) {
          const old = updatesByKey[k];
          if (old && old.open_time === c.open_time && old.open === c.open && old.high === c.high && old.low === c.low && old.close === c.close && old.volume === c.volume) continue;
          if (updatesByKey === s.updatesByKey) updatesByKey = { ...updatesByKey };
          updatesByKey[k] = c;
        }
        let aggUpdatesByKey = s.aggUpdatesByKey;
        if (trades.length) {
          aggUpdatesByKey = { ...aggUpdatesByKey };
          for (const [k, list] of trades) {
            const kept = [...(aggUpdatesByKey[k] ?? []), ...list].filter((t) => t.t > now - TRADE_WINDOW_MS);
            aggUpdatesByKey[k] = kept.length > TRADE_CAP ? kept.slice(kept.length - TRADE_CAP) : kept;
          }
        }
        let volumeUpdatesByKey = s.volumeUpdatesByKey;
        if (rows.length) {
          volumeUpdatesByKey = { ...volumeUpdatesByKey };
          for (const [k, r] of rows) {
            const list = [...(volumeUpdatesByKey[k] ?? [])];
            const i = list.findIndex((x) => x.t === r.t);
            if (i >= 0) list[i] = r;
            else list.push(r);
            volumeUpdatesByKey[k] = list.length > 30 ? list.sort((a, b) => a.t - b.t).slice(-30) : list;
          }
        }
        if (updatesByKey === s.updatesByKey && aggUpdatesByKey === s.aggUpdatesByKey && volumeUpdatesByKey === s.volumeUpdatesByKey) return s;
        return { ...s, updatesByKey, aggUpdatesByKey, volumeUpdatesByKey, wsVolumesActive: s.wsVolumesActive || rows.length > 0 };
      });
    };
    const schedule = () => {
      if (timer.current) return;
      timer.current = setTimeout(flush, flushed.current ? 50 : 500);
    };
    const on = (name: string, h: (p: Payload) => void) =>
      listen<Payload>(name, (e) => h(e.payload ?? {})).then(
        (off) => (ended ? off() : offs.push(off)),
        () => {},
      );
    void on("zuv-candle-update", (p) => {
      if (!p.data) return;
      const key = candleStreamKey(p.source ?? "zuv", p.exchange ?? "", p.symbol ?? "", normalizeStreamInterval(p.tf));
      pending.current.candles.set(key, toCandle(p.data));
      schedule();
    });
    void on("zuv-trade", (p) => {
      if (!p.data) return;
      const key = tradeStreamKey(p.source ?? "zuv", p.exchange ?? "", p.symbol ?? "");
      const list = pending.current.trades.get(key) ?? [];
      list.push(toTrade(p.data));
      pending.current.trades.set(key, list);
      schedule();
    });
    void on("zuv-volume-update", (p) => {
      if (!p.data || !p.data.p) return;
      const key = candleStreamKey(p.source ?? "zuv", p.exchange ?? "", p.symbol ?? "", normalizeStreamInterval(p.tf));
      pending.current.rows.set(key, toRow(p.data));
      schedule();
    });
    void on("zuv-ws-error", () => setState((s) => (s.connected ? { ...s, connected: false } : s)));
    void on("zuv-ws-status", (p) =>
      setState((s) => {
        const started = p.connected && s.streamStartedAtMs === 0 ? Date.now() : s.streamStartedAtMs;
        if (p.source === "streaming") return { ...s, streamingConnected: !!p.connected, streamStartedAtMs: started };
        return { ...s, connected: !!p.connected, reconnectAttempt: p.attempt ?? 0, streamStartedAtMs: started };
      }),
    );
    return () => {
      ended = true;
      if (timer.current) clearTimeout(timer.current);
      for (const off of offs) off();
    };
  }, []);

  const listText = (l?: StreamSub[]) => JSON.stringify(l ?? []);
  const subsText = listText(subs);
  useEffect(() => {
    invoke("update_zuv_stream_subs", { subs }).then(
      () => setState((s) => ({ ...s, connected: true, streamStartedAtMs: s.streamStartedAtMs || Date.now() })),
      () => setState((s) => (s.connected ? { ...s, connected: false } : s)),
    );
  }, [subsText]); // eslint-disable-line react-hooks/exhaustive-deps
  const volText = listText(volumesSubs);
  useEffect(() => void invoke("update_zuv_volumes_subs", { subs: volumesSubs ?? [] }).catch(() => {}), [volText]); // eslint-disable-line react-hooks/exhaustive-deps
  const strText = listText(streamingSubs);
  useEffect(() => void invoke("update_streaming_subs", { subs: streamingSubs ?? [] }).catch(() => {}), [strText]); // eslint-disable-line react-hooks/exhaustive-deps
  const strVolText = listText(streamingVolumesSubs);
  useEffect(() => void invoke("update_streaming_volumes_subs", { subs: streamingVolumesSubs ?? [] }).catch(() => {}), [strVolText]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    for (const [k, list] of Object.entries(state.aggUpdatesByKey)) {
      const h = holders.current.get(k);
      if (h) h.current = list;
      else holders.current.set(k, { current: list });
    }
  }, [state.aggUpdatesByKey]);

  const value = useMemo<StreamContextValue>(
    () => ({
      ...state,
      aggUpdatesRef: (key: string) => {
        let h = holders.current.get(key);
        if (!h) holders.current.set(key, (h = { current: [] }));
        return h;
      },
    }),
    [state],
  );
  return <StreamContext.Provider value={value}>{children}</StreamContext.Provider>;
}

export function useStreamContext(): StreamContextValue | null {
  return useContext(StreamContext);
}

const NO_TRADES: StreamTrade[] = [];
const NO_ROWS: ClusterRow[] = [];

const sourceOf = (connector?: string) => (connector === "streaming" || !connector ? "streaming" : "zuv");

export function useStreamCandle(symbol: string, interval: string, enabled: boolean, exchange = "binancef", connector?: string) {
  const ctx = useStreamContext();
  const fresh = useMemo<ListRef<StreamTrade>>(() => ({ current: NO_TRADES }), []);
  if (!ctx || !enabled || !symbol || !interval) {
    return { update: undefined as StreamCandle | undefined, connected: false, aggUpdates: NO_TRADES, aggUpdatesRef: fresh, streamStartedAtMs: 0 };
  }
  const source = sourceOf(connector);
  const tk = tradeStreamKey(source, exchange, symbol);
  return {
    update: ctx.updatesByKey[candleStreamKey(source, exchange, symbol, interval)],
    connected: ctx.connected,
    aggUpdates: ctx.aggUpdatesByKey[tk] ?? NO_TRADES,
    aggUpdatesRef: ctx.aggUpdatesRef(tk),
    streamStartedAtMs: ctx.streamStartedAtMs,
  };
}

export function useStreamVolumes(symbol: string, interval: string, enabled: boolean, exchange = "binancef", connector?: string) {
  const ctx = useStreamContext();
  if (!ctx || !enabled || !symbol || !interval) return { wsVolumes: NO_ROWS, wsVolumesActive: false };
  const key = candleStreamKey(sourceOf(connector), exchange, symbol, interval);
  return { wsVolumes: ctx.volumeUpdatesByKey[key] ?? NO_ROWS, wsVolumesActive: ctx.wsVolumesActive };
}

/** The interface's own integrity check; it compares nothing until the shared check is in place. */
export function useDataIntegrity(_options: Record<string, unknown>): void {}

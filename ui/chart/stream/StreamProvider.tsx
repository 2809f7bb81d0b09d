// StreamProvider: one context above every tab. It tells the backend which live
// series to stream, batches the stream events into its state and serves one
// series at a time through useStreamCandle and useStreamVolumes.
import { createContext, startTransition, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "../../platform/bridge/bridge";
import { candleStreamKey, streamSourceOf, subsListText, tradeStreamKey, type StreamSub } from "./keys";
import type { ClusterRow, StreamCandle } from "./records";
import { StreamEngine, type StreamEngineDeps, type TradeHolder } from "./streamEngine";
import { initialStreamData, type StreamData } from "./streamState";
import { TradeLog } from "./tradeLog";

export interface StreamContextValue extends StreamData {
  /** The holder of a trade key's newest list, made (empty) when missing. */
  aggUpdatesRef(tradeKey: string): TradeHolder;
}

const StreamContext = createContext<StreamContextValue | null>(null);

const NO_SUBS: readonly StreamSub[] = Object.freeze([]);

export interface StreamProviderProps {
  /** zuv candles with trades */
  subs: readonly StreamSub[];
  /** zuv cluster volumes */
  volumesSubs?: readonly StreamSub[];
  /** the streaming server's candles with trades */
  streamingSubs?: readonly StreamSub[];
  /** the streaming server's cluster volumes */
  streamingVolumesSubs?: readonly StreamSub[];
  children?: ReactNode;
  /** The backend's commands and events; the page's bridge unless given. */
  backend?: Pick<StreamEngineDeps, "invoke" | "listen">;
}

const pageBackend: Pick<StreamEngineDeps, "invoke" | "listen"> = {
  invoke: (cmd, args) => invoke(cmd, args),
  listen: (event, handler) => listen(event, (e) => handler(e.payload)),
};

export function StreamProvider({ subs, volumesSubs, streamingSubs, streamingVolumesSubs, children, backend }: StreamProviderProps) {
  const [state, setState] = useState<StreamData>(initialStreamData);
  const engineRef = useRef<StreamEngine | null>(null);
  if (engineRef.current === null) {
    const b = backend ?? pageBackend;
    engineRef.current = new StreamEngine({
      invoke: b.invoke,
      listen: b.listen,
      update: (step, background) => {
        if (background) startTransition(() => setState(step));
        else setState(step);
      },
    });
  }
  const engine = engineRef.current;

  useEffect(() => {
    engine.start();
    return () => engine.stop();
  }, [engine]);

  const streaming = streamingSubs ?? NO_SUBS;
  useEffect(() => {
    void engine.syncCandleLists(subs, streaming);
  }, [engine, subs, streaming]);

  const volumesText = subsListText(volumesSubs);
  const streamingText = subsListText(streamingSubs);
  const streamingVolumesText = subsListText(streamingVolumesSubs);
  const latest = useRef({ volumesSubs, streamingSubs, streamingVolumesSubs });
  latest.current = { volumesSubs, streamingSubs, streamingVolumesSubs };
  useEffect(() => {
    void engine.syncList("update_zuv_volumes_subs", latest.current.volumesSubs);
  }, [engine, volumesText]);
  useEffect(() => {
    void engine.syncList("update_streaming_subs", latest.current.streamingSubs);
  }, [engine, streamingText]);
  useEffect(() => {
    void engine.syncList("update_streaming_volumes_subs", latest.current.streamingVolumesSubs);
  }, [engine, streamingVolumesText]);

  useLayoutEffect(() => {
    engine.publishTrades(state.aggUpdatesByKey);
  }, [engine, state.aggUpdatesByKey]);

  const value = useMemo<StreamContextValue>(() => ({ ...state, aggUpdatesRef: (key) => engine.holder(key) }), [state, engine]);
  return <StreamContext.Provider value={value}>{children}</StreamContext.Provider>;
}

/** The provider's context, or null outside one. */
export function useStreamContext(): StreamContextValue | null {
  return useContext(StreamContext);
}

export interface StreamCandleResult {
  update: StreamCandle | undefined;
  connected: boolean;
  aggUpdates: TradeLog;
  aggUpdatesRef: TradeHolder;
  streamStartedAtMs: number;
}

/** The latest live candle and the kept trades of one series. */
export function useStreamCandle(
  symbol: string,
  interval: string,
  enabled: boolean,
  exchange: string = "binancef",
  connector?: string,
): StreamCandleResult {
  const ctx = useStreamContext();
  const own = useRef<TradeHolder | null>(null);
  if (own.current === null) own.current = { current: TradeLog.EMPTY };
  const source = streamSourceOf(connector);
  if (!ctx || !enabled || !symbol || !interval)
    return { update: undefined, connected: false, aggUpdates: TradeLog.EMPTY, aggUpdatesRef: own.current, streamStartedAtMs: 0 };
  const tradeKey = tradeStreamKey(source, exchange, symbol);
  return {
    update: ctx.updatesByKey[candleStreamKey(source, exchange, symbol, interval)],
    connected: ctx.connected,
    aggUpdates: ctx.aggUpdatesByKey[tradeKey] ?? TradeLog.EMPTY,
    aggUpdatesRef: ctx.aggUpdatesRef(tradeKey),
    streamStartedAtMs: ctx.streamStartedAtMs,
  };
}

/** One shared empty list, so that an empty answer never looks like a change. */
export const NO_ROWS: readonly ClusterRow[] = Object.freeze([]) as readonly ClusterRow[];

export interface StreamVolumesResult {
  wsVolumes: readonly ClusterRow[];
  wsVolumesActive: boolean;
}

/** The live cluster rows of one series. */
export function useStreamVolumes(
  symbol: string,
  interval: string,
  enabled: boolean,
  exchange: string = "binancef",
  connector?: string,
): StreamVolumesResult {
  const ctx = useStreamContext();
  if (!ctx || !enabled || !symbol || !interval) return { wsVolumes: NO_ROWS, wsVolumesActive: false };
  const key = candleStreamKey(streamSourceOf(connector), exchange, symbol, interval);
  return { wsVolumes: ctx.volumeUpdatesByKey[key] ?? NO_ROWS, wsVolumesActive: ctx.wsVolumesActive };
}

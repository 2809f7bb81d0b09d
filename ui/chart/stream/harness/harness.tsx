// A test page for the live layer against the real backend (the end-to-end
// tests drive it; it is no part of the application):
//   ?mode=stream     StreamProvider over the tabs that window.__streamHarness.setTabs
//                    gives, with the status overlay; every state commit is recorded
//   ?mode=integrity&serverUrl=URL   one chart's integrity hook for BTCUSDT 1m,
//                    counting its bars from fetch_candles and recording refetches
import { useEffect, useMemo, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../../platform/styles/index.css";
import { invoke, listen } from "../../../platform/bridge/bridge";
import { ConnectorProvider, useConnectorContext } from "../../../connectors/ConnectorProvider";
import { I18nProvider } from "../../../platform/i18n/I18nProvider";
import { StreamProvider, useStreamContext } from "../StreamProvider";
import { StreamStatusOverlay } from "../StreamStatusOverlay";
import { buildStreamSubLists, type StreamTabFields } from "../subLists";
import { useDataIntegrity } from "../useDataIntegrity";
import type { IntegrityKind } from "../integrity";

interface Commit {
  at: number;
  candleKeys: number;
  tradeKeys: number;
  rowKeys: number;
}

interface Harness {
  ready: boolean;
  setTabs(tabs: StreamTabFields[]): void;
  commits: Commit[];
  candleEvents: number[];
  state: Record<string, unknown>;
  refetches: string[];
}

const h: Harness = {
  ready: false,
  setTabs: () => {},
  commits: [],
  candleEvents: [],
  state: {},
  refetches: [],
};
(window as unknown as { __streamHarness: Harness }).__streamHarness = h;

const params = new URLSearchParams(location.search);
document.documentElement.setAttribute("data-theme", "dark");

function Probe() {
  const ctx = useStreamContext();
  const last = useRef<unknown>(null);
  useEffect(() => {
    if (!ctx || ctx.updatesByKey === last.current) return;
    last.current = ctx.updatesByKey;
    h.commits.push({
      at: performance.now(),
      candleKeys: Object.keys(ctx.updatesByKey).length,
      tradeKeys: Object.keys(ctx.aggUpdatesByKey).length,
      rowKeys: Object.keys(ctx.volumeUpdatesByKey).length,
    });
  });
  if (!ctx) return null;
  h.state = {
    connected: ctx.connected,
    reconnectAttempt: ctx.reconnectAttempt,
    wsVolumesActive: ctx.wsVolumesActive,
    candles: Object.fromEntries(Object.entries(ctx.updatesByKey).map(([k, c]) => [k, { open_time: c.open_time, close: c.close, volume: c.volume }])),
    trades: Object.fromEntries(Object.entries(ctx.aggUpdatesByKey).map(([k, l]) => [k, l.length])),
    rows: Object.fromEntries(Object.entries(ctx.volumeUpdatesByKey).map(([k, r]) => [k, r.length])),
  };
  return (
    <div id="live-candles" data-connected={String(ctx.connected)}>
      {Object.keys(ctx.updatesByKey).length}
    </div>
  );
}

function StreamHost() {
  const { connectors } = useConnectorContext();
  const [tabs, setTabs] = useState<StreamTabFields[]>([]);
  const enabled = (id: string) => connectors.find((c) => c.descriptor.id === id)?.config.enabled ?? false;
  const zuv = enabled("zuv");
  const streaming = enabled("streaming");
  const lists = useMemo(() => buildStreamSubLists(tabs, { zuv, streaming }), [tabs, zuv, streaming]);
  useEffect(() => {
    h.setTabs = setTabs;
    const stop = listen("zuv-candle-update", () => h.candleEvents.push(performance.now()));
    h.ready = true;
    return () => void stop.then((u) => u());
  }, []);
  return (
    <StreamProvider {...lists}>
      <Probe />
      <StreamStatusOverlay />
    </StreamProvider>
  );
}

function IntegrityHost({ serverUrl }: { serverUrl: string }) {
  const [opens, setOpens] = useState<number[] | null>(null);
  useEffect(() => {
    const end = Date.now();
    invoke<{ open_time: number }[]>("fetch_candles", {
      connector: "zuv",
      symbol: "BTCUSDT",
      interval: "1m",
      startMs: end - 2 * 3_600_000,
      endMs: end,
      cacheBust: null,
      exchange: "binancef",
    }).then(
      (rows) => setOpens((rows ?? []).map((r) => r.open_time)),
      (e) => console.error("[harness] fetch_candles failed:", e),
    );
  }, []);
  useEffect(() => {
    if (opens) h.ready = true;
  }, [opens]);
  useDataIntegrity({
    serverUrl,
    exchange: "binancef",
    symbol: "BTCUSDT",
    tf: "1m",
    enabled: true,
    onRefetchCandles: () => h.refetches.push("candles"),
    onRefetchVolumes: () => h.refetches.push("volumes"),
    getLocalBarCount: (_kind: IntegrityKind, from: number, to: number) =>
      opens ? opens.filter((t) => t >= from && t < to).length : -1,
  });
  return <div id="integrity-host" data-bars={opens?.length ?? -1} />;
}

const root = createRoot(document.getElementById("root")!);
if (params.get("mode") === "integrity") {
  root.render(<IntegrityHost serverUrl={params.get("serverUrl") ?? ""} />);
} else {
  root.render(
    <ConnectorProvider savedConfigs={[{ id: "zuv", enabled: true }]}>
      <I18nProvider lang="en">
        <StreamHost />
      </I18nProvider>
    </ConnectorProvider>,
  );
}

// A test page for the end-to-end tests: the chart's data hooks mounted for one
// series whose inputs the test sets through window.chartData.set(...); the page
// shows the row count of every series and the cluster progress caption, and
// keeps every caption it showed in window.chartData.captions.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke, listen } from "../../platform/bridge/bridge";
import { setCacheScope, setPersistentCache } from "./pointCache";
import { useBarStats, useCandles, useHeatmapHistory, useOpenInterest } from "./seriesHooks";
import { useClusterVolumes } from "./useClusterVolumes";

export interface HarnessInputs {
  connector: string;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  exchange?: string | null;
  refreshTrigger?: number;
  persistent?: boolean;
}

const captions: string[] = [];
let setter: ((i: HarnessInputs | null) => void) | null = null;
const w = window as unknown as { chartData: unknown; __ordvane_bridge?: Record<string, unknown> };
w.__ordvane_bridge = Object.assign(w.__ordvane_bridge ?? {}, { invoke, listen });
w.chartData = {
  captions,
  set(i: HarnessInputs | null) {
    setCacheScope("e2e");
    setPersistentCache(!!i?.persistent);
    setter?.(i);
  },
};

function Series({ i }: { i: HarnessInputs }) {
  const ex = i.exchange ?? null;
  const rt = i.refreshTrigger ?? 0;
  const c = useCandles(i.connector, i.symbol, i.interval, i.startMs, i.endMs, true, rt, "e2e", ex);
  const v = useClusterVolumes(i.connector, i.symbol, i.interval, i.startMs, i.endMs, true, rt, "e2e", ex);
  const h = useHeatmapHistory(i.connector, i.symbol, i.interval, i.startMs, i.endMs, true, rt, "e2e", false, ex);
  const o = useOpenInterest(i.connector, i.symbol, i.interval, i.startMs, i.endMs, true, rt, "e2e", ex);
  const s = useBarStats(i.connector, i.symbol, i.interval, i.startMs, i.endMs, true, rt, "e2e", ex);
  const p = v.progress;
  const running = !!p && p.total > 1 && p.loaded < p.total;
  const caption = running ? `${i.symbol}: ${p.loaded}/${p.total} дн.` : "";
  useEffect(() => {
    if (caption && captions[captions.length - 1] !== caption) captions.push(caption);
  }, [caption]);
  const row = (name: string, n: number, meta: unknown, error: string | null) => (
    <div data-series={name} data-count={n} data-ready={meta ? "1" : "0"} data-error={error ?? ""}>
      {name}: {n} {error ? `(${error})` : ""}
    </div>
  );
  return (
    <div>
      {row("candles", c.klines.length, c.klinesMeta, c.error)}
      {row("volumes", v.volumes.length, v.volumesMeta, v.error)}
      {row("heatmap", h.heatmap.length, h.heatmapMeta, h.error)}
      {row("oi", o.oi.length, o.oiMeta, o.error)}
      {row("stats", s.stats.length, s.statsMeta, s.error)}
      <div id="progress" data-running={running ? "1" : "0"}>
        {caption}
      </div>
    </div>
  );
}

function Harness() {
  const [inputs, setInputs] = useState<HarnessInputs | null>(null);
  useEffect(() => {
    setter = setInputs;
    document.title = "chart data ready";
    return () => {
      setter = null;
    };
  }, []);
  return inputs ? <Series i={inputs} /> : <div>idle</div>;
}

createRoot(document.getElementById("root") as HTMLElement).render(<Harness />);

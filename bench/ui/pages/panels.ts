// The whole chart component on the pan benchmark's 2,000 candles, answered by a fake
// bridge, with the order-book heatmap (?heatmap=1) or the bar statistics table
// (?stats=1) on or off; the drag goes to its surface. It also times the heatmap's
// matrix build over a given number of bars of its snapshots.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { installFakeBridge } from "../../../ui/platform/bridge/bridge.fake";
import { ConnectorProvider } from "../../../ui/connectors/ConnectorProvider";
import { SciCandlestickChart } from "../../../ui/chart/chart/SciCandlestickChart";
import { buildHeatmapMatrix } from "../../../ui/chart/heatmap/heatmapModel";
import type { ChartBar, HeatmapRow } from "../../../ui/chart/chart/helpers";
import { PAN_BARS, PAN_IV, answerChartCommands, dragPan, panCandleRows, panCandles as k } from "./chartpan";

const q = new URLSearchParams(location.search);
const heatmap = q.get("heatmap") === "1";
const stats = q.get("stats") === "1";

const fake = installFakeBridge();
// bar times on whole minutes, where the book snapshots align
const SHIFT = k.x[0] % PAN_IV;
const rows = panCandleRows(SHIFT, (i) => ({ vb: k.v[i] * 0.55, vs: k.v[i] * 0.45, tb: 40 + (i % 17), ts: 35 + (i % 13) }));
// one book a bar: 1,000 levels of 1 around the close
const LEVELS = 1000;
const PG = 1;
const snaps: HeatmapRow[] = Array.from({ length: PAN_BARS }, (_, i) => {
  const minp = Math.round(k.c[i] / PG) * PG - (LEVELS / 2) * PG;
  const s = Array.from({ length: LEVELS }, (_, j) => ((i * 31 + j * 17) % 97) * 10 + (j % 40 === 0 ? 5000 : 0));
  return { t: k.x[i] - SHIFT + 30, pg: PG, s, lp: k.c[i], si: LEVELS / 2, minp, maxp: minp + (LEVELS - 1) * PG };
});
answerChartCommands(fake, rows);
fake.handle("fetch_heatmap", () => snaps);

const bars: ChartBar[] = rows.map((r) => ({ x: r.open_time, o: r.open, h: r.high, l: r.low, c: r.close }));
const startMs = (k.x[0] - SHIFT) * 1000;
const endMs = (k.x[PAN_BARS - 1] - SHIFT + PAN_IV) * 1000;
const indicatorSettings = stats
  ? { barStatistics: { enabled: true, showBuyVol: true, showSellVol: true, showTotalVol: true, showDeltaVol: true, showBuyTrades: true, showSellTrades: true, grading: "visible", buyColor: "#22c55e", sellColor: "#ef4444" } }
  : {};
createRoot(document.getElementById("root")!).render(
  createElement(
    ConnectorProvider,
    { skipAutoConnect: true },
    createElement(SciCandlestickChart, {
      symbol: "BTCUSDT",
      interval: "1m",
      connectorId: "zuv",
      exchange: "binancef",
      startMs,
      endMs,
      presetId: heatmap ? "heatmap" : "candles",
      heatmapMode: heatmap,
      clusterEnabled: false,
      chartId: "bench",
      themeId: "dark",
      indicatorSettings,
      onIndicatorSettingsChange: () => {},
    }),
  ),
);

type Handle = { published: { surfaceSettled: boolean }; heatmap: { on: boolean; layout: unknown } };
const ready = () => {
  const h = (window as unknown as { __ordvane_charts?: Record<string, Handle> }).__ordvane_charts?.bench;
  const statsShown = !stats || document.querySelector(".bar-statistics-table [data-stat-row]") !== null;
  if (h?.published.surfaceSettled && (!heatmap || (h.heatmap.on && h.heatmap.layout)) && statsShown) {
    Object.assign(window, {
      bench: {
        run: () => dragPan(document.getElementById("scichart-main-bench")!),
        /**
         * milliseconds of one matrix build over the last n bars in a reused buffer: the median of
         * `reps` samples, each the mean of `batch` builds in a row (one build is only a few ticks
         * of the page's coarse clock)
         */
        matrix: (n: number, reps = 30, batch = 5) => {
          const visible = bars.slice(bars.length - n);
          const times: number[] = [];
          const scratch = new Float64Array(n * 4 * 2050);
          // the first builds fill the new buffer and compile the code: not timed
          for (let r = 0; r < 5; r++) buildHeatmapMatrix(snaps, visible, "1m", 0, scratch);
          for (let r = 0; r < reps; r++) {
            const t0 = performance.now();
            for (let b = 0; b < batch; b++) buildHeatmapMatrix(snaps, visible, "1m", 0, scratch);
            times.push((performance.now() - t0) / batch);
          }
          times.sort((a, b) => a - b);
          return times[Math.floor(times.length / 2)];
        },
      },
    });
    document.title = "panels ready";
    return;
  }
  setTimeout(ready, 50);
};
ready();

// The whole chart component on the same 2,000 candles, answered by a fake bridge; the
// drag goes to its surface. React's commit times are recorded for every commit.
import { Profiler, createElement } from "react";
import { createRoot } from "react-dom/client";
import { installFakeBridge } from "../../../ui/platform/bridge/bridge.fake";
import { ConnectorProvider } from "../../../ui/connectors/ConnectorProvider";
import { SciCandlestickChart } from "../../../ui/chart/chart/SciCandlestickChart";
import { PAN_BARS, PAN_IV, answerChartCommands, dragPan, panCandleRows, panCandles as k } from "./chartpan";

const fake = installFakeBridge();
const rows = panCandleRows();
answerChartCommands(fake, rows);

const commits: number[] = [];
let recording = false;
const onRender = (_id: string, _phase: string, actual: number) => {
  if (recording) commits.push(actual);
};
const startMs = k.x[0] * 1000;
const endMs = (k.x[PAN_BARS - 1] + PAN_IV) * 1000;
const root = document.getElementById("root")!;
createRoot(root).render(
  createElement(
    ConnectorProvider,
    { skipAutoConnect: true },
    createElement(
      Profiler,
      { id: "chart", onRender },
      createElement(SciCandlestickChart, {
        symbol: "BTCUSDT",
        interval: "1m",
        connectorId: "zuv",
        exchange: "binancef",
        startMs,
        endMs,
        presetId: "candles",
        clusterEnabled: false,
        chartId: "bench",
        themeId: "dark",
        watermark: { enabled: true, showSymbol: true, showInterval: true, showExchange: true, position: "center", opacity: 0.06, color: "#ffffff", fontSize: 48 },
      }),
    ),
  ),
);

const ready = () => {
  const h = (window as unknown as { __ordvane_charts?: Record<string, { published: { surfaceSettled: boolean } }> }).__ordvane_charts?.bench;
  if (h?.published.surfaceSettled) {
    Object.assign(window, {
      bench: {
        run: async () => {
          const el = document.getElementById("scichart-main-bench")!;
          commits.length = 0;
          recording = true;
          const frames = await dragPan(el);
          await new Promise((r) => setTimeout(r, 100));
          recording = false;
          return { frames, commits: [...commits] };
        },
      },
    });
    document.title = "chart ready";
    return;
  }
  setTimeout(ready, 50);
};
ready();

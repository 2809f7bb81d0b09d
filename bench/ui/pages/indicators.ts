// The whole chart on 2,000 candles with ten indicators on (four panes under the price
// pane, moving averages, VWAP with bands, Bollinger Bands, session levels, delta
// divergence), or with every indicator off (`?ind=0`); the drag goes to the price
// surface, answered by a fake bridge.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { installFakeBridge } from "../../../ui/platform/bridge/bridge.fake";
import { ConnectorProvider } from "../../../ui/connectors/ConnectorProvider";
import { SciCandlestickChart } from "../../../ui/chart/chart/SciCandlestickChart";
import { defaultIndicatorSettings } from "../../../ui/indicators";
import { PAN_BARS, PAN_IV, answerChartCommands, dragPan, panCandleRows, panCandles as k } from "./chartpan";

const mode = new URLSearchParams(location.search).get("ind") ?? "1";
const on = mode !== "0";
const fake = installFakeBridge();
answerChartCommands(fake, panCandleRows(0, (i) => ({ vb: k.v[i] * 0.55, vs: k.v[i] * 0.45 })));

const settings = defaultIndicatorSettings() as Record<string, Record<string, unknown>>;
const TEN = ["rsi", "cvd", "deltaVolume", "macd", "sma", "ema", "vwap", "bb", "sessionLevels", "deltaDivergence"];
const PANE_KEYS = ["rsi", "cvd", "deltaVolume", "macd"];
const chosen = mode === "panes" ? PANE_KEYS : mode === "price" ? TEN.filter((k) => !PANE_KEYS.includes(k)) : TEN;
if (on) for (const key of chosen) settings[key] = { ...settings[key], enabled: true, ...(key === "vwap" ? { showBands: true } : {}) };

createRoot(document.getElementById("root")!).render(
  createElement(
    ConnectorProvider,
    { skipAutoConnect: true },
    createElement(SciCandlestickChart, {
      symbol: "BTCUSDT",
      interval: "1m",
      connectorId: "zuv",
      exchange: "binancef",
      startMs: k.x[0] * 1000,
      endMs: (k.x[PAN_BARS - 1] + PAN_IV) * 1000,
      presetId: "candles",
      clusterEnabled: false,
      chartId: "bench",
      themeId: "dark",
      indicatorSettings: settings as never,
    }),
  ),
);

type Handle = { published: { surfaceSettled: boolean }; panes: Map<string, { sciChartSurface: { seriesViewRect: { width: number } } }> };
const ready = () => {
  const h = (window as unknown as { __ordvane_charts?: Record<string, Handle> }).__ordvane_charts?.bench;
  const panesUp = !on || mode === "price" || (h && h.panes.size === 4 && [...h.panes.values()].every((p) => p.sciChartSurface.seriesViewRect.width > 0));
  if (h?.published.surfaceSettled && panesUp) {
    Object.assign(window, {
      bench: {
        panes: () => h.panes.size,
        run: () => dragPan(document.getElementById("scichart-main-bench")!),
      },
    });
    document.title = "indicators ready";
    return;
  }
  setTimeout(ready, 50);
};
ready();

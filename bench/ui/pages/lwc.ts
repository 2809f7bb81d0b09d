// Reference: lightweight-charts drawing the same 100,000 candles.
import { CandlestickSeries, ColorType, createChart, type UTCTimestamp } from "lightweight-charts";
import { VISIBLE, candles as k, publish } from "./driver";

const host = document.getElementById("chart")!;
const chart = createChart(host, {
  width: host.clientWidth,
  height: host.clientHeight,
  layout: { background: { type: ColorType.Solid, color: "#1c1c1e" }, textColor: "#a6a7ac" },
  grid: { vertLines: { color: "#2f3136" }, horzLines: { color: "#2f3136" } },
  timeScale: { timeVisible: true },
});
const series = chart.addSeries(CandlestickSeries, {
  upColor: "#22c55e",
  downColor: "#ef4444",
  wickUpColor: "#22c55e",
  wickDownColor: "#ef4444",
  borderVisible: false,
});
const data = new Array(k.x.length);
for (let i = 0; i < k.x.length; i++) data[i] = { time: k.x[i] as UTCTimestamp, open: k.o[i], high: k.h[i], low: k.l[i], close: k.c[i] };
series.setData(data);

publish("lightweight-charts", {
  pan(first) {
    chart.timeScale().setVisibleLogicalRange({ from: first, to: first + VISIBLE - 1 });
  },
});

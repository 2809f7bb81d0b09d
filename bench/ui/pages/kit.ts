// Our kit: 100,000 candles (and, with ?heatmap=1, a 1,200 x 2,000 heatmap behind them). With ?live=1
// the view holds the last candles, the forming one among them, for the live-tick measurement.
import {
  ChartSurface,
  DateTimeNumericAxis,
  EAutoRange,
  FastCandlestickRenderableSeries,
  HeatmapColorMap,
  NumberRange,
  NumericAxis,
  OhlcDataSeries,
  UniformHeatmapDataSeries,
  UniformHeatmapRenderableSeries,
} from "../../../ui/chartkit/index";
import { makeHeatmapRows, mulberry32 } from "../../../ui/chartkit/demo/data";
import { BARS, IV, VISIBLE, candles as k, measureFrames, measurePaint, publish } from "./driver";

const params = new URLSearchParams(location.search);
const withHeatmap = params.get("heatmap") === "1";
const live = params.get("live") === "1";
const { sciChartSurface: surface, wasmContext } = await ChartSurface.create("chart");
const xAxis = new DateTimeNumericAxis(wasmContext, { autoRange: EAutoRange.Never, drawMinorGridLines: false });
const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Always, growBy: new NumberRange(0.05, 0.05), drawMinorGridLines: false });
surface.xAxes.add(xAxis);
surface.yAxes.add(yAxis);
const ds = new OhlcDataSeries(wasmContext);
ds.appendRange(k.x, k.o, k.h, k.l, k.c);
surface.renderableSeries.add(new FastCandlestickRenderableSeries(wasmContext, { dataSeries: ds, dataPointWidth: 0.7 }));
if (live) xAxis.visibleRange = new NumberRange(k.x[BARS - VISIBLE] - IV / 2, k.x[BARS - 1] + IV * 10);

let heatmap: UniformHeatmapRenderableSeries | undefined;
if (withHeatmap) {
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = BARS - 6000; i < BARS; i++) {
    lo = Math.min(lo, k.l[i]);
    hi = Math.max(hi, k.h[i]);
  }
  const heat = new UniformHeatmapDataSeries(wasmContext, {
    xStart: k.x[BARS - 1200 * 5] - IV / 2,
    xStep: IV * 5,
    yStart: lo,
    yStep: (hi - lo) / 2000,
    zValues: makeHeatmapRows(1200, 2000),
    containsNaN: true,
  });
  heatmap = new UniformHeatmapRenderableSeries(wasmContext, {
    dataSeries: heat,
    opacity: 0.6,
    colorMap: new HeatmapColorMap({ minimum: 0, maximum: 200, gradientStops: [{ offset: 0, color: "#440154" }, { offset: 0.5, color: "#21918C" }, { offset: 1, color: "#FDE725" }] }),
  });
  surface.renderableSeries.insert(0, heatmap);
}

/** The surface's canvases. */
const layers = () => [...surface.domChartRoot.querySelectorAll("canvas")];

/** Ticks of the forming candle: the close walks between its low and its high, which stay. */
const last = BARS - 1;
const rnd = mulberry32(11);
let close = k.c[last];
function tick(): void {
  const lo = k.l[last];
  const hi = k.h[last];
  close = Math.min(hi, Math.max(lo, close + (rnd() - 0.5) * (hi - lo) * 0.2));
  ds.update(last, k.o[last], hi, lo, close);
}

publish(withHeatmap ? "kit+heatmap" : live ? "kit live" : "kit", {
  pan(first) {
    xAxis.visibleRange = new NumberRange(k.x[0] + (first - 0.5) * IV, k.x[0] + (first + VISIBLE - 0.5) * IV);
  },
}, {
  surface,
  /** Frame times of one tick of the forming candle per frame. */
  liveFrames: (frames: number, warmup: number) => measureFrames(tick, frames, warmup),
  /** Frame times of one full repaint of the same view per frame. */
  fullFrames: (frames: number, warmup: number) => measureFrames(() => surface.invalidateElement(), frames, warmup),
  /** Paint times of the same, and of a frame with nothing to paint (what measuring costs). */
  livePaint: (frames: number, warmup: number) => measurePaint(tick, layers, frames, warmup),
  emptyPaint: (frames: number, warmup: number) => measurePaint(() => {}, layers, frames, warmup),
  fullPaint: (frames: number, warmup: number) => measurePaint(() => surface.invalidateElement(), layers, frames, warmup),
  /** Recolours the whole heatmap `n` times with a new colour maximum; returns the times in ms. */
  recolor(n = 30) {
    const out: number[] = [];
    if (!heatmap) return out;
    for (let i = 0; i < n; i++) {
      heatmap.colorMap.maximum = 150 + (i % 10) * 10;
      heatmap.recolor();
      out.push(heatmap.lastRecolorMs);
    }
    return out;
  },
});

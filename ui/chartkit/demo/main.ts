// Demo page: 100,000 candles with volume columns, a 1,200 x 2,000 heatmap behind them and a draggable alert line.
import {
  ChartSurface,
  CursorModifier,
  DateTimeNumericAxis,
  EAutoRange,
  EXyDirection,
  FastCandlestickRenderableSeries,
  FastColumnRenderableSeries,
  HeatmapColorMap,
  HorizontalLineAnnotation,
  MouseWheelZoomModifier,
  NumberRange,
  NumericAxis,
  OhlcDataSeries,
  PinchZoomModifier,
  SmartDateLabelProvider,
  UniformHeatmapDataSeries,
  UniformHeatmapRenderableSeries,
  XyDataSeries,
  ZoomExtentsModifier,
  ZoomPanModifier,
  ChartJSDarkTheme,
} from "../index";
import * as chartkit from "../index";
import { makeCandles, makeHeatmapRows } from "./data";

const BARS = 100_000;
const HEAT_W = 1200;
const HEAT_H = 2000;
const IV = 60;

async function main(): Promise<void> {
  const params = new URLSearchParams(location.search);
  const withHeatmap = params.get("heatmap") !== "0";
  const status = document.getElementById("status")!;
  const { sciChartSurface: surface, wasmContext } = await ChartSurface.create("chart", {
    theme: new ChartJSDarkTheme(),
    disableAspect: true,
  });
  const xAxis = new DateTimeNumericAxis(wasmContext, {
    autoRange: EAutoRange.Never,
    growBy: new NumberRange(0, 0),
    drawMinorGridLines: false,
    labelProvider: new SmartDateLabelProvider({ dateOffset: 0 }),
  });
  const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Once, growBy: new NumberRange(0.05, 0.05), drawMinorGridLines: false });
  const volumeAxis = new NumericAxis(wasmContext, {
    id: "volumeAxis",
    isVisible: false,
    autoRange: EAutoRange.Always,
    growBy: new NumberRange(0, 4),
    drawMajorGridLines: false,
    drawMinorGridLines: false,
  });
  surface.xAxes.add(xAxis);
  surface.yAxes.add(yAxis, volumeAxis);

  const k = makeCandles(BARS);
  const n = BARS;

  // heatmap over the last HEAT_W bars, HEAT_H price rows spanning their range with margin
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = n - HEAT_W; i < n; i++) {
    lo = Math.min(lo, k.l[i]);
    hi = Math.max(hi, k.h[i]);
  }
  const pad = (hi - lo) * 0.5;
  const yStart = lo - pad;
  const yStep = (hi - lo + 2 * pad) / HEAT_H;
  const heatData = new UniformHeatmapDataSeries(wasmContext, {
    xStart: k.x[n - HEAT_W] - IV / 2,
    xStep: IV,
    yStart,
    yStep,
    zValues: makeHeatmapRows(HEAT_W, HEAT_H),
    containsNaN: true,
    dataSeriesName: "Order Value",
  });
  const colorMap = new HeatmapColorMap({
    minimum: 0,
    maximum: 200,
    gradientStops: [
      { offset: 0, color: "#440154" },
      { offset: 0.25, color: "#3B528B" },
      { offset: 0.5, color: "#21918C" },
      { offset: 0.75, color: "#5EC962" },
      { offset: 1, color: "#FDE725" },
    ],
  });
  const heatmap = new UniformHeatmapRenderableSeries(wasmContext, {
    dataSeries: heatData,
    colorMap,
    opacity: 0.6,
    isVisible: withHeatmap,
  });
  heatmap.useLinearTextureFiltering = false;

  const candleData = new OhlcDataSeries(wasmContext, { containsNaN: false, isSorted: true });
  candleData.appendRange(k.x, k.o, k.h, k.l, k.c);
  const upVol = new XyDataSeries(wasmContext, { containsNaN: false, isSorted: true });
  const downVol = new XyDataSeries(wasmContext, { containsNaN: false, isSorted: true });
  const up = new Float64Array(n);
  const down = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    if (k.c[i] >= k.o[i]) up[i] = k.v[i];
    else down[i] = k.v[i];
  }
  upVol.appendRange(k.x, up);
  downVol.appendRange(k.x, down);
  const volOpts = { strokeThickness: 0, dataPointWidth: 0.7, yAxisId: "volumeAxis" };
  const upCols = new FastColumnRenderableSeries(wasmContext, { ...volOpts, dataSeries: upVol, fill: "#22c55e59" });
  const downCols = new FastColumnRenderableSeries(wasmContext, { ...volOpts, dataSeries: downVol, fill: "#ef444459" });
  const candles = new FastCandlestickRenderableSeries(wasmContext, {
    dataSeries: candleData,
    brushUp: "#22c55e",
    strokeUp: "#22c55e",
    brushDown: "#ef4444",
    strokeDown: "#ef4444",
    dataPointWidth: 0.7,
  });
  surface.renderableSeries.insert(0, heatmap);
  surface.renderableSeries.add(upCols, downCols, candles);

  surface.chartModifiers.add(
    new ZoomExtentsModifier(),
    new MouseWheelZoomModifier({ xyDirection: EXyDirection.XyDirection }),
    new PinchZoomModifier({ xyDirection: EXyDirection.XyDirection }),
    new ZoomPanModifier({ enableZoom: true, xyDirection: EXyDirection.XyDirection }),
    new CursorModifier({ modifierGroup: "demo", showTooltip: false, showAxisLabels: false, crosshairStrokeDashArray: [6, 4] }),
  );

  const alertSteps: number[] = [];
  const alert = new HorizontalLineAnnotation({
    y1: k.c[n - 1],
    stroke: "rgba(59,130,246,0.9)",
    strokeThickness: 1.5,
    strokeDashArray: [4, 3],
    showLabel: true,
    labelValue: "Alert",
    isEditable: true,
  });
  alert.dragDelta.subscribe(() => {
    if (Number.isFinite(alert.y1)) alertSteps.push(alert.y1);
    status.textContent = `alert ${alert.y1.toFixed(2)} (${alertSteps.length} steps)`;
  });
  surface.annotations.add(alert);

  // first window: the last 200 bars, prices of those bars padded by 5 %
  const first = n - 200;
  let wl = Infinity;
  let wh = -Infinity;
  for (let i = first; i < n; i++) {
    wl = Math.min(wl, k.l[i]);
    wh = Math.max(wh, k.h[i]);
  }
  const wp = (wh - wl) * 0.05;
  yAxis.visibleRange = new NumberRange(wl - wp, wh + wp);
  xAxis.visibleRange = new NumberRange(k.x[first] - IV / 2, k.x[n - 1] + IV * 10);

  const ranges: { min: number; max: number }[] = [];
  xAxis.visibleRangeChanged.subscribe((a) => ranges.push({ min: a.visibleRange.min, max: a.visibleRange.max }));
  let frames = 0;
  surface.rendered.subscribe(() => {
    frames++;
    if (frames === 1) status.textContent = "ready";
  });

  Object.assign(window, {
    chartkit,
    chartkitDemo: { surface, xAxis, yAxis, volumeAxis, candles, candleData, heatmap, heatData, colorMap, alert, alertSteps, ranges, frames: () => frames },
  });
}

main().catch((e) => {
  document.getElementById("status")!.textContent = `failed: ${String(e)}`;
});

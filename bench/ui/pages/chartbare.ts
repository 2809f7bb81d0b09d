// The bare kit surface with the same 2,000 candles and the same drag: the baseline of the chart benchmark.
import {
  ChartSurface,
  DateTimeNumericAxis,
  EAutoRange,
  FastCandlestickRenderableSeries,
  NumberRange,
  NumericAxis,
  OhlcDataSeries,
  ZoomPanModifier,
} from "../../../ui/chartkit/index";
import { PAN_BARS, PAN_IV, dragPan, panCandles as k } from "./chartpan";

const root = document.getElementById("chart")!;
const { sciChartSurface: surface, wasmContext } = await ChartSurface.create(root);
const xAxis = new DateTimeNumericAxis(wasmContext, { autoRange: EAutoRange.Never, drawMinorGridLines: false, drawMajorGridLines: false });
const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Once, growBy: new NumberRange(0.05, 0.05), drawMinorGridLines: false, drawMajorGridLines: false });
surface.xAxes.add(xAxis);
surface.yAxes.add(yAxis);
const ds = new OhlcDataSeries(wasmContext);
ds.appendRange(k.x, k.o, k.h, k.l, k.c);
surface.renderableSeries.add(new FastCandlestickRenderableSeries(wasmContext, { dataSeries: ds, dataPointWidth: 0.7 }));
surface.chartModifiers.add(new ZoomPanModifier({ enableZoom: true }));
const first = PAN_BARS - 97;
xAxis.visibleRange = new NumberRange(k.x[first] - 0.01 * 96 * PAN_IV, k.x[PAN_BARS - 1] + 0.1 * 96 * PAN_IV);

Object.assign(window, { bench: { run: () => dragPan(root).then((frames) => ({ frames, commits: [] })) } });
document.title = "chartbare ready";

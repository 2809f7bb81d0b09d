// The chart kit's candle pan with the drawing layer over it, holding ?drawings=N shapes (0 by
// default) spread over the panned stretch. The layer's props follow the chart's view state as the
// chart writes it: at most 8 consecutive changed frames, the count reset 200 ms after the last
// change, so during a long pan the shapes follow through the group transform.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { ChartSurface, DateTimeNumericAxis, EAutoRange, FastCandlestickRenderableSeries, NumberRange, NumericAxis, OhlcDataSeries } from "../../../ui/chartkit/index";
import { mulberry32 } from "../../../ui/chartkit/demo/data";
import { DrawingLayer } from "../../../ui/drawing/DrawingLayer";
import { defaultDrawingSettings } from "../../../ui/drawing/drawingSettings";
import { kitDrawingSurface } from "../../../ui/drawing/kitSurface";
import type { PlotRect, Range } from "../../../ui/drawing/mapping";
import { styleForTool } from "../../../ui/drawing/styles";
import type { DrawingSettings, DrawingShape } from "../../../ui/drawing/types";
import { BARS, IV, VISIBLE, candles as k, publish } from "./driver";

const params = new URLSearchParams(location.search);
const COUNT = Number(params.get("drawings") ?? 0);
const host = document.getElementById("chart")!;
const { sciChartSurface: surface, wasmContext } = await ChartSurface.create("chart");
const xAxis = new DateTimeNumericAxis(wasmContext, { autoRange: EAutoRange.Never, drawMinorGridLines: false });
const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Always, growBy: new NumberRange(0.05, 0.05), drawMinorGridLines: false });
surface.xAxes.add(xAxis);
surface.yAxes.add(yAxis);
const ds = new OhlcDataSeries(wasmContext);
ds.appendRange(k.x, k.o, k.h, k.l, k.c);
surface.renderableSeries.add(new FastCandlestickRenderableSeries(wasmContext, { dataSeries: ds, dataPointWidth: 0.7 }));

const settings = defaultDrawingSettings() as unknown as DrawingSettings;
const TYPES = ["trendline", "ray", "rectangle", "hline", "fibRetracement", "text", "ellipse", "path"];
function makeShapes(n: number): DrawingShape[] {
  const rnd = mulberry32(5);
  const first = BARS - VISIBLE - 3100;
  const out: DrawingShape[] = [];
  for (let i = 0; i < n; i++) {
    const tool = TYPES[i % TYPES.length];
    const a = first + Math.floor(rnd() * 3300);
    const b = Math.min(BARS - 1, a + 5 + Math.floor(rnd() * 60));
    const p1 = { x: k.x[a], y: k.h[a] };
    const p2 = { x: k.x[b], y: k.l[b] };
    const style = styleForTool(tool, settings);
    const id = `d-${i}`;
    if (tool === "hline") out.push({ id, type: "hline-shape", y: p1.y, style });
    else if (tool === "text") out.push({ id, type: "text", point: p1, text: `note ${i}`, style });
    else if (tool === "path") out.push({ id, type: "path", points: [p1, { x: (p1.x + p2.x) / 2, y: p2.y }, p2], style });
    else out.push({ id, type: tool, p1, p2, style, ...(tool === "fibRetracement" ? { levels: [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1] } : {}) });
  }
  return out;
}
const shapes = makeShapes(COUNT);
const adapter = kitDrawingSurface(surface);

interface View {
  x: Range;
  y: Range;
  plot: PlotRect;
}

function Layer() {
  const [view, setView] = useState<View | null>(null);
  useEffect(() => {
    let frame = 0;
    let run = 0;
    let reset: ReturnType<typeof setTimeout> | undefined;
    let last = "";
    const read = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const r = surface.seriesViewRect;
        const x = xAxis.visibleRange;
        const y = yAxis.visibleRange;
        const next = { x: { min: x.min, max: x.max }, y: { min: y.min, max: y.max }, plot: { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) } };
        const text = JSON.stringify(next);
        if (text === last) return;
        clearTimeout(reset);
        reset = setTimeout(() => {
          run = 0;
          read();
        }, 200);
        if (run >= 8) return;
        run++;
        last = text;
        setView(next);
      });
    };
    surface.rendered.subscribe(read);
    read();
  }, []);
  if (!view) return null;
  return (
    <DrawingLayer width={host.clientWidth} height={host.clientHeight} xRange={view.x} yRange={view.y} plotRect={view.plot} surface={adapter} settings={settings} shapes={shapes} />
  );
}
createRoot(document.getElementById("layer")!).render(<Layer />);

publish(COUNT > 0 ? `drawing-${COUNT}` : "drawing-0", {
  pan(first: number) {
    const i = Math.max(0, Math.floor(first));
    xAxis.visibleRange = new NumberRange(k.x[i] - IV / 2 + (first - i) * IV, k.x[Math.min(BARS - 1, i + VISIBLE - 1)] + IV / 2 + (first - i) * IV);
  },
});

// One footprint frame of 120 visible bars x 80 price levels (9,600 cells), built from the cell model
// and painted, against the same bars drawn as candles by the kit surface in the same page; and a pan:
// the 120-bar view moved by a fraction of a bar every frame over a longer run of bars. The
// device-pixel ratio is the page's (the runner opens it at 1 and at 2).
import { ChartSurface, DateTimeNumericAxis, EAutoRange, FastCandlestickRenderableSeries, NumberRange, NumericAxis, OhlcDataSeries } from "../../../ui/chartkit/index";
import { mulberry32 } from "../../../ui/chartkit/demo/data";
import { buildFootprint, FootprintCaches, type ClusterValueSettings } from "../../../ui/chart/footprint/cellModel";
import { paintFootprint } from "../../../ui/chart/footprint/paint";
import { TextSprites } from "../../../ui/chart/footprint/textSprites";
import { clusterModeFor } from "../../../ui/chart/footprint/presetFamily";
import type { ChartBar, ClusterRow } from "../../../ui/chart/chart/types";
import { measurePaint } from "./driver";

export const BARS = 120;
export const LEVELS = 80;
/** bars of the pan, the still frame's bars being its first BARS */
const PAN_BARS = 600;
/** bars the pan's view moves per frame */
const PAN_STEP = 0.37;
const IV = 60;
const STEP = 0.5;
const W = 1920;
const H = 960;

// bars whose ranges each cover the 80 levels of the view, with a row of volumes per level
const rnd = mulberry32(5);
const base = 50_000;
const panBars: ChartBar[] = [];
const panRows: ClusterRow[] = [];
for (let i = 0; i < PAN_BARS; i++) {
  const x = 1_700_000_000 + i * IV;
  const l = base + Math.floor(rnd() * 4) * STEP;
  const h = l + (LEVELS - 5) * STEP;
  const o = l + Math.floor(rnd() * LEVELS * 0.9) * STEP;
  const c = l + Math.floor(rnd() * LEVELS * 0.9) * STEP;
  const p: number[] = [];
  const b: number[] = [];
  const s: number[] = [];
  for (let k = 0; k <= (h - l) / STEP; k++) {
    p.push(l + k * STEP);
    b.push(Math.round(rnd() * 900) / 10);
    s.push(Math.round(rnd() * 900) / 10);
  }
  panBars.push({ x, o, h, l, c, vb: b.reduce((a, v) => a + v, 0), vs: s.reduce((a, v) => a + v, 0) });
  panRows.push({ t: x, p, b, s, pg: STEP });
}
const bars = panBars.slice(0, BARS);
const rows = panRows.slice(0, BARS);
const xMin = bars[0].x - IV / 2;
const xMax = bars[BARS - 1].x + IV / 2;
const yMin = base - STEP;
const yMax = base + (LEVELS - 1) * STEP;

// the candles on the kit surface
const host = document.getElementById("chart")!;
host.style.width = `${W}px`;
host.style.height = `${H}px`;
const { sciChartSurface: surface, wasmContext } = await ChartSurface.create(host);
const xAxis = new DateTimeNumericAxis(wasmContext, { autoRange: EAutoRange.Never, drawMinorGridLines: false, drawMajorGridLines: false });
const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Never, drawMinorGridLines: false, drawMajorGridLines: false });
surface.xAxes.add(xAxis);
surface.yAxes.add(yAxis);
const ds = new OhlcDataSeries(wasmContext);
ds.appendRange(bars.map((b) => b.x), bars.map((b) => b.o), bars.map((b) => b.h), bars.map((b) => b.l), bars.map((b) => b.c));
surface.renderableSeries.add(new FastCandlestickRenderableSeries(wasmContext, { dataSeries: ds, dataPointWidth: 0.7 }));
xAxis.visibleRange = new NumberRange(xMin, xMax);
yAxis.visibleRange = new NumberRange(yMin, yMax);
const kitCanvases = () => [...host.querySelectorAll("canvas")];

// the footprint canvas, laid over the same plot size
const canvas = document.getElementById("fp") as HTMLCanvasElement;
const dpr = window.devicePixelRatio || 1;
canvas.style.width = `${W}px`;
canvas.style.height = `${H}px`;
canvas.width = Math.round(W * dpr);
canvas.height = Math.round(H * dpr);
const ctx = canvas.getContext("2d")!;
const y = (v: number) => H - ((v - yMin) / (yMax - yMin)) * H;
// one empty trade list for every frame, as the chart's overlay hands it: a repaint of an unchanged
// view then finds its last model in the caches, as it does on the chart
const NO_TRADES: never[] = [];

/** One frame of the view [a, b] over the given bars and rows. */
function frame(presetId: string, settings: ClusterValueSettings, caches: FootprintCaches, sprites: TextSprites, a = xMin, b = xMax, allBars = bars, allRows = rows): void {
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, W, H);
  const model = buildFootprint({
    xMin: a, xMax: b, yMin, yMax, bars: allBars, rows: allRows, trades: NO_TRADES, interval: "1m", step: STEP, presetId,
    clusterMode: clusterModeFor(presetId), settings, caches,
  });
  const x = (v: number) => ((v - a) / (b - a)) * W;
  paintFootprint(ctx, model, { W, H, spanSec: b - a, x, y }, { theme: "dark", colors: {}, settings, sprites, cleared: true });
}

const VALUES: ClusterValueSettings = { showValues: true, minimizeValues: false, roundValues: 0, fontSize: 0, showMaximum: true, minValue: 0 };

Object.assign(window, {
  bench: {
    dpr,
    /** Paint times of `frames` candle frames of the kit surface. */
    candles: (frames: number, warmup: number) => {
      canvas.style.display = "none";
      return measurePaint(() => surface.invalidateElement(), kitCanvases, frames, warmup);
    },
    /**
     * Paint times of `frames` footprint frames (model and paint) of a preset with settings laid over
     * the defaults. A repaint of the unchanged view, as a crosshair move asks for, finds the last
     * frame's cells in the painter's buffer; with `full`, every other frame moves the view by one
     * pixel and back, so each frame draws the same cells in full.
     */
    footprint: (presetId: string, over: ClusterValueSettings, frames: number, warmup: number, full = false) => {
      canvas.style.display = "block";
      const settings = { ...VALUES, ...over };
      const caches = new FootprintCaches();
      const sprites = new TextSprites();
      return measurePaint((k) => requestAnimationFrame(() => {
        const shift = full && k % 2 === 1 ? (xMax - xMin) / W : 0;
        frame(presetId, settings, caches, sprites, xMin + shift, xMax + shift);
      }), () => [canvas], frames, warmup);
    },
    /** Paint times of `frames` footprint frames while the view pans PAN_STEP bars a frame, back and forth over the pan's bars. */
    pan: (presetId: string, over: ClusterValueSettings, frames: number, warmup: number) => {
      canvas.style.display = "block";
      const settings = { ...VALUES, ...over };
      const caches = new FootprintCaches();
      const sprites = new TextSprites();
      const span = PAN_BARS - BARS;
      return measurePaint((k) => requestAnimationFrame(() => {
        const t = (k * PAN_STEP) % (2 * span);
        const first = t <= span ? t : 2 * span - t;
        const a = xMin + first * IV;
        frame(presetId, settings, caches, sprites, a, a + BARS * IV, panBars, panRows);
      }), () => [canvas], frames, warmup);
    },
    /** The drawn cell count of one frame, to show what a frame holds. */
    cells: (presetId: string) => {
      const m = buildFootprint({ xMin, xMax, yMin, yMax, bars, rows, trades: [], interval: "1m", step: STEP, presetId, clusterMode: clusterModeFor(presetId), settings: VALUES });
      return m.bars.reduce((n, b) => n + b.cells.filter((c) => !c.hidden).length, 0);
    },
  },
});
document.title = "footprint ready";

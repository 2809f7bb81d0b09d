import { describe, expect, it } from "vitest";
import { NumberRange, Rect } from "../core";
import { CoordinateCalculator } from "../coords";
import { OhlcDataSeries, XyDataSeries } from "../data";
import { RepaintLevel } from "../repaint";
import { BaseRenderableSeries, RenderPass } from "./base";
import { FastCandlestickRenderableSeries } from "./candles";
import { FastColumnRenderableSeries } from "./columns";
import { FastLineRenderableSeries } from "./line";
import { XyScatterRenderableSeries } from "./scatter";

/**
 * Records what is drawn: rectangles filled after each setting of the fill colour (a batch), and each
 * stroke with its colour and the path's pieces.
 */
function recorder() {
  let path: number[][] = [];
  let fill = "";
  const out = {
    fills: [] as { style: string; rects: number[][] }[],
    strokes: [] as { style: string; pieces: number[][] }[],
    globalAlpha: 1,
    get fillStyle() {
      return fill;
    },
    set fillStyle(v: string) {
      fill = v;
      out.fills.push({ style: v, rects: [] });
    },
    fillRect: (x: number, y: number, w: number, h: number) => out.fills[out.fills.length - 1].rects.push([x, y, w, h]),
    strokeStyle: "",
    lineWidth: 1,
    lineCap: "butt",
    lineJoin: "miter",
    imageSmoothingEnabled: true,
    beginPath: () => (path = []),
    rect: (x: number, y: number, w: number, h: number) => path.push([x, y, w, h]),
    moveTo: (x: number, y: number) => path.push([x, y]),
    lineTo: (x: number, y: number) => path[path.length - 1].push(x, y),
    stroke: () => out.strokes.push({ style: out.strokeStyle, pieces: path }),
    setLineDash: () => {},
    drawImage: () => {},
  };
  return out;
}
type Rec = ReturnType<typeof recorder>;
const ctxOf = (r: Rec) => r as unknown as CanvasRenderingContext2D;
const rects = (r: Rec) => r.fills.flatMap((f) => f.rects);

/** A 100 x 100 plot showing x in [xMin, xMax] and y in [0, 100]. */
function pass(ctx: Rec, xMin: number, xMax: number, width = 100): RenderPass {
  return {
    ctx: ctxOf(ctx),
    rect: new Rect(0, 0, width, 100),
    xCalc: new CoordinateCalculator(xMin, xMax, width, false),
    yCalc: new CoordinateCalculator(0, 100, 100, true),
    xRange: new NumberRange(xMin, xMax),
    dpr: 1,
  };
}

function candles(n: number) {
  const ds = new OhlcDataSeries(undefined);
  for (let i = 0; i < n; i++) ds.append(i, 40, 60 + (i % 3), 30, i % 2 ? 50 : 35);
  return { ds, series: new FastCandlestickRenderableSeries(undefined, { dataSeries: ds, brushUp: "#0f0", brushDown: "#f00" }) };
}

function paintBoth(series: BaseRenderableSeries, xMin: number, xMax: number, width = 100) {
  const st = recorder();
  const lv = recorder();
  series.paintFull(pass(st, xMin, xMax, width), ctxOf(lv));
  return { st, lv };
}

describe("candle view", () => {
  it("puts the forming candle on the live layer and the others on the static layer", () => {
    const { series } = candles(10);
    const { st, lv } = paintBoth(series, -0.5, 9.5);
    // wicks then bodies, one batch per colour
    expect(st.fills.map((f) => [f.style, f.rects.length])).toEqual([
      ["#0f0", 4],
      ["#f00", 5],
      ["#0f0", 4],
      ["#f00", 5],
    ]);
    expect(rects(lv)).toEqual([
      [95, 40, 1, 30], // wick from 60 down to 30
      [92, 50, 7, 10], // body from 50 down to 40
    ]);
    expect(rects(st).some((r) => r[0] >= 90)).toBe(false);
  });

  it("repaints only the live candle after an update of it, from the current values", () => {
    const { ds, series } = candles(10);
    const levels: RepaintLevel[] = [];
    series.attach({ invalidate: (l) => levels.push(l) });
    paintBoth(series, -0.5, 9.5);
    ds.update(9, 40, 80, 30, 70);
    const lv = recorder();
    series.paintLive(pass(lv, -0.5, 9.5));
    expect(levels).toEqual([RepaintLevel.Light]);
    expect(rects(lv)).toEqual([
      [95, 20, 1, 50],
      [92, 30, 7, 30],
    ]);
  });

  it("keeps the live layer empty while the last candle is out of view", () => {
    const { series } = candles(10);
    const { st, lv } = paintBoth(series, -0.5, 5.5);
    expect(lv.fills).toEqual([]);
    // the candle just outside each edge is drawn as well
    expect(st.fills[0].rects.length + st.fills[1].rects.length).toBe(7);
  });

  it("below two pixels per candle puts the last pixel column's merged candle on the live layer", () => {
    const { series } = candles(1000);
    const { st, lv } = paintBoth(series, 0, 1005);
    // candles 995 to 999 share the last column: the highest high (62) to the lowest low (30)
    expect(rects(lv)).toEqual([[99, 38, 1, 32]]);
    // one wick per pixel column in all, and no bodies
    const staticWicks = rects(st);
    expect(staticWicks.every((r) => r[2] === 1 && r[0] < 99)).toBe(true);
    expect(new Set(staticWicks.map((r) => r[0])).size).toBe(99);
    expect(staticWicks).toHaveLength(99);
  });
});

describe("column and line views", () => {
  const xy = (n: number) => {
    const ds = new XyDataSeries(undefined);
    for (let i = 0; i < n; i++) ds.append(i, 10 + i);
    return ds;
  };
  it("draw the last column on the live layer", () => {
    const series = new FastColumnRenderableSeries(undefined, { dataSeries: xy(10), fill: "#00f" });
    const { st, lv } = paintBoth(series, -0.5, 9.5);
    expect(rects(st)).toHaveLength(9);
    expect(rects(lv)).toEqual([[92, 81, 7, 19]]);
  });
  it("draw the segment into the last point on the live layer", () => {
    const series = new FastLineRenderableSeries(undefined, { dataSeries: xy(10), stroke: "#fff" });
    const { st, lv } = paintBoth(series, -0.5, 9.5);
    expect(st.strokes).toHaveLength(1);
    expect(st.strokes[0].pieces[0]).toHaveLength(18); // 9 points, the last one left out
    expect(lv.strokes).toEqual([{ style: "#fff", pieces: [[85, 82, 95, 81]] }]);
  });
});

describe("which data changes can stay on the live layer", () => {
  it.each([
    ["candles, the last updated", () => candles(5), (ds: OhlcDataSeries) => ds.update(4, 1, 2, 0, 1), RepaintLevel.Light],
    ["candles, an earlier one updated", () => candles(5), (ds: OhlcDataSeries) => ds.update(3, 1, 2, 0, 1), RepaintLevel.Full],
    ["candles, one appended", () => candles(5), (ds: OhlcDataSeries) => ds.append(5, 1, 2, 0, 1), RepaintLevel.Full],
    ["candles, told from outside", () => candles(5), (ds: OhlcDataSeries) => ds.notifyDataChanged(), RepaintLevel.Full],
  ])("%s", (_name, make, change, want) => {
    const { ds, series } = make();
    const levels: RepaintLevel[] = [];
    series.attach({ invalidate: (l) => levels.push(l) });
    change(ds);
    expect(levels).toEqual([want]);
  });

  it.each([
    ["a column series, the last updated", (ds: XyDataSeries) => new FastColumnRenderableSeries(undefined, { dataSeries: ds }), RepaintLevel.Light],
    ["a line series, the last updated", (ds: XyDataSeries) => new FastLineRenderableSeries(undefined, { dataSeries: ds }), RepaintLevel.Light],
    ["a scatter series (no live layer)", (ds: XyDataSeries) => new XyScatterRenderableSeries(undefined, { dataSeries: ds }), RepaintLevel.Full],
  ])("%s", (_name, make, want) => {
    const ds = new XyDataSeries(undefined, { xValues: [0, 1, 2], yValues: [1, 2, 3] });
    const levels: RepaintLevel[] = [];
    make(ds).attach({ invalidate: (l) => levels.push(l) });
    ds.update(2, 5);
    ds.updateXy(2, 2, 6);
    ds.updateXy(2, 3, 6);
    expect(levels).toEqual([want, want, RepaintLevel.Full]);
  });
});

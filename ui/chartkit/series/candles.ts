// Candlesticks: the view turns the visible candles into whole-pixel rectangles, one batch per colour
// (wicks before bodies); the forming candle goes onto the live layer.
import { TChartContext } from "../core";
import { OhlcDataSeries } from "../data";
import { OhlcBuckets, aggregateOhlc, makeOhlcBuckets } from "../decimate";
import { DrawKind, DrawList, DrawOp, OpBatches } from "../render/drawList";
import { BaseRenderableSeries, RenderPass, RenderableSeriesOptions, SeriesView, pointSpacing } from "./base";

export interface CandlestickSeriesOptions extends RenderableSeriesOptions {
  brushUp?: string;
  brushDown?: string;
  strokeUp?: string;
  strokeDown?: string;
}

/** The batches of one layer: up and down wicks and bodies, and palette colours beside them. */
class CandleBatches {
  readonly wickUp = new DrawOp(DrawKind.FillRects);
  readonly wickDown = new DrawOp(DrawKind.FillRects);
  readonly bodyUp = new DrawOp(DrawKind.FillRects);
  readonly bodyDown = new DrawOp(DrawKind.FillRects);
  readonly wickOther = new OpBatches(DrawKind.FillRects);
  readonly bodyOther = new OpBatches(DrawKind.FillRects);
  begin(s: FastCandlestickRenderableSeries): void {
    this.wickUp.reset(s.strokeUp);
    this.wickDown.reset(s.strokeDown);
    this.bodyUp.reset(s.brushUp);
    this.bodyDown.reset(s.brushDown);
    this.wickOther.begin();
    this.bodyOther.begin();
  }
  end(list: DrawList): void {
    list.clear();
    list.push(this.wickUp);
    list.push(this.wickDown);
    this.wickOther.appendTo(list);
    list.push(this.bodyUp);
    list.push(this.bodyDown);
    this.bodyOther.appendTo(list);
  }
}

class CandleView implements SeriesView {
  readonly staticList = new DrawList();
  readonly liveList = new DrawList();
  private readonly st = new CandleBatches();
  private readonly lv = new CandleBatches();
  private readonly buckets = makeOhlcBuckets();
  private readonly liveBuckets = makeOhlcBuckets(8);
  /** First index drawn on the live layer (-1: the last candle is out of view). */
  private liveFrom = -1;
  /** Count of candles at the last full build. */
  private builtCount = 0;
  /** More candles than pixel columns: each column's candles are merged into one. */
  private merged = false;
  private width = 1;
  private wickW = 1;
  constructor(private readonly series: FastCandlestickRenderableSeries) {}

  update(pass: RenderPass, full: boolean): void {
    const ds = this.series.dataSeries;
    if (!(ds instanceof OhlcDataSeries) || ds.count() === 0) {
      this.staticList.clear();
      this.liveList.clear();
      this.liveFrom = -1;
      return;
    }
    if (full) this.buildStatic(ds, pass);
    this.buildLive(ds, pass);
  }

  private buildStatic(ds: OhlcDataSeries, pass: RenderPass): void {
    const s0 = this.series;
    const { xCalc, xRange } = pass;
    const xs = ds.getNativeXValues();
    const n = ds.count();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    this.builtCount = n;
    this.st.begin(s0);
    if (e <= s) {
      this.liveFrom = -1;
      this.st.end(this.staticList);
      return;
    }
    const spacing = pointSpacing(xs, s, e, xCalc);
    this.merged = spacing < 2;
    this.width = this.merged ? 1 : Math.max(1, Math.round(spacing * s0.dataPointWidth));
    this.wickW = Math.max(1, Math.round(s0.strokeThickness));
    const sx = xCalc.scale;
    const ox = xCalc.offset;
    let liveFrom = -1;
    if (e === n) {
      liveFrom = n - 1;
      if (this.merged) {
        // the whole pixel column of the last candle is live
        const col = Math.floor(xs[n - 1] * sx + ox);
        while (liveFrom > s && Math.floor(xs[liveFrom - 1] * sx + ox) === col) liveFrom--;
      }
    }
    this.liveFrom = liveFrom;
    const end = liveFrom >= 0 ? liveFrom : e;
    if (this.merged) {
      const b = aggregateOhlc(
        xs,
        ds.getNativeOpenValues(),
        ds.getNativeHighValues(),
        ds.getNativeLowValues(),
        ds.getNativeCloseValues(),
        s,
        end,
        sx,
        ox,
        this.buckets,
      );
      this.emitBuckets(this.st, b, xs, pass);
    } else {
      this.emitRange(this.st, ds, s, end, pass);
    }
    this.st.end(this.staticList);
  }

  private buildLive(ds: OhlcDataSeries, pass: RenderPass): void {
    this.lv.begin(this.series);
    const n = ds.count();
    if (this.liveFrom >= 0 && n === this.builtCount) {
      const xs = ds.getNativeXValues();
      if (this.merged) {
        const b = aggregateOhlc(
          xs,
          ds.getNativeOpenValues(),
          ds.getNativeHighValues(),
          ds.getNativeLowValues(),
          ds.getNativeCloseValues(),
          this.liveFrom,
          n,
          pass.xCalc.scale,
          pass.xCalc.offset,
          this.liveBuckets,
        );
        this.emitBuckets(this.lv, b, xs, pass);
      } else {
        this.emitRange(this.lv, ds, this.liveFrom, n, pass);
      }
    }
    this.lv.end(this.liveList);
  }

  /** Candles [start, end) of the data, each at its own x. */
  private emitRange(b: CandleBatches, ds: OhlcDataSeries, start: number, end: number, pass: RenderPass): void {
    const xs = ds.getNativeXValues();
    const o = ds.getNativeOpenValues();
    const h = ds.getNativeHighValues();
    const l = ds.getNativeLowValues();
    const c = ds.getNativeCloseValues();
    const sx = pass.xCalc.scale;
    const ox = pass.xCalc.offset;
    const sy = pass.yCalc.scale;
    const oy = pass.yCalc.offset;
    const palette = this.series.paletteProvider;
    const wickW = this.wickW;
    const width = this.width;
    const half = width / 2;
    const wickHalf = wickW / 2;
    const bodies = width >= 2;
    if (!palette) {
      const count = end - start;
      b.wickUp.reserve(4 * count);
      b.wickDown.reserve(4 * count);
      if (bodies) {
        b.bodyUp.reserve(4 * count);
        b.bodyDown.reserve(4 * count);
      }
    }
    for (let i = start; i < end; i++) {
      const x = xs[i] * sx + ox;
      const open = o[i];
      const close = c[i];
      const up = close >= open;
      const yh = Math.round(h[i] * sy + oy);
      const yl = Math.round(l[i] * sy + oy);
      let wick = up ? b.wickUp : b.wickDown;
      let body = up ? b.bodyUp : b.bodyDown;
      if (palette) {
        const st = palette.overrideStrokeArgb(xs[i], close, i, this.series.opacity);
        if (st !== undefined) wick = b.wickOther.getArgb(st);
        if (bodies) {
          const f = palette.overrideFillArgb(xs[i], close, i, this.series.opacity);
          if (f !== undefined) body = b.bodyOther.getArgb(f);
        }
      }
      // wicks are whole-pixel rectangles: filled without antialiasing, like the bodies
      wick.push4(Math.round(x - wickHalf), yh, wickW, Math.max(1, yl - yh));
      if (bodies) {
        const yo = open * sy + oy;
        const yc = close * sy + oy;
        const top = Math.round(yo < yc ? yo : yc);
        const bh = Math.max(1, Math.round(yo < yc ? yc : yo) - top);
        body.push4(Math.round(x - half), top, width, bh);
      }
    }
  }

  /** Merged candles, one per pixel column: wicks only, coloured by each merged candle's direction. */
  private emitBuckets(b: CandleBatches, k: OhlcBuckets, xs: Float64Array, pass: RenderPass): void {
    const sy = pass.yCalc.scale;
    const oy = pass.yCalc.offset;
    const palette = this.series.paletteProvider;
    const wickW = this.wickW;
    const wickHalf = wickW / 2;
    for (let i = 0; i < k.count; i++) {
      const close = k.c[i];
      const up = close >= k.o[i];
      const yh = Math.round(k.h[i] * sy + oy);
      const yl = Math.round(k.l[i] * sy + oy);
      let wick = up ? b.wickUp : b.wickDown;
      if (palette) {
        const j = k.index[i];
        const st = palette.overrideStrokeArgb(xs[j], close, j, this.series.opacity);
        if (st !== undefined) wick = b.wickOther.getArgb(st);
      }
      wick.push4(Math.round(k.px[i] - wickHalf), yh, wickW, Math.max(1, yl - yh));
    }
  }
}

export class FastCandlestickRenderableSeries extends BaseRenderableSeries {
  brushUp: string;
  brushDown: string;
  strokeUp: string;
  strokeDown: string;
  constructor(context: TChartContext | undefined, options: CandlestickSeriesOptions = {}) {
    super(context, options);
    this.brushUp = options.brushUp ?? "#22c55e";
    this.brushDown = options.brushDown ?? "#ef4444";
    this.strokeUp = options.strokeUp ?? this.brushUp;
    this.strokeDown = options.strokeDown ?? this.brushDown;
    this.view = new CandleView(this);
  }
}

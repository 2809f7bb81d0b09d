// Columns from a zero line: one filled batch per colour; below two pixels per point, one merged column
// per pixel column (its extremes kept). The last column goes onto the live layer.
import { NumberRange, TChartContext } from "../core";
import { XyDataSeries } from "../data";
import { ColumnBuckets, decimateColumns, makeColumnBuckets } from "../decimate";
import { DrawKind, DrawList, DrawOp, OpBatches } from "../render/drawList";
import { BaseRenderableSeries, RenderPass, RenderableSeriesOptions, SeriesView, pointSpacing } from "./base";

export interface ColumnSeriesOptions extends RenderableSeriesOptions {
  zeroLineY?: number;
}

class ColumnBatches {
  readonly base = new DrawOp(DrawKind.FillRects);
  readonly other = new OpBatches(DrawKind.FillRects);
  readonly outline = new DrawOp(DrawKind.StrokeRects);
  begin(s: FastColumnRenderableSeries): void {
    this.base.reset(s.fill);
    this.other.begin();
  }
  end(list: DrawList, s: FastColumnRenderableSeries): void {
    list.clear();
    list.push(this.base);
    this.other.appendTo(list);
    if (s.strokeThickness > 0) {
      // the outline strokes the rectangles of the series colour
      const o = this.outline;
      o.reset(s.stroke);
      o.lineWidth = s.strokeThickness;
      o.buf = this.base.buf;
      o.n = this.base.n;
      list.push(o);
    }
  }
}

class ColumnView implements SeriesView {
  readonly staticList = new DrawList();
  readonly liveList = new DrawList();
  private readonly st = new ColumnBatches();
  private readonly lv = new ColumnBatches();
  private readonly buckets = makeColumnBuckets();
  private readonly liveBuckets = makeColumnBuckets(8);
  private liveFrom = -1;
  private builtCount = 0;
  private merged = false;
  private width = 1;
  constructor(private readonly series: FastColumnRenderableSeries) {}

  update(pass: RenderPass, full: boolean): void {
    const ds = this.series.dataSeries;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0) {
      this.staticList.clear();
      this.liveList.clear();
      this.liveFrom = -1;
      return;
    }
    if (full) this.buildStatic(ds, pass);
    this.lv.begin(this.series);
    const n = ds.count();
    if (this.liveFrom >= 0 && n === this.builtCount) this.emit(this.lv, ds, this.liveFrom, n, pass, this.liveBuckets);
    this.lv.end(this.liveList, this.series);
  }

  private buildStatic(ds: XyDataSeries, pass: RenderPass): void {
    const { xCalc, xRange } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const n = ds.count();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    this.builtCount = n;
    this.st.begin(this.series);
    this.liveFrom = -1;
    if (e > s) {
      const spacing = pointSpacing(xs, s, e, xCalc);
      this.merged = spacing < 2;
      this.width = Math.max(1, Math.round(spacing * this.series.dataPointWidth));
      if (e === n) {
        let from = n - 1;
        if (this.merged) {
          // the whole pixel column of the last point is live (points without a value do not end it)
          const sx = xCalc.scale;
          const ox = xCalc.offset;
          const col = Math.floor(xs[n - 1] * sx + ox);
          while (from > s && (yv[from - 1] !== yv[from - 1] || Math.floor(xs[from - 1] * sx + ox) === col)) from--;
        }
        this.liveFrom = from;
      }
      this.emit(this.st, ds, s, this.liveFrom >= 0 ? this.liveFrom : e, pass, this.buckets);
    }
    this.st.end(this.staticList, this.series);
  }

  private emit(b: ColumnBatches, ds: XyDataSeries, start: number, end: number, pass: RenderPass, buckets: ColumnBuckets): void {
    if (end <= start) return;
    const s0 = this.series;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const { xCalc, yCalc } = pass;
    const sy = yCalc.scale;
    const oy = yCalc.offset;
    const palette = s0.paletteProvider;
    const zero = s0.zeroLineY;
    const y0 = zero * sy + oy;
    const add = (x: number, w: number, lo: number, hi: number, xv: number, yvv: number, j: number) => {
      let op = b.base;
      if (palette) {
        const f = palette.overrideFillArgb(xv, yvv, j, s0.opacity);
        if (f !== undefined) {
          if (f >>> 24 === 0) return;
          op = b.other.getArgb(f);
        }
      }
      const hiPx = hi * sy + oy;
      const loPx = lo * sy + oy;
      const yTop = Math.round(hiPx < y0 ? hiPx : y0);
      const yBot = Math.round(loPx > y0 ? loPx : y0);
      op.push4(x, yTop, w, Math.max(1, yBot - yTop));
    };
    if (!this.merged) {
      const w = this.width;
      for (let i = start; i < end; i++) {
        const y = yv[i];
        if (y !== y) continue;
        const x = Math.round(xs[i] * xCalc.scale + xCalc.offset - w / 2);
        add(x, w, y < zero ? y : zero, y > zero ? y : zero, xs[i], y, i);
      }
    } else {
      const k = decimateColumns(xs, yv, start, end, xCalc.scale, xCalc.offset, buckets);
      for (let i = 0; i < k.count; i++) {
        const j = k.index[i];
        add(Math.floor(k.px[i]), 1, k.lo[i], k.hi[i], xs[j], yv[j], j);
      }
    }
  }
}

export class FastColumnRenderableSeries extends BaseRenderableSeries {
  zeroLineY: number;
  constructor(context: TChartContext | undefined, options: ColumnSeriesOptions = {}) {
    super(context, { strokeThickness: 0, ...options });
    this.zeroLineY = options.zeroLineY ?? 0;
    this.view = new ColumnView(this);
  }
  getYRange(xRange: NumberRange | undefined): NumberRange | undefined {
    const r = super.getYRange(xRange);
    if (!r) return r;
    return new NumberRange(Math.min(r.min, this.zeroLineY), Math.max(r.max, this.zeroLineY));
  }
}

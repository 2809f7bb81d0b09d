// Lines: every visible point while there are few, else each pixel column's extremes; a palette splits
// the line into coloured segments. The segment into the last point goes onto the live layer.
import { XyDataSeries } from "../data";
import { decimateMinMax, makeReduced } from "../decimate";
import { DrawKind, DrawList, DrawOp, OpBatches } from "../render/drawList";
import { TChartContext, argbToCss } from "../core";
import { BaseRenderableSeries, RenderPass, RenderableSeriesOptions, SeriesView } from "./base";

class LineView implements SeriesView {
  readonly staticList = new DrawList();
  readonly liveList = new DrawList();
  private readonly reduced = makeReduced();
  private readonly main = new DrawOp(DrawKind.Polyline);
  private readonly mainSegments = new DrawOp(DrawKind.Segments);
  private readonly other = new OpBatches(DrawKind.Segments);
  private readonly live = new DrawOp(DrawKind.Segments);
  /** The point the live segment starts from: its pixel x and value (NaN: none). */
  private fromX = NaN;
  private fromValue = NaN;
  /** Length of the static line's last stretch, where the live segment's dashes carry on. */
  private dashFrom = 0;
  private hasLive = false;
  private builtCount = 0;
  constructor(private readonly series: FastLineRenderableSeries) {}

  /** Gives an operation the series' line style (its numbers stay). */
  private style(op: DrawOp): DrawOp {
    const s = this.series;
    op.lineWidth = s.strokeThickness;
    op.join = "round";
    op.dash = s.strokeDashArray ?? [];
    return op;
  }

  update(pass: RenderPass, full: boolean): void {
    const ds = this.series.dataSeries;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0) {
      this.staticList.clear();
      this.liveList.clear();
      this.hasLive = false;
      return;
    }
    if (full) this.buildStatic(ds, pass);
    this.liveList.clear();
    const n = ds.count();
    if (!this.hasLive || n !== this.builtCount || this.fromValue !== this.fromValue) return;
    const v = ds.getNativeYValues()[n - 1];
    if (v !== v) return;
    const xs = ds.getNativeXValues();
    const palette = this.series.paletteProvider;
    const st = palette?.overrideStrokeArgb(xs[n - 1], v, n - 1, this.series.opacity);
    const op = this.style(this.live.reset(st === undefined ? this.series.stroke : argbToCss(st)));
    // Round caps stand in for the round join with the static part of the line; a dashed line
    // (whose every dash would get them) carries its dash pattern on instead.
    op.cap = op.dash.length ? "butt" : "round";
    op.dashOffset = this.dashFrom;
    const { xCalc, yCalc } = pass;
    op.push4(this.fromX, this.fromValue * yCalc.scale + yCalc.offset, xs[n - 1] * xCalc.scale + xCalc.offset, v * yCalc.scale + yCalc.offset);
    this.liveList.push(op);
  }

  private buildStatic(ds: XyDataSeries, pass: RenderPass): void {
    const { xCalc, yCalc, xRange, rect } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const n = ds.count();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    this.builtCount = n;
    this.staticList.clear();
    this.hasLive = e > s && e === n;
    this.fromX = NaN;
    this.fromValue = NaN;
    const end = this.hasLive ? n - 1 : e;
    const r = this.reduced;
    if (e - s <= 2 * rect.width) {
      // Few points: draw every one (NaN points break the line).
      r.count = 0;
      if (r.px.length < end - s) Object.assign(r, makeReduced(end - s));
      for (let i = s; i < end; i++) {
        const k = r.count++;
        r.px[k] = xs[i] * xCalc.scale + xCalc.offset;
        r.value[k] = yv[i];
        r.index[k] = i;
      }
    } else {
      decimateMinMax(xs, yv, s, end, xCalc.scale, xCalc.offset, r);
    }
    if (r.count > 0) {
      this.fromX = r.px[r.count - 1];
      this.fromValue = r.value[r.count - 1];
    }
    const palette = this.series.paletteProvider;
    const main = this.style((palette ? this.mainSegments : this.main).reset(this.series.stroke));
    this.other.begin();
    const sy = yCalc.scale;
    const oy = yCalc.offset;
    let penDown = false;
    let lx = 0;
    let ly = 0;
    let stretch = 0;
    if (!palette) main.reserve(2 * r.count);
    for (let k = 0; k < r.count; k++) {
      const v = r.value[k];
      if (v !== v) {
        if (penDown && !palette) main.push2(NaN, NaN);
        penDown = false;
        continue;
      }
      const x = r.px[k];
      const y = v * sy + oy;
      if (!penDown) {
        penDown = true;
        stretch = 0;
        lx = x;
        ly = y;
        if (!palette) main.push2(x, y);
        continue;
      }
      if (palette) {
        const j = r.index[k];
        const st = palette.overrideStrokeArgb(xs[j], v, j, this.series.opacity);
        const op = st === undefined ? main : this.style(this.other.get(argbToCss(st)));
        op.push4(lx, ly, x, y);
      } else {
        main.push2(x, y);
        const dx = x - lx;
        const dy = y - ly;
        stretch += Math.sqrt(dx * dx + dy * dy);
      }
      lx = x;
      ly = y;
    }
    // dashes start afresh on each stretch of the path (and each coloured segment)
    this.dashFrom = palette ? 0 : stretch;
    this.staticList.push(main);
    this.other.appendTo(this.staticList);
  }
}

export class FastLineRenderableSeries extends BaseRenderableSeries {
  constructor(context: TChartContext | undefined, options: RenderableSeriesOptions = {}) {
    super(context, options);
    this.view = new LineView(this);
  }
}

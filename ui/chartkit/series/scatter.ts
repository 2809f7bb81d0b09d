// Scatter points: the marker's sprite stamped at every visible point, snapped to device pixels.
import { TChartContext } from "../core";
import { XyDataSeries } from "../data";
import { DrawKind, DrawList, DrawOp } from "../render/drawList";
import { BaseRenderableSeries, RenderPass, RenderableSeriesOptions, SeriesView } from "./base";

class ScatterView implements SeriesView {
  readonly staticList = new DrawList();
  /** Markers have no live part: a change of any point repaints the static layer. */
  readonly liveList = new DrawList();
  private readonly stamps = new DrawOp(DrawKind.Sprites);
  constructor(private readonly series: XyScatterRenderableSeries) {}
  update(pass: RenderPass, full: boolean): void {
    if (!full) return;
    this.staticList.clear();
    const ds = this.series.dataSeries;
    const marker = this.series.pointMarker;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0 || !marker) return;
    const { xCalc, yCalc, xRange, dpr } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    const sprite = marker.getSprite(dpr);
    const op = this.stamps.reset("");
    op.image = sprite.canvas;
    op.w = sprite.w;
    op.h = sprite.h;
    let lastX = NaN;
    let lastY = NaN;
    for (let i = s; i < e; i++) {
      const y = yv[i];
      if (y !== y) continue;
      const px = Math.round((xs[i] * xCalc.scale + xCalc.offset) * dpr) / dpr;
      const py = Math.round((y * yCalc.scale + yCalc.offset) * dpr) / dpr;
      if (px === lastX && py === lastY) continue;
      lastX = px;
      lastY = py;
      op.push2(px - sprite.w / 2, py - sprite.h / 2);
    }
    this.staticList.push(op);
  }
}

export class XyScatterRenderableSeries extends BaseRenderableSeries {
  constructor(context: TChartContext | undefined, options: RenderableSeriesOptions = {}) {
    super(context, options);
    this.view = new ScatterView(this);
  }
  get hasLiveLayer(): boolean {
    return false;
  }
}

// Candles in the tab's candle style, drawn by the kit with the rest of the chart:
// wicks and bodies in the up and down colours, the body's opacity and corner
// radius, its border and a soft glow. One path per colour and part; where candles
// outnumber pixel columns each column's candles are merged into one.

import {
  BaseRenderableSeries,
  OhlcDataSeries,
  aggregateOhlc,
  makeOhlcBuckets,
  type RenderPass,
  type RenderableSeriesOptions,
  type TChartContext,
} from "../../../chartkit";

export interface CandleLook {
  up: string;
  down: string;
  upBorder: string;
  downBorder: string;
  upWick: string;
  downWick: string;
  cornerRadius: number;
  bodyOpacity: number;
  borderWidth: number;
  glowIntensity: number;
}

export class StyledCandleSeries extends BaseRenderableSeries {
  look: CandleLook;
  private buckets = makeOhlcBuckets();
  constructor(context: TChartContext | undefined, look: CandleLook, options: RenderableSeriesOptions = {}) {
    super(context, options);
    this.look = look;
  }
  draw(pass: RenderPass): void {
    const ds = this.dataSeries;
    if (!(ds instanceof OhlcDataSeries) || ds.count() === 0) return;
    const { ctx, xCalc, yCalc, xRange } = pass;
    const xs = ds.getNativeXValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    if (e <= s) return;
    let o: ArrayLike<number> = ds.getNativeOpenValues();
    let h: ArrayLike<number> = ds.getNativeHighValues();
    let l: ArrayLike<number> = ds.getNativeLowValues();
    let c: ArrayLike<number> = ds.getNativeCloseValues();
    const spacing = this.pointSpacing(xs, s, e, xCalc);
    let px: ArrayLike<number> = xs;
    let start = s;
    let end = e;
    let mapped = true;
    if (spacing < 2) {
      const b = aggregateOhlc(xs, o, h, l, c, s, e, xCalc.scale, xCalc.offset, this.buckets);
      px = b.px;
      o = b.o;
      h = b.h;
      l = b.l;
      c = b.c;
      start = 0;
      end = b.count;
      mapped = false;
    }
    const L = this.look;
    const width = spacing < 2 ? 1 : Math.max(1, Math.round(spacing * this.dataPointWidth));
    const half = width / 2;
    const radius = width >= 6 ? Math.min(L.cornerRadius, width / 2) : 0;
    const upBody = new Path2D();
    const downBody = new Path2D();
    const upWick = new Path2D();
    const downWick = new Path2D();
    const ys = yCalc.scale;
    const yo = yCalc.offset;
    for (let i = start; i < end; i++) {
      const x = mapped ? px[i] * xCalc.scale + xCalc.offset : px[i];
      const up = c[i] >= o[i];
      const yh = Math.round(h[i] * ys + yo);
      const yl = Math.round(l[i] * ys + yo);
      (up ? upWick : downWick).rect(Math.round(x - 0.5), yh, 1, Math.max(1, yl - yh));
      if (width >= 2) {
        const a = o[i] * ys + yo;
        const b = c[i] * ys + yo;
        const top = Math.round(Math.min(a, b));
        const bh = Math.max(1, Math.round(Math.max(a, b)) - top);
        const left = Math.round(x - half);
        const body = up ? upBody : downBody;
        if (radius > 0 && bh > 2 * radius) body.roundRect(left, top, width, bh, radius);
        else body.rect(left, top, width, bh);
      }
    }
    ctx.fillStyle = L.upWick;
    ctx.fill(upWick);
    ctx.fillStyle = L.downWick;
    ctx.fill(downWick);
    if (L.glowIntensity > 0 && width >= 4) {
      // the glow is a wider translucent stroke around the bodies: no blur filter per frame
      ctx.globalAlpha = Math.min(1, L.glowIntensity) * 0.45;
      ctx.lineWidth = 3;
      ctx.strokeStyle = L.up;
      ctx.stroke(upBody);
      ctx.strokeStyle = L.down;
      ctx.stroke(downBody);
    }
    ctx.globalAlpha = Math.max(0, Math.min(1, L.bodyOpacity));
    ctx.fillStyle = L.up;
    ctx.fill(upBody);
    ctx.fillStyle = L.down;
    ctx.fill(downBody);
    ctx.globalAlpha = 1;
    if (L.borderWidth > 0 && width >= 3) {
      ctx.lineWidth = L.borderWidth;
      ctx.strokeStyle = L.upBorder;
      ctx.stroke(upBody);
      ctx.strokeStyle = L.downBorder;
      ctx.stroke(downBody);
    }
  }
}

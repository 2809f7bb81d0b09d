// Renderable series drawn with Canvas 2D: candles, columns, lines and scatter markers, with palettes.
import { EPointMarkerType, NumberRange, Rect, TChartContext, argbToCss, makeId } from "./core";
import { CoordinateCalculator } from "./coords";
import { OhlcDataSeries, XyDataSeries } from "./data";
import {
  aggregateOhlc,
  decimateColumns,
  decimateMinMax,
  makeColumnBuckets,
  makeOhlcBuckets,
  makeReduced,
} from "./decimate";
import type { ChartSurface } from "./surface";

/** What a series needs to draw itself; the context is translated to the series view and clipped to it. */
export interface RenderPass {
  ctx: CanvasRenderingContext2D;
  rect: Rect;
  xCalc: CoordinateCalculator;
  yCalc: CoordinateCalculator;
  xRange: NumberRange;
  dpr: number;
}

/** Per-point colour overrides; return undefined to keep the series colour. */
export class DefaultPaletteProvider {
  overrideFillArgb(_xValue: number, _yValue: number, _index: number, _opacity?: number): number | undefined {
    return undefined;
  }
  overrideStrokeArgb(_xValue: number, _yValue: number, _index: number, _opacity?: number): number | undefined {
    return undefined;
  }
  onAttached(_series: BaseRenderableSeries): void {}
  onDetached(): void {}
}

export interface PointMarkerOptions {
  width?: number;
  height?: number;
  fill?: string;
  stroke?: string;
  strokeThickness?: number;
}

/** A marker drawn once into a sprite and stamped at every point. */
export class BasePointMarker {
  type: EPointMarkerType = EPointMarkerType.Custom;
  width: number;
  height: number;
  fill: string;
  stroke: string;
  strokeThickness: number;
  private sprite?: HTMLCanvasElement;
  private spriteKey = "";
  constructor(_context: TChartContext | undefined, options: PointMarkerOptions = {}) {
    this.width = options.width ?? 8;
    this.height = options.height ?? 8;
    this.fill = options.fill ?? "#ffffff";
    this.stroke = options.stroke ?? "";
    this.strokeThickness = options.strokeThickness ?? 1;
  }
  /** Draws the marker into the sprite canvas around its centre (sizes in sprite pixels). */
  drawSprite(
    _context: CanvasRenderingContext2D,
    _spriteWidth: number,
    _spriteHeight: number,
    _stroke: string,
    _strokeThickness: number,
    _fill: string,
  ): void {}
  /** Forgets the sprite so that it is drawn again with the current properties. */
  invalidateCache(): void {
    this.sprite = undefined;
  }
  /** The sprite canvas (device pixels) and its size in CSS pixels. */
  getSprite(dpr: number): { canvas: HTMLCanvasElement; w: number; h: number } {
    const key = `${dpr}|${this.width}|${this.height}|${this.fill}|${this.stroke}|${this.strokeThickness}`;
    const pad = Math.ceil(this.strokeThickness) + 2;
    const w = this.width + 2 * pad;
    const h = this.height + 2 * pad;
    if (!this.sprite || this.spriteKey !== key) {
      const c = document.createElement("canvas");
      c.width = Math.max(1, Math.ceil(w * dpr));
      c.height = Math.max(1, Math.ceil(h * dpr));
      const g = c.getContext("2d");
      if (g) this.drawSprite(g, this.width * dpr, this.height * dpr, this.stroke, this.strokeThickness * dpr, this.fill);
      this.sprite = c;
      this.spriteKey = key;
    }
    return { canvas: this.sprite, w: this.sprite.width / dpr, h: this.sprite.height / dpr };
  }
  delete(): void {
    this.sprite = undefined;
  }
}

export class EllipsePointMarker extends BasePointMarker {
  type = EPointMarkerType.Ellipse;
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const cx = ctx.canvas.width / 2;
    const cy = ctx.canvas.height / 2;
    ctx.beginPath();
    ctx.ellipse(cx, cy, Math.max(0.5, w / 2 - t / 2), Math.max(0.5, h / 2 - t / 2), 0, 0, Math.PI * 2);
    ctx.fillStyle = fill;
    ctx.fill();
    if (t > 0 && stroke) {
      ctx.lineWidth = t;
      ctx.strokeStyle = stroke;
      ctx.stroke();
    }
  }
}

export class CrossPointMarker extends BasePointMarker {
  type = EPointMarkerType.Cross;
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const cx = ctx.canvas.width / 2;
    const cy = ctx.canvas.height / 2;
    ctx.beginPath();
    ctx.moveTo(cx - w / 2, cy - h / 2);
    ctx.lineTo(cx + w / 2, cy + h / 2);
    ctx.moveTo(cx + w / 2, cy - h / 2);
    ctx.lineTo(cx - w / 2, cy + h / 2);
    ctx.lineWidth = Math.max(1, t);
    ctx.strokeStyle = stroke || fill;
    ctx.stroke();
  }
}

/** What a renderable series needs of any data series. */
export interface DataSeriesLike {
  readonly dataChanged: { subscribe(h: () => void): void; unsubscribe(h: () => void): void };
  getXRange(): NumberRange | undefined;
  getWindowedYRange(xRange: NumberRange | undefined): NumberRange | undefined;
  count(): number;
}

export interface RenderableSeriesOptions {
  id?: string;
  dataSeries?: DataSeriesLike;
  stroke?: string;
  fill?: string;
  strokeThickness?: number;
  strokeDashArray?: number[];
  dataPointWidth?: number;
  isVisible?: boolean;
  opacity?: number;
  paletteProvider?: DefaultPaletteProvider;
  pointMarker?: BasePointMarker;
  xAxisId?: string;
  yAxisId?: string;
}

export abstract class BaseRenderableSeries {
  id: string;
  stroke: string;
  fill: string;
  strokeThickness: number;
  strokeDashArray: number[];
  dataPointWidth: number;
  isVisible: boolean;
  opacity: number;
  pointMarker?: BasePointMarker;
  xAxisId: string;
  yAxisId: string;
  parentSurface?: ChartSurface;
  isDeleted = false;
  private _dataSeries?: DataSeriesLike;
  private _palette?: DefaultPaletteProvider;
  private readonly onData = () => this.parentSurface?.invalidateElement();

  constructor(_context: TChartContext | undefined, options: RenderableSeriesOptions = {}) {
    this.id = options.id ?? makeId("rs");
    this.stroke = options.stroke ?? "#4682b4";
    this.fill = options.fill ?? "#4682b4";
    this.strokeThickness = options.strokeThickness ?? 1;
    this.strokeDashArray = options.strokeDashArray ?? [];
    this.dataPointWidth = options.dataPointWidth ?? 0.7;
    this.isVisible = options.isVisible ?? true;
    this.opacity = options.opacity ?? 1;
    this.pointMarker = options.pointMarker;
    this.xAxisId = options.xAxisId ?? "DefaultAxisId";
    this.yAxisId = options.yAxisId ?? "DefaultAxisId";
    this.dataSeries = options.dataSeries;
    this.paletteProvider = options.paletteProvider;
  }
  get dataSeries(): DataSeriesLike | undefined {
    return this._dataSeries;
  }
  set dataSeries(ds: DataSeriesLike | undefined) {
    this._dataSeries?.dataChanged.unsubscribe(this.onData);
    this._dataSeries = ds;
    ds?.dataChanged.subscribe(this.onData);
    this.parentSurface?.invalidateElement();
  }
  get paletteProvider(): DefaultPaletteProvider | undefined {
    return this._palette;
  }
  set paletteProvider(p: DefaultPaletteProvider | undefined) {
    this._palette?.onDetached();
    this._palette = p;
    p?.onAttached(this);
  }
  /** Data x range, for zoom-to-extents and automatic x ranging. */
  getXRange(): NumberRange | undefined {
    return this._dataSeries?.getXRange();
  }
  /** Data y range within the visible x range, for automatic y ranging. */
  getYRange(xRange: NumberRange | undefined): NumberRange | undefined {
    return this._dataSeries?.getWindowedYRange(xRange);
  }
  abstract draw(pass: RenderPass): void;
  /** Pixel distance between neighbouring points in the visible stretch. */
  protected pointSpacing(xs: Float64Array, start: number, end: number, calc: CoordinateCalculator): number {
    if (end - start < 2) return Math.max(4, Math.abs(calc.scale) * 1);
    return Math.abs(((xs[end - 1] - xs[start]) / (end - start - 1)) * calc.scale);
  }
  delete(): void {
    this.isDeleted = true;
    this._dataSeries?.dataChanged.unsubscribe(this.onData);
    this.pointMarker?.delete();
  }
}

type PathMap = Map<string, Path2D>;
function pathFor(map: PathMap, color: string): Path2D {
  let p = map.get(color);
  if (!p) {
    p = new Path2D();
    map.set(color, p);
  }
  return p;
}

export interface CandlestickSeriesOptions extends RenderableSeriesOptions {
  brushUp?: string;
  brushDown?: string;
  strokeUp?: string;
  strokeDown?: string;
}

export class FastCandlestickRenderableSeries extends BaseRenderableSeries {
  brushUp: string;
  brushDown: string;
  strokeUp: string;
  strokeDown: string;
  private buckets = makeOhlcBuckets();
  constructor(context: TChartContext | undefined, options: CandlestickSeriesOptions = {}) {
    super(context, options);
    this.brushUp = options.brushUp ?? "#22c55e";
    this.brushDown = options.brushDown ?? "#ef4444";
    this.strokeUp = options.strokeUp ?? this.brushUp;
    this.strokeDown = options.strokeDown ?? this.brushDown;
  }
  draw(pass: RenderPass): void {
    const ds = this.dataSeries;
    if (!(ds instanceof OhlcDataSeries) || ds.count() === 0) return;
    const { ctx, xCalc, yCalc, xRange } = pass;
    const xs = ds.getNativeXValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    if (e <= s) return;
    let o: Float64Array = ds.getNativeOpenValues();
    let h: Float64Array = ds.getNativeHighValues();
    let l: Float64Array = ds.getNativeLowValues();
    let c: Float64Array = ds.getNativeCloseValues();
    const spacing = this.pointSpacing(xs, s, e, xCalc);
    const ys = yCalc.scale;
    const yo = yCalc.offset;
    const palette = this.paletteProvider;
    const upBody = new Path2D();
    const downBody = new Path2D();
    const upWick = new Path2D();
    const downWick = new Path2D();
    const extraFill: PathMap = new Map();
    const extraStroke: PathMap = new Map();
    let px: Float64Array;
    let idx: Int32Array | undefined;
    let start = s;
    let end = e;
    if (spacing < 2) {
      // More candles than pixel columns: merge each column's candles into one.
      const b = aggregateOhlc(xs, o, h, l, c, s, e, xCalc.scale, xCalc.offset, this.buckets);
      px = b.px;
      o = b.o;
      h = b.h;
      l = b.l;
      c = b.c;
      idx = b.index;
      start = 0;
      end = b.count;
    } else {
      px = xs;
    }
    const width = spacing < 2 ? 1 : Math.max(1, Math.round(spacing * this.dataPointWidth));
    const half = width / 2;
    const wickW = Math.max(1, Math.round(this.strokeThickness));
    const mapX = idx === undefined;
    for (let i = start; i < end; i++) {
      const x = mapX ? px[i] * xCalc.scale + xCalc.offset : px[i];
      const open = o[i];
      const close = c[i];
      const up = close >= open;
      const yh = Math.round(h[i] * ys + yo) + 0.5;
      const yl = Math.round(l[i] * ys + yo) + 0.5;
      const yOpen = open * ys + yo;
      const yClose = close * ys + yo;
      let body = up ? upBody : downBody;
      let wick = up ? upWick : downWick;
      if (palette) {
        const j = idx ? idx[i] : i;
        const f = palette.overrideFillArgb(xs[j], close, j, this.opacity);
        if (f !== undefined) body = pathFor(extraFill, argbToCss(f));
        const st = palette.overrideStrokeArgb(xs[j], close, j, this.opacity);
        if (st !== undefined) wick = pathFor(extraStroke, argbToCss(st));
      }
      // wicks are whole-pixel rectangles: filled without antialiasing, like the bodies
      wick.rect(Math.round(x - wickW / 2), yh - 0.5, wickW, Math.max(1, yl - yh));
      if (width >= 2) {
        const top = Math.round(Math.min(yOpen, yClose));
        const bh = Math.max(1, Math.round(Math.max(yOpen, yClose)) - top);
        body.rect(Math.round(x - half), top, width, bh);
      }
    }
    ctx.fillStyle = this.strokeUp;
    ctx.fill(upWick);
    ctx.fillStyle = this.strokeDown;
    ctx.fill(downWick);
    for (const [col, p] of extraStroke) {
      ctx.fillStyle = col;
      ctx.fill(p);
    }
    ctx.fillStyle = this.brushUp;
    ctx.fill(upBody);
    ctx.fillStyle = this.brushDown;
    ctx.fill(downBody);
    for (const [col, p] of extraFill) {
      ctx.fillStyle = col;
      ctx.fill(p);
    }
  }
}

export interface ColumnSeriesOptions extends RenderableSeriesOptions {
  zeroLineY?: number;
}

export class FastColumnRenderableSeries extends BaseRenderableSeries {
  zeroLineY: number;
  private buckets = makeColumnBuckets();
  constructor(context: TChartContext | undefined, options: ColumnSeriesOptions = {}) {
    super(context, { strokeThickness: 0, ...options });
    this.zeroLineY = options.zeroLineY ?? 0;
  }
  getYRange(xRange: NumberRange | undefined): NumberRange | undefined {
    const r = super.getYRange(xRange);
    if (!r) return r;
    return new NumberRange(Math.min(r.min, this.zeroLineY), Math.max(r.max, this.zeroLineY));
  }
  draw(pass: RenderPass): void {
    const ds = this.dataSeries;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0) return;
    const { ctx, xCalc, yCalc, xRange } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    if (e <= s) return;
    const spacing = this.pointSpacing(xs, s, e, xCalc);
    const palette = this.paletteProvider;
    const base = new Path2D();
    const extra: PathMap = new Map();
    const y0 = this.zeroLineY * yCalc.scale + yCalc.offset;
    const add = (x: number, w: number, lo: number, hi: number, xv: number, yvv: number, j: number) => {
      let p = base;
      if (palette) {
        const f = palette.overrideFillArgb(xv, yvv, j, this.opacity);
        if (f !== undefined) {
          if (f >>> 24 === 0) return;
          p = pathFor(extra, argbToCss(f));
        }
      }
      const yTop = Math.round(Math.min(hi * yCalc.scale + yCalc.offset, y0));
      const yBot = Math.round(Math.max(lo * yCalc.scale + yCalc.offset, y0));
      p.rect(x, yTop, w, Math.max(1, yBot - yTop));
    };
    if (spacing >= 2) {
      const w = Math.max(1, Math.round(spacing * this.dataPointWidth));
      for (let i = s; i < e; i++) {
        const y = yv[i];
        if (y !== y) continue;
        const x = Math.round(xs[i] * xCalc.scale + xCalc.offset - w / 2);
        add(x, w, Math.min(y, this.zeroLineY), Math.max(y, this.zeroLineY), xs[i], y, i);
      }
    } else {
      const b = decimateColumns(xs, yv, s, e, xCalc.scale, xCalc.offset, this.buckets);
      for (let k = 0; k < b.count; k++) {
        const j = b.index[k];
        add(Math.floor(b.px[k]), 1, b.lo[k], b.hi[k], xs[j], yv[j], j);
      }
    }
    ctx.fillStyle = this.fill;
    ctx.fill(base);
    for (const [col, p] of extra) {
      ctx.fillStyle = col;
      ctx.fill(p);
    }
    if (this.strokeThickness > 0) {
      ctx.lineWidth = this.strokeThickness;
      ctx.strokeStyle = this.stroke;
      ctx.stroke(base);
    }
  }
}

export class FastLineRenderableSeries extends BaseRenderableSeries {
  private reduced = makeReduced();
  draw(pass: RenderPass): void {
    const ds = this.dataSeries;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0) return;
    const { ctx, xCalc, yCalc, xRange, rect } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    if (e <= s) return;
    const r = decimateMinMax(xs, yv, s, e, xCalc.scale, xCalc.offset, this.reduced);
    if (e - s <= 2 * rect.width) {
      // Few points: draw every one (NaN points break the line).
      r.count = 0;
      for (let i = s; i < e; i++) {
        const k = r.count++;
        if (k >= r.px.length) break;
        r.px[k] = xs[i] * xCalc.scale + xCalc.offset;
        r.value[k] = yv[i];
        r.index[k] = i;
      }
    }
    ctx.lineWidth = this.strokeThickness;
    ctx.lineJoin = "round";
    ctx.setLineDash(this.strokeDashArray ?? []);
    const palette = this.paletteProvider;
    const main = new Path2D();
    const extra: PathMap = new Map();
    let penDown = false;
    let lx = 0;
    let ly = 0;
    for (let k = 0; k < r.count; k++) {
      const v = r.value[k];
      if (v !== v) {
        penDown = false;
        continue;
      }
      const x = r.px[k];
      const y = v * yCalc.scale + yCalc.offset;
      if (!penDown) {
        penDown = true;
        lx = x;
        ly = y;
        if (!palette) main.moveTo(x, y);
        continue;
      }
      if (palette) {
        const j = r.index[k];
        const st = palette.overrideStrokeArgb(xs[j], v, j, this.opacity);
        const p = st === undefined ? main : pathFor(extra, argbToCss(st));
        p.moveTo(lx, ly);
        p.lineTo(x, y);
      } else {
        main.lineTo(x, y);
      }
      lx = x;
      ly = y;
    }
    ctx.strokeStyle = this.stroke;
    ctx.stroke(main);
    for (const [col, p] of extra) {
      ctx.strokeStyle = col;
      ctx.stroke(p);
    }
    ctx.setLineDash([]);
  }
}

export class XyScatterRenderableSeries extends BaseRenderableSeries {
  draw(pass: RenderPass): void {
    const ds = this.dataSeries;
    const marker = this.pointMarker;
    if (!(ds instanceof XyDataSeries) || ds.count() === 0 || !marker) return;
    const { ctx, xCalc, yCalc, xRange, dpr } = pass;
    const xs = ds.getNativeXValues();
    const yv = ds.getNativeYValues();
    const [s, e] = ds.indexRange(xRange.min, xRange.max);
    const sprite = marker.getSprite(dpr);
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
      ctx.drawImage(sprite.canvas, px - sprite.w / 2, py - sprite.h / 2, sprite.w, sprite.h);
    }
  }
}

// The renderable series base: options, data and palette bindings, the host it reports changes to, and
// the split into a view (visible range to draw lists) and the renderer that draws those lists.
import { EDataChangeType, NumberRange, Rect, TChartContext, makeId } from "../core";
import { CoordinateCalculator } from "../coords";
import { DrawList, renderDrawList, type DeviceTransform } from "../render/drawList";
import { Invalidator, RepaintLevel, levelForDataChange } from "../repaint";
import { BasePointMarker } from "./markers";

/** What a series needs to draw itself; the context is translated to the series view and clipped to it. */
export interface RenderPass {
  ctx: CanvasRenderingContext2D;
  rect: Rect;
  xCalc: CoordinateCalculator;
  yCalc: CoordinateCalculator;
  xRange: NumberRange;
  dpr: number;
  /**
   * The one opaque colour the whole plot holds when this series starts drawing (the background,
   * with nothing painted over it yet), or undefined when that is not known. A series that covers
   * what it draws over may then draw opaque pixels of the same look, which copy faster than they blend.
   */
  backdrop?: string;
  /** The context's device transform, where the surface knows it (see renderDrawList). */
  device?: DeviceTransform;
}

/** What a series may ask of the surface it is attached to. */
export type SeriesHost = Invalidator;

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

/** What a renderable series needs of any data series. */
export interface DataSeriesLike {
  readonly dataChanged: { subscribe(h: (type: EDataChangeType) => void): void; unsubscribe(h: (type: EDataChangeType) => void): void };
  /** First index the latest change may have altered (absent: everything). */
  readonly changedFrom?: number;
  getXRange(): NumberRange | undefined;
  getWindowedYRange(xRange: NumberRange | undefined): NumberRange | undefined;
  count(): number;
}

/**
 * Turns the visible range into flat draw lists. The last point (the forming bar) goes into the live
 * list, everything else into the static one; a live-only update rebuilds the live list alone, with
 * the calculators of the full build before it.
 */
export interface SeriesView {
  readonly staticList: DrawList;
  readonly liveList: DrawList;
  update(pass: RenderPass, full: boolean): void;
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
  isDeleted = false;
  private _host?: SeriesHost;
  private _dataSeries?: DataSeriesLike;
  private _palette?: DefaultPaletteProvider;
  /** The built-in series' view; a series without one draws itself in `draw`, on the static layer. */
  protected view?: SeriesView;
  private readonly onData = (type: EDataChangeType) => {
    const ds = this._dataSeries;
    this._host?.invalidate(levelForDataChange(type, ds?.changedFrom ?? 0, ds?.count() ?? 0, this.hasLiveLayer));
  };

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
  /** The surface's side of the attachment (set while the series is on a surface). */
  get host(): SeriesHost | undefined {
    return this._host;
  }
  attach(host: SeriesHost): void {
    this._host = host;
  }
  detach(): void {
    this._host = undefined;
  }
  protected invalidate(level: RepaintLevel = RepaintLevel.Full): void {
    this._host?.invalidate(level);
  }
  get dataSeries(): DataSeriesLike | undefined {
    return this._dataSeries;
  }
  set dataSeries(ds: DataSeriesLike | undefined) {
    this._dataSeries?.dataChanged.unsubscribe(this.onData);
    this._dataSeries = ds;
    ds?.dataChanged.subscribe(this.onData);
    this.invalidate();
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
  /**
   * Whether the series, drawn first over `backdrop` (the plot's one opaque colour, nothing painted
   * over it), covers every pixel of the plot with an opaque one: the surface then leaves the plot's
   * part of the backdrop unpainted.
   */
  coversPlot(_pass: Omit<RenderPass, "ctx">, _backdrop: string): boolean {
    return false;
  }
  /** True when the series keeps its last point on the live layer, so that a change of it alone repaints only that layer. */
  get hasLiveLayer(): boolean {
    return this.view !== undefined;
  }
  /** The global alpha its draw lists are drawn with. */
  protected get drawAlpha(): number {
    return this.opacity;
  }
  /** Draws the whole series into one context. Series of one's own override this (and draw on the static layer). */
  draw(pass: RenderPass): void {
    const v = this.view;
    if (!v) return;
    v.update(pass, true);
    renderDrawList(pass.ctx, v.staticList, pass.device);
    renderDrawList(pass.ctx, v.liveList, pass.device);
  }
  /**
   * A full paint: everything but the live part into `pass.ctx`, the live part into `live`
   * (without one, the live part is only built: `paintLiveList` draws it later).
   */
  paintFull(pass: RenderPass, live: CanvasRenderingContext2D | null): void {
    const v = this.view;
    pass.ctx.globalAlpha = this.drawAlpha;
    if (!v) {
      this.draw(pass);
      return;
    }
    v.update(pass, true);
    renderDrawList(pass.ctx, v.staticList, pass.device);
    if (live) this.paintLiveList(live, pass.device);
  }
  /**
   * Draws the live part the last paint built into `ctx` (translated and clipped to the series view;
   * `device` its transform, where known).
   */
  paintLiveList(ctx: CanvasRenderingContext2D, device?: DeviceTransform): void {
    const v = this.view;
    if (!v || v.liveList.isEmpty) return;
    ctx.globalAlpha = this.drawAlpha;
    renderDrawList(ctx, v.liveList, device);
  }
  /** A live paint: the live part is built again from the current data and drawn into `pass.ctx`. */
  paintLive(pass: RenderPass): void {
    const v = this.view;
    if (!v) return;
    v.update(pass, false);
    if (v.liveList.isEmpty) return;
    pass.ctx.globalAlpha = this.drawAlpha;
    renderDrawList(pass.ctx, v.liveList, pass.device);
  }
  /** Pixel distance between neighbouring points in the visible stretch. */
  protected pointSpacing(xs: Float64Array, start: number, end: number, calc: CoordinateCalculator): number {
    return pointSpacing(xs, start, end, calc);
  }
  /** What the last paint put on the live layer (series view coordinates). */
  get liveList(): DrawList | undefined {
    return this.view?.liveList;
  }
  delete(): void {
    this.isDeleted = true;
    this._dataSeries?.dataChanged.unsubscribe(this.onData);
    this.pointMarker?.delete();
  }
}

/** Pixel distance between neighbouring points in the visible stretch. */
export function pointSpacing(xs: Float64Array, start: number, end: number, calc: CoordinateCalculator): number {
  if (end - start < 2) return Math.max(4, Math.abs(calc.scale) * 1);
  return Math.abs(((xs[end - 1] - xs[start]) / (end - start - 1)) * calc.scale);
}

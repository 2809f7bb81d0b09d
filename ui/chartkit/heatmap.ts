// Uniform heatmap: z values colour-mapped once through a lookup table into a bitmap, drawn with one scaled drawImage.
import { EventHandler, NumberRange, TChartContext, parseColorToUIntArgb } from "./core";
import { UniformHeatmapDataSeries } from "./data";
import { SparePool } from "./sparePool";
import { DrawKind, DrawList, DrawOp } from "./render/drawList";
import { BaseRenderableSeries, RenderPass, RenderableSeriesOptions, SeriesView } from "./series/base";

export interface GradientStop {
  offset: number;
  color: string;
}

export interface HeatmapColorMapOptions {
  minimum?: number;
  maximum?: number;
  gradientStops?: GradientStop[];
}

export const LUT_SIZE = 1024;

/**
 * Builds a table of `size` colours (as little-endian RGBA words, ready for an ImageData view)
 * interpolated between the stops; offsets outside the stops take the nearest stop's colour.
 */
export function buildColorLut(stops: GradientStop[], size = LUT_SIZE): Uint32Array {
  const lut = new Uint32Array(size);
  const sorted = [...stops].sort((a, b) => a.offset - b.offset).map((s) => ({ o: s.offset, c: parseColorToUIntArgb(s.color) }));
  if (sorted.length === 0) return lut;
  let j = 0;
  for (let i = 0; i < size; i++) {
    const t = size === 1 ? 0 : i / (size - 1);
    while (j < sorted.length - 2 && t > sorted[j + 1].o) j++;
    const a = sorted[j];
    const b = sorted[Math.min(j + 1, sorted.length - 1)];
    let f = b.o > a.o ? (t - a.o) / (b.o - a.o) : t >= b.o ? 1 : 0;
    f = Math.max(0, Math.min(1, f));
    const ch = (shift: number) => {
      const x = (a.c >>> shift) & 255;
      const y = (b.c >>> shift) & 255;
      return Math.round(x + (y - x) * f);
    };
    const A = ch(24);
    const R = ch(16);
    const G = ch(8);
    const B = ch(0);
    lut[i] = ((A << 24) | (B << 16) | (G << 8) | R) >>> 0;
  }
  return lut;
}

/** Table index of a value: below the minimum the first entry, above the maximum the last; NaN gives -1. */
export function lutIndex(value: number, minimum: number, maximum: number, size = LUT_SIZE): number {
  if (value !== value) return -1;
  const span = maximum - minimum;
  if (!(span > 0)) return value >= maximum ? size - 1 : 0;
  const k = Math.floor(((value - minimum) / span) * (size - 1) + 0.5);
  return k < 0 ? 0 : k >= size ? size - 1 : k;
}

/**
 * Colours row-major z values (row 0 = lowest y) into RGBA words, flipping rows so that the highest
 * row comes first as an image expects. NaN cells stay fully transparent. `stride` is the word count
 * of an image row in `out` (an image wider than the grid keeps the grid at its left edge).
 */
export function colorizeInto(
  z: Float64Array,
  width: number,
  height: number,
  lut: Uint32Array,
  minimum: number,
  maximum: number,
  out: Uint32Array,
  stride = width,
): void {
  const size = lut.length;
  const span = maximum - minimum;
  const k = span > 0 ? (size - 1) / span : 0;
  const top = size - 1;
  for (let r = 0; r < height; r++) {
    const src = r * width;
    const dst = (height - 1 - r) * stride;
    for (let c = 0; c < width; c++) {
      const v = z[src + c];
      if (v !== v) {
        out[dst + c] = 0;
        continue;
      }
      let i = span > 0 ? ((v - minimum) * k + 0.5) | 0 : v >= maximum ? top : 0;
      if (i < 0) i = 0;
      else if (i > top) i = top;
      out[dst + c] = lut[i];
    }
  }
}

export class HeatmapColorMap {
  private _minimum: number;
  private _maximum: number;
  private _stops: GradientStop[];
  private lut?: Uint32Array;
  /** Bumped on every change; the series recolours when it moves. */
  version = 0;
  readonly changed = new EventHandler<void>();
  constructor(options: HeatmapColorMapOptions = {}) {
    this._minimum = options.minimum ?? 0;
    this._maximum = options.maximum ?? 1;
    this._stops = options.gradientStops ?? [
      { offset: 0, color: "#000000" },
      { offset: 1, color: "#ffffff" },
    ];
  }
  private touch(): void {
    this.version++;
    this.changed.raiseEvent();
  }
  get minimum(): number {
    return this._minimum;
  }
  set minimum(v: number) {
    if (v === this._minimum) return;
    this._minimum = v;
    this.touch();
  }
  get maximum(): number {
    return this._maximum;
  }
  set maximum(v: number) {
    if (v === this._maximum) return;
    this._maximum = v;
    this.touch();
  }
  get gradientStops(): GradientStop[] {
    return this._stops;
  }
  set gradientStops(stops: GradientStop[]) {
    this._stops = stops;
    this.lut = undefined;
    this.touch();
  }
  getLut(): Uint32Array {
    if (!this.lut) this.lut = buildColorLut(this._stops);
    return this.lut;
  }
}

/** A bitmap with its pixel buffer; the grid is painted at its top-left corner. */
interface Bitmap {
  canvas: HTMLCanvasElement;
  g: CanvasRenderingContext2D;
  image: ImageData;
  words: Uint32Array;
}

/** Bitmaps of deleted heatmap series (a canvas store and a pixel buffer each), for the next series made. */
const spareBitmaps = new SparePool<Bitmap>((b) => b.canvas.width * b.canvas.height);

/**
 * A bitmap that holds a w x h grid. Without smoothing a larger one serves as well (only the grid's
 * cells are ever copied from it, pixel for pixel); a smoothed copy could read past the grid's edge,
 * so then the size is exact.
 */
const holds = (b: Bitmap, w: number, h: number, exact: boolean) =>
  exact ? b.canvas.width === w && b.canvas.height === h : b.canvas.width >= w && b.canvas.height >= h;

function takeBitmap(w: number, h: number, exact: boolean): Bitmap | undefined {
  const spare = spareBitmaps.take((b) => holds(b, w, h, exact));
  if (spare) return spare;
  const canvas = document.createElement("canvas");
  // room for a few more columns and rows, so that a grid growing a little keeps its bitmap
  canvas.width = Math.max(1, exact ? w : w + (w >> 3));
  canvas.height = Math.max(1, exact ? h : h + (h >> 3));
  const g = canvas.getContext("2d");
  if (!g) return undefined;
  const image = g.createImageData(canvas.width, canvas.height);
  return { canvas, g, image, words: new Uint32Array(image.data.buffer) };
}

const giveBackBitmap = (b: Bitmap) => spareBitmaps.give(b);

export interface HeatmapSeriesOptions extends RenderableSeriesOptions {
  colorMap?: HeatmapColorMap;
  useLinearTextureFiltering?: boolean;
}

/** The cells in view as one scaled copy of the series' bitmap. */
class HeatmapView implements SeriesView {
  readonly staticList = new DrawList();
  /** The heatmap has no live part: any change of it repaints the static layer. */
  readonly liveList = new DrawList();
  private readonly copy = new DrawOp(DrawKind.Image, "", 8);
  constructor(private readonly series: UniformHeatmapRenderableSeries) {}
  update(pass: RenderPass, full: boolean): void {
    if (!full) return;
    this.staticList.clear();
    const s = this.series;
    const ds = s.heatmapData();
    if (!ds || ds.arrayWidth === 0 || ds.arrayHeight === 0) return;
    s.recolor();
    const bitmap = s.bitmapCanvas;
    if (!bitmap) return;
    const { xCalc, yCalc, rect } = pass;
    const w = ds.arrayWidth;
    const h = ds.arrayHeight;
    // Only the cells in view are copied: columns c0..c1 and rows r0..r1 (row 0 = lowest y).
    const colAt = (px: number) => (xCalc.getDataValue(px) - ds.xStart) / ds.xStep;
    const rowAt = (py: number) => (yCalc.getDataValue(py) - ds.yStart) / ds.yStep;
    const ca = colAt(0);
    const cb = colAt(rect.width);
    const ra = rowAt(rect.height);
    const rb = rowAt(0);
    const c0 = Math.max(0, Math.floor(Math.min(ca, cb)));
    const c1 = Math.min(w, Math.ceil(Math.max(ca, cb)));
    const r0 = Math.max(0, Math.floor(Math.min(ra, rb)));
    const r1 = Math.min(h, Math.ceil(Math.max(ra, rb)));
    if (c1 <= c0 || r1 <= r0) return;
    const x0 = xCalc.getCoordinate(ds.xStart + c0 * ds.xStep);
    const x1 = xCalc.getCoordinate(ds.xStart + c1 * ds.xStep);
    const yLow = yCalc.getCoordinate(ds.yStart + r0 * ds.yStep);
    const yHigh = yCalc.getCoordinate(ds.yStart + r1 * ds.yStep);
    const op = this.copy.reset("");
    op.image = bitmap;
    op.smoothing = s.useLinearTextureFiltering;
    op.push4(c0, h - r1, c1 - c0, r1 - r0);
    op.push4(Math.min(x0, x1), Math.min(yLow, yHigh), Math.abs(x1 - x0), Math.abs(yLow - yHigh));
    this.staticList.push(op);
  }
}

export class UniformHeatmapRenderableSeries extends BaseRenderableSeries {
  useLinearTextureFiltering: boolean;
  private _colorMap: HeatmapColorMap;
  private bitmap?: Bitmap;
  private paintedKey = "";
  private readonly onMap = () => this.invalidate();
  /** Time of the last recolouring in milliseconds (for diagnostics and benchmarks). */
  lastRecolorMs = 0;

  constructor(context: TChartContext | undefined, options: HeatmapSeriesOptions = {}) {
    super(context, options);
    this._colorMap = options.colorMap ?? new HeatmapColorMap();
    this._colorMap.changed.subscribe(this.onMap);
    this.useLinearTextureFiltering = options.useLinearTextureFiltering ?? false;
    this.view = new HeatmapView(this);
  }
  get colorMap(): HeatmapColorMap {
    return this._colorMap;
  }
  set colorMap(m: HeatmapColorMap) {
    this._colorMap.changed.unsubscribe(this.onMap);
    this._colorMap = m;
    m.changed.subscribe(this.onMap);
    this.invalidate();
  }
  heatmapData(): UniformHeatmapDataSeries | undefined {
    const ds = this.dataSeries as unknown;
    return ds instanceof UniformHeatmapDataSeries ? ds : undefined;
  }
  getXRange(): NumberRange | undefined {
    return this.heatmapData()?.getXRange();
  }
  getYRange(): NumberRange | undefined {
    return this.heatmapData()?.getWindowedYRange();
  }
  private fadedLut?: Uint32Array;
  private fadedFrom?: Uint32Array;
  private fadedOpacity = 1;
  /**
   * The series opacity goes into the bitmap's alpha once per recolouring, so that each frame draws
   * the bitmap at full global alpha (a global alpha makes every scaled copy much slower).
   */
  private lutWithOpacity(lut: Uint32Array, opacity: number): Uint32Array {
    if (opacity >= 1) return lut;
    if (this.fadedFrom === lut && this.fadedOpacity === opacity && this.fadedLut) return this.fadedLut;
    const out = new Uint32Array(lut.length);
    for (let i = 0; i < lut.length; i++) {
      const a = Math.round((lut[i] >>> 24) * opacity);
      out[i] = ((a << 24) | (lut[i] & 0xffffff)) >>> 0;
    }
    this.fadedLut = out;
    this.fadedFrom = lut;
    this.fadedOpacity = opacity;
    return out;
  }
  /** Rebuilds the bitmap when the z values or the colour map changed since the last paint. */
  recolor(): boolean {
    const ds = this.heatmapData();
    if (!ds) return false;
    const w = ds.arrayWidth;
    const h = ds.arrayHeight;
    const map = this._colorMap;
    const opacity = Math.max(0, Math.min(1, this.opacity));
    const key = `${ds.id}|${ds.zVersion}|${map.version}|${w}x${h}|${opacity}`;
    if (key === this.paintedKey && this.bitmap) return false;
    const t0 = performance.now();
    if (w === 0 || h === 0) return false;
    const exact = this.useLinearTextureFiltering;
    if (!this.bitmap || !holds(this.bitmap, w, h, exact)) {
      if (this.bitmap) giveBackBitmap(this.bitmap);
      this.bitmap = takeBitmap(w, h, exact);
      if (!this.bitmap) return false;
    }
    const b = this.bitmap;
    colorizeInto(ds.getNativeZValues(), w, h, this.lutWithOpacity(map.getLut(), opacity), map.minimum, map.maximum, b.words, b.canvas.width);
    b.g.putImageData(b.image, 0, 0, 0, 0, w, h);
    this.paintedKey = key;
    this.lastRecolorMs = performance.now() - t0;
    return true;
  }
  /** The bitmap of the last recolouring; the grid fills its top-left corner. */
  get bitmapCanvas(): HTMLCanvasElement | undefined {
    return this.bitmap?.canvas;
  }
  get hasLiveLayer(): boolean {
    return false;
  }
  /** The opacity is in the bitmap, so it is drawn at full global alpha. */
  protected get drawAlpha(): number {
    return 1;
  }
  delete(): void {
    super.delete();
    this._colorMap.changed.unsubscribe(this.onMap);
    if (this.bitmap) giveBackBitmap(this.bitmap);
    this.bitmap = undefined;
    this.paintedKey = "";
  }
}

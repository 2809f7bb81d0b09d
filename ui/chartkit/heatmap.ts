// Uniform heatmap: z values colour-mapped once through a lookup table into a bitmap, drawn with one scaled
// drawImage; while a pan keeps the view's scale, that drawing is kept and copied pixel for pixel.
import { EventHandler, NumberRange, TChartContext, parseColorToUIntArgb } from "./core";
import { CoordinateCalculator } from "./coords";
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

/** A colour as a little-endian RGBA word (R in the low byte), as the tables hold them. */
export function colorWord(color: string): number {
  const c = parseColorToUIntArgb(color);
  return (((c >>> 24) << 24) | ((c & 255) << 16) | (((c >>> 8) & 255) << 8) | ((c >>> 16) & 255)) >>> 0;
}

/**
 * The table's colours laid over an opaque `backdrop` word: each entry becomes the opaque colour
 * that drawing it over the backdrop gives. In a page the canvas itself draws the table over the
 * backdrop, so that the entries carry its own rounding; elsewhere they are computed.
 */
export function flattenLut(lut: Uint32Array, backdrop: number): Uint32Array {
  const drawn = typeof document !== "undefined" ? flattenOnCanvas(lut, backdrop) : null;
  if (drawn) return drawn;
  const out = new Uint32Array(lut.length);
  const br = backdrop & 255;
  const bg = (backdrop >>> 8) & 255;
  const bb = (backdrop >>> 16) & 255;
  for (let i = 0; i < lut.length; i++) {
    const w = lut[i];
    const a = w >>> 24;
    const over = (c: number, b: number) => Math.round((c * a + b * (255 - a)) / 255);
    out[i] = ((255 << 24) | (over((w >>> 16) & 255, bb) << 16) | (over((w >>> 8) & 255, bg) << 8) | over(w & 255, br)) >>> 0;
  }
  return out;
}

/** The table drawn over the backdrop by a canvas and read back; null where no canvas draws. */
function flattenOnCanvas(lut: Uint32Array, backdrop: number): Uint32Array | null {
  try {
    const n = lut.length;
    const src = document.createElement("canvas");
    src.width = n;
    src.height = 1;
    const dst = document.createElement("canvas");
    dst.width = n;
    dst.height = 1;
    const gs = src.getContext("2d");
    const gd = dst.getContext("2d", { alpha: false });
    if (!gs || !gd) return null;
    const image = gs.createImageData(n, 1);
    new Uint32Array(image.data.buffer).set(lut);
    gs.putImageData(image, 0, 0);
    const under = new ImageData(n, 1);
    new Uint32Array(under.data.buffer).fill(backdrop);
    gd.putImageData(under, 0, 0);
    gd.imageSmoothingEnabled = false;
    gd.drawImage(src, 0, 0);
    const out = new Uint32Array(gd.getImageData(0, 0, n, 1).data.buffer.slice(0));
    for (let i = 0; i < n; i++) out[i] = (out[i] | 0xff000000) >>> 0;
    return out;
  } catch {
    return null;
  }
}

/**
 * Colours row-major z values (row 0 = lowest y) into RGBA words, flipping rows so that the highest
 * row comes first as an image expects. NaN cells get `empty` (fully transparent unless given).
 * `stride` is the word count of an image row in `out` (an image wider than the grid keeps the grid
 * at its left edge).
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
  empty = 0,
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
        out[dst + c] = empty;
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
  /** made without an alpha channel: its copies replace what they cover instead of blending */
  opaque: boolean;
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
const holds = (b: Bitmap, w: number, h: number, exact: boolean, opaque: boolean) =>
  b.opaque === opaque && (exact ? b.canvas.width === w && b.canvas.height === h : b.canvas.width >= w && b.canvas.height >= h);

function takeBitmap(w: number, h: number, exact: boolean, opaque: boolean): Bitmap | undefined {
  const spare = spareBitmaps.take((b) => holds(b, w, h, exact, opaque));
  if (spare) return spare;
  const canvas = document.createElement("canvas");
  // room for a few more columns and rows, so that a grid growing a little keeps its bitmap
  canvas.width = Math.max(1, exact ? w : w + (w >> 3));
  canvas.height = Math.max(1, exact ? h : h + (h >> 3));
  const g = canvas.getContext("2d", { alpha: !opaque });
  if (!g) return undefined;
  const image = g.createImageData(canvas.width, canvas.height);
  return { opaque, canvas, g, image, words: new Uint32Array(image.data.buffer) };
}

const giveBackBitmap = (b: Bitmap) => spareBitmaps.give(b);

export interface HeatmapSeriesOptions extends RenderableSeriesOptions {
  colorMap?: HeatmapColorMap;
  useLinearTextureFiltering?: boolean;
}

/** The view coordinates of columns c0..c1 and rows r0..r1 of a grid's cells (row 0 = lowest y). */
function cellBox(ds: UniformHeatmapDataSeries, xCalc: CoordinateCalculator, yCalc: CoordinateCalculator, c0: number, c1: number, r0: number, r1: number) {
  return {
    x0: xCalc.getCoordinate(ds.xStart + c0 * ds.xStep),
    x1: xCalc.getCoordinate(ds.xStart + c1 * ds.xStep),
    yLow: yCalc.getCoordinate(ds.yStart + r0 * ds.yStep),
    yHigh: yCalc.getCoordinate(ds.yStart + r1 * ds.yStep),
  };
}

/** A pan's last copy at a fraction of a pixel off its drawing is drawn exactly this long after it. */
const SETTLE_MS = 120;
/** The most device pixels the cells' drawing at scale may take (four bytes each). */
const MAX_SCALED_PIXELS = 12_000_000;
/** A drawing that leaves less room than this on either side of the plot is not worth keeping. */
const MIN_MARGIN = 64;

/** What the cells' drawing at the view's scale depends on, in device pixels. */
interface ScaleGeometry {
  dpr: number;
  left: number;
  top: number;
  width: number;
  height: number;
  /** pixels a column and a row (negative: rows rise upwards) */
  sx: number;
  sy: number;
  /** device y of row 0's lower edge */
  gy: number;
}

/** Scales and positions within this much of a pixel over a plot's width count as the same. */
const sameGeometry = (a: ScaleGeometry, b: ScaleGeometry) =>
  a.dpr === b.dpr &&
  a.left === b.left &&
  a.top === b.top &&
  a.width === b.width &&
  a.height === b.height &&
  Math.abs(a.sx - b.sx) * (a.width + a.height) * a.dpr < 1e-4 &&
  Math.abs(a.sy - b.sy) * (a.width + a.height) * a.dpr < 1e-4 &&
  Math.abs(a.gy - b.gy) < 1e-6;

/** A bitmap of device pixels for the cells' drawing at scale. */
interface Drawing {
  canvas: HTMLCanvasElement;
  g: CanvasRenderingContext2D;
  opaque: boolean;
}

/** Drawings of deleted heatmap views, for the next ones made. */
const spareDrawings = new SparePool<Drawing>((d) => d.canvas.width * d.canvas.height, 1);

function takeDrawing(w: number, h: number, opaque: boolean): Drawing | undefined {
  const spare = spareDrawings.take((d) => d.opaque === opaque && d.canvas.width === w && d.canvas.height === h);
  if (spare) return spare;
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const g = canvas.getContext("2d", { alpha: !opaque });
  return g ? { canvas, g, opaque } : undefined;
}

/**
 * The cells over the plot and half a plot's width on either side, drawn at the view's scale into a
 * bitmap of device pixels. While a pan only moves the view sideways, a frame copies the plot's part
 * of it pixel for pixel, which costs about half as much as sampling the cell bitmap at scale.
 */
class ScaledCells {
  canvas?: HTMLCanvasElement;
  private g?: CanvasRenderingContext2D;
  private opaque = false;
  private held?: Drawing;
  geometry?: ScaleGeometry;
  /** the cell bitmap and its painting drawn */
  source?: HTMLCanvasElement;
  painting = -1;
  /** device x of column 0 when drawn */
  gx = 0;
  /** device position of the bitmap's top-left corner when drawn */
  x = 0;
  y = 0;

  /** Draws the cells of `source` (the series' w x h grid) as the view shows them now, around the plot. */
  draw(pass: RenderPass, geo: ScaleGeometry, gx: number, ds: UniformHeatmapDataSeries, source: HTMLCanvasElement, painting: number, under?: string): boolean {
    const { dpr, rect, xCalc, yCalc } = pass;
    const pl = Math.floor(rect.left * dpr);
    const pr = Math.ceil(rect.right * dpr);
    const pt = Math.floor(rect.top * dpr);
    const pb = Math.ceil(rect.bottom * dpr);
    const H = pb - pt;
    // half a plot's width on either side, as far as the pixel budget goes
    const margin = Math.min(Math.ceil((pr - pl) / 2), Math.floor((MAX_SCALED_PIXELS / Math.max(1, H) - (pr - pl)) / 2));
    if (margin < MIN_MARGIN) return false;
    const W = pr - pl + 2 * margin;
    const opaque = under !== undefined;
    if (!this.canvas || !this.g || this.canvas.width !== W || this.canvas.height !== H || this.opaque !== opaque) {
      this.release();
      const d = takeDrawing(W, H, opaque);
      if (!d) return false;
      this.held = d;
      this.canvas = d.canvas;
      this.g = d.g;
      this.opaque = opaque;
    }
    const g = this.g;
    const x = pl - margin;
    g.setTransform(1, 0, 0, 1, 0, 0);
    // outside the grid the plot keeps what lies under the series: the backdrop, or nothing drawn
    if (under !== undefined) {
      g.fillStyle = under;
      g.fillRect(0, 0, W, H);
    } else g.clearRect(0, 0, W, H);
    const w = ds.arrayWidth;
    const h = ds.arrayHeight;
    // the columns and rows over the bitmap's pixels (row 0 = lowest y)
    const c0 = Math.max(0, Math.floor((x - gx) / geo.sx));
    const c1 = Math.min(w, Math.ceil((x + W - gx) / geo.sx));
    const r0 = Math.max(0, Math.floor((pt + H - geo.gy) / geo.sy));
    const r1 = Math.min(h, Math.ceil((pt - geo.gy) / geo.sy));
    if (c1 > c0 && r1 > r0) {
      // the view's own drawing, moved by whole device pixels
      g.setTransform(dpr, 0, 0, dpr, rect.left * dpr - x, rect.top * dpr - pt);
      g.imageSmoothingEnabled = false;
      const { x0, x1, yLow, yHigh } = cellBox(ds, xCalc, yCalc, c0, c1, r0, r1);
      g.drawImage(source, c0, h - r1, c1 - c0, r1 - r0, x0, yHigh, x1 - x0, yLow - yHigh);
      g.setTransform(1, 0, 0, 1, 0, 0);
    }
    this.geometry = geo;
    this.source = source;
    this.painting = painting;
    this.gx = gx;
    this.x = x;
    this.y = pt;
    return true;
  }

  /** Hands the bitmap to the next drawing made (a series replaced on a rebuild keeps its plot). */
  release(): void {
    if (this.held) spareDrawings.give(this.held);
    this.held = undefined;
    this.canvas = undefined;
    this.g = undefined;
    this.geometry = undefined;
    this.source = undefined;
  }
}

/** The cells in view: a copy of the cells drawn at the view's scale while it holds, else one scaled copy of the series' bitmap. */
class HeatmapView implements SeriesView {
  readonly staticList = new DrawList();
  /** The heatmap has no live part: any change of it repaints the static layer. */
  readonly liveList = new DrawList();
  private readonly copy = new DrawOp(DrawKind.Image, "", 8);
  private readonly blit = new DrawOp(DrawKind.Blit, "", 8);
  private readonly scaled = new ScaledCells();
  /** the geometry of the last frame: the cells are drawn at scale only when two frames in a row share it */
  private last?: ScaleGeometry;
  private settleTimer: ReturnType<typeof setTimeout> | undefined;
  /** set when the last copy lay off its drawing by a fraction of a pixel: the next frame draws them anew */
  private settleDue = false;
  constructor(private readonly series: UniformHeatmapRenderableSeries) {}
  update(pass: RenderPass, full: boolean): void {
    if (!full) return;
    this.staticList.clear();
    const s = this.series;
    const ds = s.heatmapData();
    if (!ds || ds.arrayWidth === 0 || ds.arrayHeight === 0) return;
    s.recolor(pass.backdrop);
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
    if (!s.useLinearTextureFiltering && this.copyScaled(pass, ds, bitmap)) return;
    const { x0, x1, yLow, yHigh } = cellBox(ds, xCalc, yCalc, c0, c1, r0, r1);
    const op = this.copy.reset("");
    op.image = bitmap;
    op.smoothing = s.useLinearTextureFiltering;
    op.push4(c0, h - r1, c1 - c0, r1 - r0);
    op.push4(Math.min(x0, x1), Math.min(yLow, yHigh), Math.abs(x1 - x0), Math.abs(yLow - yHigh));
    this.staticList.push(op);
  }

  /**
   * The cells as a copy of their drawing at the view's scale, when the view has kept its scale since
   * the last frame; false when they are to be sampled from the bitmap as usual. A sideways move of a
   * whole number of device pixels copies them exactly; one with a fraction may put a column's edge
   * a pixel off, so that the frame after the move ends draws them anew at the view's own position.
   */
  private copyScaled(pass: RenderPass, ds: UniformHeatmapDataSeries, bitmap: HTMLCanvasElement): boolean {
    const { dpr, rect, xCalc, yCalc } = pass;
    const sx = xCalc.scale * ds.xStep * dpr;
    const sy = yCalc.scale * ds.yStep * dpr;
    const geo: ScaleGeometry = {
      dpr,
      left: rect.left,
      top: rect.top,
      width: rect.width,
      height: rect.height,
      sx,
      sy,
      gy: (rect.top + yCalc.getCoordinate(ds.yStart)) * dpr,
    };
    const last = this.last;
    this.last = geo;
    // columns left to right and rows upwards only; a scale that changes from frame to frame samples directly
    if (!(sx > 0) || !(sy < 0) || !last || !sameGeometry(last, geo)) return false;
    const gx = (rect.left + xCalc.getCoordinate(ds.xStart)) * dpr;
    const c = this.scaled;
    const painting = this.series.paintCount;
    let shift = 0;
    let fresh = this.settleDue || !c.canvas || c.source !== bitmap || c.painting !== painting || !c.geometry || !sameGeometry(c.geometry, geo);
    if (!fresh) {
      shift = Math.round(gx - c.gx);
      // the plot must lie within the drawing where it is now
      fresh = c.x + shift > Math.floor(rect.left * dpr) || c.x + c.canvas!.width + shift < Math.ceil(rect.right * dpr);
    }
    if (fresh) {
      this.settleDue = false;
      shift = 0;
      if (!c.draw(pass, geo, gx, ds, bitmap, painting, pass.backdrop)) return false;
    }
    const canvas = c.canvas!;
    const op = this.blit.reset("");
    op.image = canvas;
    op.push2(c.x + shift, c.y);
    op.push4((c.x + shift) / dpr - rect.left, c.y / dpr - rect.top, canvas.width / dpr, canvas.height / dpr);
    this.staticList.push(op);
    if (Math.abs(gx - c.gx - shift) > 1e-6) this.settleLater();
    return true;
  }

  private settleLater(): void {
    if (this.settleTimer !== undefined) clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => {
      this.settleTimer = undefined;
      this.settleDue = true;
      this.series.repaint();
    }, SETTLE_MS);
  }

  dispose(): void {
    if (this.settleTimer !== undefined) clearTimeout(this.settleTimer);
    this.settleTimer = undefined;
    this.scaled.release();
    this.last = undefined;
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
  /** Counts the bitmap's paintings: what was drawn from it holds while this stays. */
  paintCount = 0;
  private readonly heatmapView: HeatmapView;

  constructor(context: TChartContext | undefined, options: HeatmapSeriesOptions = {}) {
    super(context, options);
    this._colorMap = options.colorMap ?? new HeatmapColorMap();
    this._colorMap.changed.subscribe(this.onMap);
    this.useLinearTextureFiltering = options.useLinearTextureFiltering ?? false;
    this.heatmapView = new HeatmapView(this);
    this.view = this.heatmapView;
  }
  /** Asks the surface for a full repaint. */
  repaint(): void {
    this.invalidate();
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
  private flatLut?: Uint32Array;
  private flatFrom?: Uint32Array;
  private flatOver = 0;
  /** The table over an opaque backdrop word, kept while both stay. */
  private lutOver(lut: Uint32Array, backdrop: number): Uint32Array {
    if (this.flatFrom !== lut || this.flatOver !== backdrop || !this.flatLut) {
      this.flatLut = flattenLut(lut, backdrop);
      this.flatFrom = lut;
      this.flatOver = backdrop;
    }
    return this.flatLut;
  }
  /**
   * Rebuilds the bitmap when the z values or the colour map changed since the last paint. Over a
   * `backdrop` (the one opaque colour the plot holds below the series) the bitmap is made opaque,
   * its colours and empty cells laid over that colour.
   */
  recolor(backdrop?: string): boolean {
    const ds = this.heatmapData();
    if (!ds) return false;
    const w = ds.arrayWidth;
    const h = ds.arrayHeight;
    const map = this._colorMap;
    const opacity = Math.max(0, Math.min(1, this.opacity));
    const key = `${ds.id}|${ds.zVersion}|${map.version}|${w}x${h}|${opacity}|${backdrop ?? ""}`;
    if (key === this.paintedKey && this.bitmap) return false;
    const t0 = performance.now();
    if (w === 0 || h === 0) return false;
    const exact = this.useLinearTextureFiltering;
    const opaque = backdrop !== undefined;
    if (!this.bitmap || !holds(this.bitmap, w, h, exact, opaque)) {
      if (this.bitmap) giveBackBitmap(this.bitmap);
      this.bitmap = takeBitmap(w, h, exact, opaque);
      if (!this.bitmap) return false;
    }
    const b = this.bitmap;
    const faded = this.lutWithOpacity(map.getLut(), opacity);
    const under = opaque ? colorWord(backdrop) | 0xff000000 : 0;
    const lut = opaque ? this.lutOver(faded, under >>> 0) : faded;
    colorizeInto(ds.getNativeZValues(), w, h, lut, map.minimum, map.maximum, b.words, b.canvas.width, under >>> 0);
    b.g.putImageData(b.image, 0, 0, 0, 0, w, h);
    this.paintedKey = key;
    this.paintCount++;
    this.lastRecolorMs = performance.now() - t0;
    return true;
  }
  /** The grid spans the plot, and its bitmap over the backdrop is opaque. */
  coversPlot(pass: Omit<RenderPass, "ctx">, backdrop: string): boolean {
    const ds = this.heatmapData();
    if (!ds || ds.arrayWidth === 0 || ds.arrayHeight === 0) return false;
    const { xCalc, yCalc, rect } = pass;
    const xa = xCalc.getCoordinate(ds.xStart);
    const xb = xCalc.getCoordinate(ds.xStart + ds.arrayWidth * ds.xStep);
    const ya = yCalc.getCoordinate(ds.yStart);
    const yb = yCalc.getCoordinate(ds.yStart + ds.arrayHeight * ds.yStep);
    if (!(Math.min(xa, xb) <= 0 && Math.max(xa, xb) >= rect.width && Math.min(ya, yb) <= 0 && Math.max(ya, yb) >= rect.height)) return false;
    this.recolor(backdrop);
    return this.bitmap?.opaque === true;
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
    this.heatmapView.dispose();
    if (this.bitmap) giveBackBitmap(this.bitmap);
    this.bitmap = undefined;
    this.paintedKey = "";
  }
}

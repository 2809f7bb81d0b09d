// Data series on typed arrays: growable Float64Array columns, appended and updated in place.
import { EDataChangeType, EventHandler, NumberRange, TChartContext, makeId } from "./core";
import { SparePool } from "./sparePool";

/** One growable column of numbers. */
export class DoubleVector {
  private buf: Float64Array;
  private n = 0;
  constructor(capacity = 16) {
    this.buf = new Float64Array(Math.max(4, capacity));
  }
  get length(): number {
    return this.n;
  }
  /** The live values (a view; valid until the next growth). */
  get values(): Float64Array {
    return this.buf.subarray(0, this.n);
  }
  get raw(): Float64Array {
    return this.buf;
  }
  private reserve(total: number): void {
    if (total <= this.buf.length) return;
    let cap = this.buf.length;
    while (cap < total) cap *= 2;
    const next = new Float64Array(cap);
    next.set(this.buf.subarray(0, this.n));
    this.buf = next;
  }
  push(v: number): void {
    this.reserve(this.n + 1);
    this.buf[this.n++] = v;
  }
  pushRange(vs: ArrayLike<number>): void {
    this.reserve(this.n + vs.length);
    if (vs instanceof Float64Array) this.buf.set(vs, this.n);
    else for (let i = 0; i < vs.length; i++) this.buf[this.n + i] = vs[i];
    this.n += vs.length;
  }
  set(i: number, v: number): void {
    if (i >= 0 && i < this.n) this.buf[i] = v;
  }
  get(i: number): number {
    return this.buf[i];
  }
  removeRange(start: number, count: number): void {
    const end = Math.min(this.n, start + count);
    if (start < 0 || end <= start) return;
    this.buf.copyWithin(start, end, this.n);
    this.n -= end - start;
  }
  clear(): void {
    this.n = 0;
  }
}

/** First index i in [0, n) with xs[i] >= value (n when none). */
export function lowerBound(xs: ArrayLike<number>, n: number, value: number): number {
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (xs[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** First index i in [0, n) with xs[i] > value (n when none). */
export function upperBound(xs: ArrayLike<number>, n: number, value: number): number {
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (xs[mid] <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The index range [start, end) of sorted x values to draw for a visible x range, widened by one
 * point on each side so that lines and bars entering from outside are drawn.
 */
export function visibleIndexRange(xs: ArrayLike<number>, n: number, min: number, max: number): [number, number] {
  if (n === 0) return [0, 0];
  const start = Math.max(0, lowerBound(xs, n, min) - 1);
  const end = Math.min(n, upperBound(xs, n, max) + 1);
  return [start, Math.max(start, end)];
}

export interface DataSeriesOptions {
  dataSeriesName?: string;
  containsNaN?: boolean;
  isSorted?: boolean;
}

export abstract class BaseDataSeries {
  readonly id = makeId("ds");
  dataSeriesName: string;
  containsNaN: boolean;
  isSorted: boolean;
  isDeleted = false;
  readonly dataChanged = new EventHandler<EDataChangeType>();
  /**
   * First index from which the latest change may alter the picture (0 when unknown or when it
   * moved x values): an update of the last point alone leaves everything before it as it was.
   */
  changedFrom = 0;
  protected readonly x = new DoubleVector();

  constructor(_context: TChartContext | undefined, options: DataSeriesOptions = {}) {
    this.dataSeriesName = options.dataSeriesName ?? "";
    this.containsNaN = options.containsNaN ?? false;
    this.isSorted = options.isSorted ?? true;
  }
  count(): number {
    return this.x.length;
  }
  getNativeXValues(): Float64Array {
    return this.x.values;
  }
  /** Tells the series' users about a change made from outside (everything may have changed). */
  notifyDataChanged(type: EDataChangeType = EDataChangeType.Update): void {
    this.changed(type, 0);
  }
  protected changed(type: EDataChangeType, from: number): void {
    this.changedFrom = from;
    this.dataChanged.raiseEvent(type);
  }
  /** The range of x values (undefined when empty). */
  getXRange(): NumberRange | undefined {
    const n = this.x.length;
    if (n === 0) return undefined;
    const xs = this.x.raw;
    if (this.isSorted) return new NumberRange(xs[0], xs[n - 1]);
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 0; i < n; i++) {
      if (xs[i] < lo) lo = xs[i];
      if (xs[i] > hi) hi = xs[i];
    }
    return new NumberRange(lo, hi);
  }
  /** Index range of the points to draw for a visible x range. */
  indexRange(min: number, max: number): [number, number] {
    const n = this.x.length;
    if (!this.isSorted) return [0, n];
    return visibleIndexRange(this.x.raw, n, min, max);
  }
  /** The y extent of the points within a visible x range (undefined when none is finite). */
  abstract getWindowedYRange(xRange: NumberRange | undefined): NumberRange | undefined;
  delete(): void {
    this.isDeleted = true;
    this.dataChanged.unsubscribeAll();
  }
}

function extent(cols: Float64Array[], start: number, end: number): NumberRange | undefined {
  let lo = Infinity;
  let hi = -Infinity;
  for (const c of cols) {
    for (let i = start; i < end; i++) {
      const v = c[i];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  return lo <= hi ? new NumberRange(lo, hi) : undefined;
}

export interface XyDataSeriesOptions extends DataSeriesOptions {
  xValues?: ArrayLike<number>;
  yValues?: ArrayLike<number>;
}

export class XyDataSeries extends BaseDataSeries {
  protected readonly y = new DoubleVector();
  constructor(context: TChartContext | undefined, options: XyDataSeriesOptions = {}) {
    super(context, options);
    if (options.xValues && options.yValues) this.appendRange(options.xValues, options.yValues);
  }
  getNativeYValues(): Float64Array {
    return this.y.values;
  }
  append(x: number, y: number): void {
    const from = this.count();
    this.x.push(x);
    this.y.push(y);
    this.changed(EDataChangeType.Append, from);
  }
  appendRange(xs: ArrayLike<number>, ys: ArrayLike<number>): void {
    const from = this.count();
    const n = Math.min(xs.length, ys.length);
    this.x.pushRange(n === xs.length ? xs : Array.prototype.slice.call(xs, 0, n));
    this.y.pushRange(n === ys.length ? ys : Array.prototype.slice.call(ys, 0, n));
    this.changed(EDataChangeType.Append, from);
  }
  update(index: number, y: number): void {
    this.y.set(index, y);
    this.changed(EDataChangeType.Update, index);
  }
  updateXy(index: number, x: number, y: number): void {
    const moved = this.x.get(index) !== x;
    this.x.set(index, x);
    this.y.set(index, y);
    this.changed(EDataChangeType.Update, moved ? 0 : index);
  }
  removeRange(start: number, count: number): void {
    this.x.removeRange(start, count);
    this.y.removeRange(start, count);
    this.changed(EDataChangeType.Update, 0);
  }
  clear(): void {
    this.x.clear();
    this.y.clear();
    this.changed(EDataChangeType.Clear, 0);
  }
  getWindowedYRange(xRange: NumberRange | undefined): NumberRange | undefined {
    const [s, e] = xRange ? this.indexRange(xRange.min, xRange.max) : [0, this.count()];
    return extent([this.y.raw], s, e);
  }
}

export interface OhlcDataSeriesOptions extends DataSeriesOptions {
  xValues?: ArrayLike<number>;
  openValues?: ArrayLike<number>;
  highValues?: ArrayLike<number>;
  lowValues?: ArrayLike<number>;
  closeValues?: ArrayLike<number>;
}

export class OhlcDataSeries extends BaseDataSeries {
  protected readonly o = new DoubleVector();
  protected readonly h = new DoubleVector();
  protected readonly l = new DoubleVector();
  protected readonly c = new DoubleVector();
  constructor(context: TChartContext | undefined, options: OhlcDataSeriesOptions = {}) {
    super(context, options);
    const { xValues, openValues, highValues, lowValues, closeValues } = options;
    if (xValues && openValues && highValues && lowValues && closeValues) {
      this.appendRange(xValues, openValues, highValues, lowValues, closeValues);
    }
  }
  getNativeOpenValues(): Float64Array {
    return this.o.values;
  }
  getNativeHighValues(): Float64Array {
    return this.h.values;
  }
  getNativeLowValues(): Float64Array {
    return this.l.values;
  }
  getNativeCloseValues(): Float64Array {
    return this.c.values;
  }
  append(x: number, open: number, high: number, low: number, close: number): void {
    const from = this.count();
    this.x.push(x);
    this.o.push(open);
    this.h.push(high);
    this.l.push(low);
    this.c.push(close);
    this.changed(EDataChangeType.Append, from);
  }
  appendRange(
    xs: ArrayLike<number>,
    opens: ArrayLike<number>,
    highs: ArrayLike<number>,
    lows: ArrayLike<number>,
    closes: ArrayLike<number>,
  ): void {
    const from = this.count();
    const n = Math.min(xs.length, opens.length, highs.length, lows.length, closes.length);
    const cut = (a: ArrayLike<number>) => (a.length === n ? a : Array.prototype.slice.call(a, 0, n));
    this.x.pushRange(cut(xs));
    this.o.pushRange(cut(opens));
    this.h.pushRange(cut(highs));
    this.l.pushRange(cut(lows));
    this.c.pushRange(cut(closes));
    this.changed(EDataChangeType.Append, from);
  }
  /** Replaces the open, high, low and close of one point; its x stays. */
  update(index: number, open: number, high: number, low: number, close: number): void {
    this.o.set(index, open);
    this.h.set(index, high);
    this.l.set(index, low);
    this.c.set(index, close);
    this.changed(EDataChangeType.Update, index);
  }
  removeRange(start: number, count: number): void {
    for (const v of [this.x, this.o, this.h, this.l, this.c]) v.removeRange(start, count);
    this.changed(EDataChangeType.Update, 0);
  }
  clear(): void {
    for (const v of [this.x, this.o, this.h, this.l, this.c]) v.clear();
    this.changed(EDataChangeType.Clear, 0);
  }
  getWindowedYRange(xRange: NumberRange | undefined): NumberRange | undefined {
    const [s, e] = xRange ? this.indexRange(xRange.min, xRange.max) : [0, this.count()];
    return extent([this.l.raw, this.h.raw], s, e);
  }
}

export interface UniformHeatmapDataSeriesOptions extends DataSeriesOptions {
  xStart?: number;
  xStep?: number;
  yStart?: number;
  yStep?: number;
  zValues?: ArrayLike<number>[];
}

/** Cell stores of deleted heatmap data series, for the next series made. */
const spareStores = new SparePool<Float64Array>((s) => s.length);

/** A store of at least n cells: the smallest spare that fits, else a new one with room to grow. */
const takeStore = (n: number): Float64Array => spareStores.take((s) => s.length >= n) ?? new Float64Array(n + (n >> 3));

function giveBackStore(store: Float64Array) {
  if (store.length > 0) spareStores.give(store);
}

/** A grid of z values on uniform x and y steps; row r stands for y = yStart + r * yStep. */
export class UniformHeatmapDataSeries {
  readonly id = makeId("hds");
  dataSeriesName: string;
  containsNaN: boolean;
  isDeleted = false;
  readonly dataChanged = new EventHandler<EDataChangeType>();
  private w = 0;
  private hgt = 0;
  /** the cells in use, the front of `store` */
  private z: Float64Array = new Float64Array(0);
  private store: Float64Array = new Float64Array(0);
  private _xStart: number;
  private _xStep: number;
  private _yStart: number;
  private _yStep: number;
  /** Bumped on every change of the z values; the renderer recolours when it moves. */
  zVersion = 0;

  constructor(_context: TChartContext | undefined, options: UniformHeatmapDataSeriesOptions = {}) {
    this.dataSeriesName = options.dataSeriesName ?? "";
    this.containsNaN = options.containsNaN ?? false;
    this._xStart = options.xStart ?? 0;
    this._xStep = options.xStep ?? 1;
    this._yStart = options.yStart ?? 0;
    this._yStep = options.yStep ?? 1;
    if (options.zValues) this.setZValues(options.zValues);
  }
  get arrayWidth(): number {
    return this.w;
  }
  get arrayHeight(): number {
    return this.hgt;
  }
  get xStart(): number {
    return this._xStart;
  }
  set xStart(v: number) {
    this._xStart = v;
    this.notifyDataChanged(EDataChangeType.Property);
  }
  get xStep(): number {
    return this._xStep;
  }
  set xStep(v: number) {
    this._xStep = v;
    this.notifyDataChanged(EDataChangeType.Property);
  }
  get yStart(): number {
    return this._yStart;
  }
  set yStart(v: number) {
    this._yStart = v;
    this.notifyDataChanged(EDataChangeType.Property);
  }
  get yStep(): number {
    return this._yStep;
  }
  set yStep(v: number) {
    this._yStep = v;
    this.notifyDataChanged(EDataChangeType.Property);
  }
  /** Row-major z values (row 0 = lowest y). */
  getNativeZValues(): Float64Array {
    return this.z;
  }
  /** Replaces every cell; the buffer is reused while the dimensions stay, its store while the cells fit in it. */
  setZValues(zValues: ArrayLike<number>[]): void {
    const hgt = zValues.length;
    const w = hgt > 0 ? zValues[0].length : 0;
    const n = w * hgt;
    if (n !== this.z.length) {
      if (n > this.store.length) {
        giveBackStore(this.store);
        this.store = takeStore(n);
      }
      this.z = this.store.subarray(0, n);
    }
    this.w = w;
    this.hgt = hgt;
    for (let r = 0; r < hgt; r++) {
      const row = zValues[r];
      const base = r * w;
      if (row instanceof Float64Array && row.length === w) this.z.set(row, base);
      else for (let c = 0; c < w; c++) this.z[base + c] = c < row.length ? row[c] : NaN;
    }
    this.zVersion++;
    this.notifyDataChanged(EDataChangeType.Update);
  }
  getZValues(): number[][] {
    const out: number[][] = [];
    for (let r = 0; r < this.hgt; r++) out.push(Array.from(this.z.subarray(r * this.w, (r + 1) * this.w)));
    return out;
  }
  getZValue(yIndex: number, xIndex: number): number {
    return this.z[yIndex * this.w + xIndex];
  }
  /** Sets one cell in place. */
  setZValue(yIndex: number, xIndex: number, z: number): void {
    if (yIndex < 0 || yIndex >= this.hgt || xIndex < 0 || xIndex >= this.w) return;
    this.z[yIndex * this.w + xIndex] = z;
    this.zVersion++;
    this.notifyDataChanged(EDataChangeType.Update);
  }
  notifyDataChanged(type: EDataChangeType = EDataChangeType.Update): void {
    if (type === EDataChangeType.Update) this.zVersion++;
    this.dataChanged.raiseEvent(type);
  }
  count(): number {
    return this.w * this.hgt;
  }
  getXRange(): NumberRange | undefined {
    return this.w ? new NumberRange(this._xStart, this._xStart + this.w * this._xStep) : undefined;
  }
  getWindowedYRange(): NumberRange | undefined {
    return this.hgt ? new NumberRange(this._yStart, this._yStart + this.hgt * this._yStep) : undefined;
  }
  /** A deleted series hands its cells to the next one made and holds none. */
  delete(): void {
    if (this.isDeleted) return;
    this.isDeleted = true;
    this.dataChanged.unsubscribeAll();
    giveBackStore(this.store);
    this.store = new Float64Array(0);
    this.z = this.store;
    this.w = 0;
    this.hgt = 0;
  }
}

// One drawing operation of a draw list and its kinds: the numbers a series view writes and the renderer reads.

export enum DrawKind {
  /** x, y, w, h per rectangle, all filled in one colour. */
  FillRects,
  /** x, y, w, h per rectangle, all stroked as one path. */
  StrokeRects,
  /** x, y per point, joined as one path; a NaN x lifts the pen. */
  Polyline,
  /** x0, y0, x1, y1 per segment, stroked as one path. */
  Segments,
  /** x, y of the top-left corner per stamp of `image`, drawn `w` by `h`. */
  Sprites,
  /** One copy of `image`: source x, y, w, h then destination x, y, w, h. */
  Image,
  /**
   * One copy of all of `image`, pixel for pixel, with its top-left corner at device pixel x, y (the
   * context's transform set aside); then the box it covers in the view's coordinates, x, y, w, h.
   */
  Blit,
}

/** The empty dash pattern: a solid line. */
export const NO_DASH: number[] = [];

/** One drawing operation with its numbers in a reusable buffer. */
export class DrawOp {
  kind: DrawKind;
  style = "";
  lineWidth = 1;
  dash: number[] = NO_DASH;
  /** Where the dash pattern starts along the path. */
  dashOffset = 0;
  cap: CanvasLineCap = "butt";
  join: CanvasLineJoin = "miter";
  image?: CanvasImageSource;
  w = 0;
  h = 0;
  smoothing = true;
  /**
   * A translucent fill of a packed colour: the colour without its alpha and that alpha (see
   * OpBatches.getArgb). The renderer may then fill with the opaque colour under that global alpha,
   * which gives the same pixels and saves parsing one colour text per batch.
   */
  rgb = "";
  alpha = 1;
  buf: Float64Array;
  /** Numbers used in `buf`. */
  n = 0;
  /** Marks the build that last used this operation (see OpBatches). */
  stamp = 0;
  constructor(kind: DrawKind, style = "", capacity = 64) {
    this.kind = kind;
    this.style = style;
    this.buf = new Float64Array(capacity);
  }
  reset(style: string): this {
    this.style = style;
    this.n = 0;
    return this;
  }
  private grow(need: number): void {
    let cap = this.buf.length;
    while (cap < need) cap *= 2;
    const next = new Float64Array(cap);
    next.set(this.buf.subarray(0, this.n));
    this.buf = next;
  }
  push2(a: number, b: number): void {
    const n = this.n;
    if (n + 2 > this.buf.length) this.grow(n + 2);
    const buf = this.buf;
    buf[n] = a;
    buf[n + 1] = b;
    this.n = n + 2;
  }
  push4(a: number, b: number, c: number, d: number): void {
    const n = this.n;
    if (n + 4 > this.buf.length) this.grow(n + 4);
    const buf = this.buf;
    buf[n] = a;
    buf[n + 1] = b;
    buf[n + 2] = c;
    buf[n + 3] = d;
    this.n = n + 4;
  }
  /** Makes room for `count` more numbers up front (a view that knows its size calls it once). */
  reserve(count: number): void {
    if (this.n + count > this.buf.length) this.grow(this.n + count);
  }
}

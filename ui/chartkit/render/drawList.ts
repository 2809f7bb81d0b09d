// Flat draw lists: what a series view makes of the visible range, and the renderer that only draws them.
// Coordinates are CSS pixels in the series view (the renderer's context is translated to it).
import { argbToCss, cssAlpha } from "../core";
import { isOpaqueColor } from "./color";
import { DrawKind, DrawOp, NO_DASH } from "./drawOp";
import { drawWideLine } from "./wideLine";

export { DrawKind, DrawOp };

/** The operations of one layer of one series, in drawing order. */
export class DrawList {
  readonly ops: DrawOp[] = [];
  clear(): void {
    this.ops.length = 0;
  }
  /** Appends an operation unless it holds nothing. */
  push(op: DrawOp): void {
    if (op.n > 0) this.ops.push(op);
  }
  get isEmpty(): boolean {
    return this.ops.length === 0;
  }
}

/**
 * Operations keyed by style (one path per colour), reused from one build to the next and listed in
 * the order of their first use in the current build.
 */
export class OpBatches {
  private byStyle = new Map<string | number, DrawOp>();
  private used: DrawOp[] = [];
  private build = 0;
  constructor(private readonly kind: DrawKind) {}
  begin(): void {
    this.build++;
    this.used.length = 0;
    if (this.byStyle.size > 256) this.byStyle.clear();
  }
  get(style: string): DrawOp {
    let op = this.byStyle.get(style);
    if (!op) {
      op = new DrawOp(this.kind, style);
      this.byStyle.set(style, op);
    }
    return this.use(op);
  }
  /** The operation of a packed ARGB colour (its style is the colour's text; see DrawOp.rgb). */
  getArgb(argb: number): DrawOp {
    let op = this.byStyle.get(argb);
    if (!op) {
      op = new DrawOp(this.kind, argbToCss(argb));
      const a = (argb >>> 24) & 255;
      if (a < 255) {
        op.rgb = `rgb(${(argb >>> 16) & 255},${(argb >>> 8) & 255},${argb & 255})`;
        op.alpha = cssAlpha(a);
      }
      this.byStyle.set(argb, op);
    }
    return this.use(op);
  }
  private use(op: DrawOp): DrawOp {
    if (op.stamp !== this.build) {
      op.stamp = this.build;
      op.n = 0;
      this.used.push(op);
    }
    return op;
  }
  appendTo(list: DrawList): void {
    for (const op of this.used) list.push(op);
  }
}

function tracePath(ctx: CanvasRenderingContext2D, op: DrawOp): void {
  const b = op.buf;
  const n = op.n;
  ctx.beginPath();
  switch (op.kind) {
    case DrawKind.StrokeRects:
      for (let i = 0; i < n; i += 4) ctx.rect(b[i], b[i + 1], b[i + 2], b[i + 3]);
      break;
    case DrawKind.Polyline: {
      let pen = false;
      for (let i = 0; i < n; i += 2) {
        const x = b[i];
        if (x !== x) {
          pen = false;
          continue;
        }
        if (pen) ctx.lineTo(x, b[i + 1]);
        else {
          ctx.moveTo(x, b[i + 1]);
          pen = true;
        }
      }
      break;
    }
    case DrawKind.Segments:
      for (let i = 0; i < n; i += 4) {
        ctx.moveTo(b[i], b[i + 1]);
        ctx.lineTo(b[i + 2], b[i + 3]);
      }
      break;
    default:
      break;
  }
}

/** A context's transform as far as wide lines need it: its uniform device scale (-1 when not uniform) and device y offset. */
export interface DeviceTransform {
  scale: number;
  dy: number;
}

/**
 * The device transform of a context that a surface scaled by `dpr` and translated by `top` CSS pixels,
 * below `rows` device rows (of a canvas shared with surfaces above it).
 */
export function scaledTransform(dpr: number, top: number, rows = 0): DeviceTransform {
  return { scale: dpr > 0 ? dpr : -1, dy: dpr * top + rows };
}

/**
 * Draws every operation of a list; the caller sets the transform, the clip and the global alpha.
 * `device` is that transform where the caller knows it; else the context's is read when a line
 * needs it (a read that makes a matrix object, once per list).
 */
export function renderDrawList(ctx: CanvasRenderingContext2D, list: DrawList, device?: DeviceTransform): void {
  // Translucent batches of one colour (a palette grading the alpha) share its opaque text and each
  // set the global alpha: setting a colour parses its text, and a list may hold a hundred of them.
  // Only while the list is drawn at full alpha, where the two give the same pixels.
  const plain = ctx.globalAlpha === 1;
  let fill = "";
  let alpha = 1;
  /** The context's uniform device scale (0: not yet read, -1: not uniform) and device y offset, for lines wider than a device pixel. */
  let scale = device ? device.scale : 0;
  let dy = device ? device.dy : 0;
  for (const op of list.ops) {
    const b = op.buf;
    switch (op.kind) {
      case DrawKind.FillRects:
        // One colour set per batch, then plain rectangles: with the CPU rasteriser, filling many
        // rectangles one by one is about twice as fast as filling them as one path.
        if (plain && op.rgb) {
          if (fill !== op.rgb) ctx.fillStyle = fill = op.rgb;
          ctx.globalAlpha = alpha = op.alpha;
        } else {
          if (alpha !== 1) ctx.globalAlpha = alpha = 1;
          ctx.fillStyle = fill = op.style;
        }
        for (let i = 0; i < op.n; i += 4) ctx.fillRect(b[i], b[i + 1], b[i + 2], b[i + 3]);
        break;
      case DrawKind.StrokeRects:
      case DrawKind.Polyline:
      case DrawKind.Segments:
        if (alpha !== 1) ctx.globalAlpha = alpha = 1;
        if (op.kind !== DrawKind.StrokeRects && op.lineWidth > 1 && op.dash.length === 0 && op.cap === "butt") {
          if (scale === 0) {
            const m = ctx.getTransform();
            scale = m.b === 0 && m.c === 0 && m.a === m.d && m.a > 0 ? m.a : -1;
            dy = m.f;
          }
          if (scale > 0 && op.lineWidth * scale > 1) {
            drawWideLine(ctx, op, scale, dy, plain && isOpaqueColor(op.style));
            fill = "";
            break;
          }
        }
        tracePath(ctx, op);
        ctx.lineWidth = op.lineWidth;
        ctx.lineCap = op.cap;
        ctx.lineJoin = op.join;
        ctx.setLineDash(op.dash);
        ctx.lineDashOffset = op.dashOffset;
        ctx.strokeStyle = op.style;
        ctx.stroke();
        if (op.dash.length) {
          ctx.setLineDash(NO_DASH);
          ctx.lineDashOffset = 0;
        }
        ctx.lineCap = "butt";
        break;

      case DrawKind.Sprites:
        if (alpha !== 1) ctx.globalAlpha = alpha = 1;
        if (!op.image) break;
        for (let i = 0; i < op.n; i += 2) ctx.drawImage(op.image, b[i], b[i + 1], op.w, op.h);
        break;
      case DrawKind.Image:
        if (alpha !== 1) ctx.globalAlpha = alpha = 1;
        if (!op.image) break;
        ctx.imageSmoothingEnabled = op.smoothing;
        ctx.drawImage(op.image, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
        ctx.imageSmoothingEnabled = true;
        break;
      case DrawKind.Blit:
        // a whole image at a whole device pixel copies row by row (a part of one, or any scale, is sampled pixel by pixel)
        if (alpha !== 1) ctx.globalAlpha = alpha = 1;
        if (!op.image) break;
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(op.image, b[0], b[1]);
        ctx.restore();
        break;
    }
  }
  if (alpha !== 1) ctx.globalAlpha = 1;
}

/** Bounds of drawn content: left, top, right, bottom (empty while left > right). */
export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function emptyBounds(): Bounds {
  return { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
}

/** Widens `out` by everything the list draws (strokes by half their width), shifted by dx, dy. */
export function addListBounds(list: DrawList, dx: number, dy: number, out: Bounds): void {
  for (const op of list.ops) {
    const b = op.buf;
    const n = op.n;
    let l = Infinity;
    let t = Infinity;
    let r = -Infinity;
    let btm = -Infinity;
    const take = (x: number, y: number) => {
      if (x < l) l = x;
      if (x > r) r = x;
      if (y < t) t = y;
      if (y > btm) btm = y;
    };
    let pad = 0;
    switch (op.kind) {
      case DrawKind.FillRects:
      case DrawKind.StrokeRects:
        for (let i = 0; i < n; i += 4) {
          take(b[i], b[i + 1]);
          take(b[i] + b[i + 2], b[i + 1] + b[i + 3]);
        }
        if (op.kind === DrawKind.StrokeRects) pad = op.lineWidth / 2;
        break;
      case DrawKind.Polyline:
        for (let i = 0; i < n; i += 2) if (b[i] === b[i]) take(b[i], b[i + 1]);
        pad = op.lineWidth / 2;
        break;
      case DrawKind.Segments:
        for (let i = 0; i < n; i += 4) {
          take(b[i], b[i + 1]);
          take(b[i + 2], b[i + 3]);
        }
        pad = op.lineWidth / 2;
        break;
      case DrawKind.Sprites:
        for (let i = 0; i < n; i += 2) {
          take(b[i], b[i + 1]);
          take(b[i] + op.w, b[i + 1] + op.h);
        }
        break;
      case DrawKind.Image:
        take(Math.min(b[4], b[4] + b[6]), Math.min(b[5], b[5] + b[7]));
        take(Math.max(b[4], b[4] + b[6]), Math.max(b[5], b[5] + b[7]));
        break;
      case DrawKind.Blit:
        take(b[2], b[3]);
        take(b[2] + b[4], b[3] + b[5]);
        break;
    }
    if (l > r) continue;
    out.left = Math.min(out.left, l - pad + dx);
    out.top = Math.min(out.top, t - pad + dy);
    out.right = Math.max(out.right, r + pad + dx);
    out.bottom = Math.max(out.bottom, btm + pad + dy);
  }
}

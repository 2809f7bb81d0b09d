// Lines wider than a device pixel, drawn without the canvas's stroker. With the CPU rasteriser a
// stroke wider than one device pixel is outlined and then filled with antialiasing, which costs
// about ten times a one-pixel line (a hairline, drawn by a dedicated routine). So:
// - an opaque line up to two device pixels wide is drawn as two or three hairlines side by side,
//   offset along the line's normals, which cover the same band (overlaps of an opaque colour do
//   not show);
// - any other (a see-through glow, or a wider line) is filled as its outline, computed here with
//   round joins and butt ends: the same shape the stroker makes, without its cost.
import { DrawKind, type DrawOp } from "./drawOp";

/** The widest opaque line, in device pixels, drawn as side-by-side hairlines (wider ones take more than their stroke saves). */
const MAX_HAIRLINE_BUNDLE = 2;
/** The largest distance between the hairlines of a bundle, in device pixels. */
const MAX_HAIRLINE_STEP = 0.5;
/** Turns flatter than this (the cosine between neighbouring normals) join with a mitre point. */
const MITRE_COS = 0.95;
/** The device width from which an outline's points are put on whole device rows (see `pen`). */
const SNAP_FROM = 4;
/** Angle step of the round join's outer arc. */
const ARC_STEP = Math.PI / 8;

/**
 * Draws a Polyline or Segments operation of a solid line (no dashes, butt ends) whose device width
 * exceeds one pixel. `scale` is the context's uniform device scale and `dy` its device y offset; `opaque` whether what is drawn
 * covers fully (an opaque colour at full global alpha). Sets the stroke or fill style; the caller
 * keeps no cached fill colour across this call.
 */
export function drawWideLine(ctx: CanvasRenderingContext2D, op: DrawOp, scale: number, dy: number, opaque: boolean): void {
  const device = op.lineWidth * scale;
  ctx.beginPath();
  if (opaque && device <= MAX_HAIRLINE_BUNDLE) {
    // hairlines whose centres span the width less one pixel, at most half a pixel apart: further
    // apart, the antialiased edges of neighbours leave a visible ripple between them
    const count = Math.ceil((device - 1) / MAX_HAIRLINE_STEP - 1e-9) + 1;
    const span = (device - 1) / scale;
    for (let i = 0; i < count; i++) traceOffset(ctx, op, -span / 2 + (i * span) / (count - 1));
    ctx.lineWidth = 1 / scale;
    ctx.lineJoin = "miter";
    ctx.lineCap = "butt";
    ctx.strokeStyle = op.style;
    ctx.stroke();
    return;
  }
  pen.ctx = ctx;
  pen.snap = device >= SNAP_FROM;
  pen.scale = scale;
  pen.dy = dy;
  traceOutline(ctx, op, op.lineWidth / 2);
  ctx.fillStyle = op.style;
  ctx.fill();
}

/** The one normal `segmentNormal` hands out, overwritten by each call (no object made per segment). */
const normal = { x: 0, y: 0 };

/**
 * The left normal of the segment at `i` of a Segments buffer (x0, y0, x1, y1), scaled to length
 * `d`; null for a segment of no length, which has none.
 */
function segmentNormal(b: Float64Array, i: number, d: number): { readonly x: number; readonly y: number } | null {
  const dx = b[i + 2] - b[i];
  const dy = b[i + 3] - b[i + 1];
  const l = Math.sqrt(dx * dx + dy * dy);
  if (!(l > 0)) return null;
  normal.x = (-dy / l) * d;
  normal.y = (dx / l) * d;
  return normal;
}

/** The path of the operation moved by `d` along its normals (mitred at the vertices, bevelled at sharp turns). */
function traceOffset(ctx: CanvasRenderingContext2D, op: DrawOp, d: number): void {
  const b = op.buf;
  const n = op.n;
  if (op.kind === DrawKind.Segments) {
    for (let i = 0; i + 3 < n; i += 4) {
      const nm = segmentNormal(b, i, d);
      if (!nm) continue;
      ctx.moveTo(b[i] + nm.x, b[i + 1] + nm.y);
      ctx.lineTo(b[i + 2] + nm.x, b[i + 3] + nm.y);
    }
    return;
  }
  forEachStretch(b, n, (from, to) => {
    const p = stretchPoints(b, from, to);
    const m = p.length >> 1;
    if (m < 2) return;
    let pnx = 0;
    let pny = 0;
    for (let i = 0; i < m; i++) {
      const x = p[2 * i];
      const y = p[2 * i + 1];
      // the normal of the segment after the point (before it, at the last point)
      let nx = pnx;
      let ny = pny;
      if (i < m - 1) {
        const dx = p[2 * i + 2] - x;
        const dy = p[2 * i + 3] - y;
        const l = Math.sqrt(dx * dx + dy * dy);
        nx = -dy / l;
        ny = dx / l;
      }
      if (i === 0) ctx.moveTo(x + nx * d, y + ny * d);
      else {
        const dot = pnx * nx + pny * ny;
        if (dot > 0) {
          // mitre point: along the mean normal, 1 / cos(half the turn) as far
          const k = d / (1 + dot);
          ctx.lineTo(x + (pnx + nx) * k, y + (pny + ny) * k);
        } else {
          ctx.lineTo(x + pnx * d, y + pny * d);
          ctx.lineTo(x + nx * d, y + ny * d);
        }
      }
      pnx = nx;
      pny = ny;
    }
  });
}

/**
 * Where the outline's points go. A band at least SNAP_FROM device pixels wide (a glow) has its
 * points' y put on whole device pixels: its soft edges move by under half a pixel, and the CPU
 * rasteriser fills such a figure in about half the time.
 */
const pen = {
  ctx: null as unknown as CanvasRenderingContext2D,
  snap: false,
  scale: 1,
  /** The context's device y offset. */
  dy: 0,
  y(y: number): number {
    return this.snap ? (Math.round(y * this.scale + this.dy) - this.dy) / this.scale : y;
  },
  move(x: number, y: number): void {
    this.ctx.moveTo(x, this.y(y));
  },
  line(x: number, y: number): void {
    this.ctx.lineTo(x, this.y(y));
  },
};

/** The outline of the operation's stroke at half width `h`: one closed figure per stretch or segment. */
function traceOutline(ctx: CanvasRenderingContext2D, op: DrawOp, h: number): void {
  const b = op.buf;
  const n = op.n;
  if (op.kind === DrawKind.Segments) {
    for (let i = 0; i + 3 < n; i += 4) {
      const nm = segmentNormal(b, i, h);
      if (!nm) continue;
      const nx = nm.x;
      const ny = nm.y;
      // the same turning sense for every segment, so that overlaps add up and fill once
      pen.move(b[i] + nx, b[i + 1] + ny);
      pen.line(b[i + 2] + nx, b[i + 3] + ny);
      pen.line(b[i + 2] - nx, b[i + 3] - ny);
      pen.line(b[i] - nx, b[i + 1] - ny);
      ctx.closePath();
    }
    return;
  }
  forEachStretch(b, n, (from, to) => {
    // points of the stretch with zero-length steps left out
    const pts = stretchPoints(b, from, to);
    const m = pts.length >> 1;
    if (m < 2) return;
    // left side forwards, then right side backwards
    side(pts, m, h, true);
    side(pts, m, -h, false);
    ctx.closePath();
  });
}

let scratch = new Float64Array(256);
function stretchPoints(b: Float64Array, from: number, to: number): Float64Array {
  if (scratch.length < to - from) scratch = new Float64Array(2 * (to - from));
  let k = 0;
  for (let i = from; i < to; i += 2) {
    if (k > 0 && b[i] === scratch[k - 2] && b[i + 1] === scratch[k - 1]) continue;
    scratch[k++] = b[i];
    scratch[k++] = b[i + 1];
  }
  return scratch.subarray(0, k);
}

/** One side of an outline at signed offset `d` along the left normals, forwards or backwards. */
function side(p: Float64Array, m: number, d: number, forwards: boolean): void {
  // the normals of the segments before and after the point, in the order of travel
  let ax = 0;
  let ay = 0;
  let bx = 0;
  let by = 0;
  for (let s = 0; s < m; s++) {
    const i = forwards ? s : m - 1 - s;
    const x = p[2 * i];
    const y = p[2 * i + 1];
    ax = bx;
    ay = by;
    // the next segment along the travel (none after the last point)
    if (s < m - 1) {
      const j = forwards ? i + 1 : i - 1;
      const dx = p[2 * j] - x;
      const dy = p[2 * j + 1] - y;
      const l = Math.sqrt(dx * dx + dy * dy);
      // a left normal of the forward direction, whichever way this side travels
      bx = forwards ? -dy / l : dy / l;
      by = forwards ? dx / l : -dx / l;
    }
    if (s === 0) {
      // a butt end (the backward side joins the forward one straight across)
      if (forwards) pen.move(x + bx * d, y + by * d);
      else pen.line(x + bx * d, y + by * d);
      continue;
    }
    if (s === m - 1) {
      pen.line(x + ax * d, y + ay * d);
      continue;
    }
    const dot = ax * bx + ay * by;
    if (dot >= MITRE_COS) {
      const k = d / (1 + dot);
      pen.line(x + (ax + bx) * k, y + (ay + by) * k);
      continue;
    }
    // this side is outside the turn when the path turns away from it
    const cross = ax * by - ay * bx;
    if (cross * d * (forwards ? 1 : -1) >= 0) {
      // inside the turn: the two offset segments cross within the stroke; meet at the point itself
      pen.line(x + ax * d, y + ay * d);
      pen.line(x, y);
      pen.line(x + bx * d, y + by * d);
      continue;
    }
    // outside the turn: a round join from one normal to the other
    const a0 = Math.atan2(ay, ax);
    let sweep = Math.atan2(by, bx) - a0;
    if (sweep > Math.PI) sweep -= 2 * Math.PI;
    if (sweep < -Math.PI) sweep += 2 * Math.PI;
    const steps = Math.max(1, Math.ceil(Math.abs(sweep) / ARC_STEP));
    for (let t = 0; t <= steps; t++) {
      const a = a0 + (sweep * t) / steps;
      pen.line(x + Math.cos(a) * d, y + Math.sin(a) * d);
    }
  }
}

/** Calls `fn(from, to)` for each run of numbers between pen lifts (NaN x) of a Polyline buffer. */
function forEachStretch(b: Float64Array, n: number, fn: (from: number, to: number) => void): void {
  let from = -1;
  for (let i = 0; i < n; i += 2) {
    if (b[i] !== b[i]) {
      if (from >= 0 && i - from >= 4) fn(from, i);
      from = -1;
    } else if (from < 0) from = i;
  }
  if (from >= 0 && n - from >= 4) fn(from, n);
}

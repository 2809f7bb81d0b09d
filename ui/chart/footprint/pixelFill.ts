// Filled rectangles, plain and with rounded corners, written straight into a
// straight-alpha RGBA pixel buffer (one 32-bit word per pixel, in memory byte
// order, read as signed words so that no pixel needs more than a small integer)
// with anti-aliased edges: each pixel takes the share of its area that
// the shape covers and is laid over what the buffer holds (source-over).

const LITTLE = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
export const A_SHIFT = LITTLE ? 24 : 0;
const [C0, C1, C2] = LITTLE ? [0, 8, 16] : [24, 16, 8];

/** A pixel word of a colour with channels 0..255 and alpha 0..255. */
export function packPixel(r: number, g: number, b: number, a: number): number {
  return ((a & 255) << A_SHIFT) | ((r & 255) << C0) | ((g & 255) << C1) | ((b & 255) << C2);
}

/** The channels r, g, b, a (0..255) of a pixel word. */
export function unpackPixel(p: number): [number, number, number, number] {
  return [(p >>> C0) & 255, (p >>> C1) & 255, (p >>> C2) & 255, (p >>> A_SHIFT) & 255];
}

/** The colour bits of a pixel word, without its alpha. */
export const RGB_MASK = ~(255 << A_SHIFT);

/** Source-over of straight-alpha pixel `s` onto `d` of the same colour: only the alpha grows. */
export function overSame(s: number, d: number): number {
  const t = ((s >>> A_SHIFT) & 255) * (255 - ((d >>> A_SHIFT) & 255)) + 128;
  return d + (((t + (t >>> 8)) >>> 8) << A_SHIFT);
}

/** Source-over of straight-alpha pixel `s` onto `d`. */
export function over(s: number, d: number): number {
  const sa = (s >>> A_SHIFT) & 255;
  if (sa === 255 || d === 0) return s;
  if (sa === 0) return d;
  const da = (d >>> A_SHIFT) & 255;
  const dk = (da * (255 - sa)) / 255;
  const oa = sa + dk;
  const inv = 1 / oa;
  const c0 = ((((s >>> C0) & 255) * sa + ((d >>> C0) & 255) * dk) * inv + 0.5) & 255;
  const c1 = ((((s >>> C1) & 255) * sa + ((d >>> C1) & 255) * dk) * inv + 0.5) & 255;
  const c2 = ((((s >>> C2) & 255) * sa + ((d >>> C2) & 255) * dk) * inv + 0.5) & 255;
  return (((oa + 0.5) & 255) << A_SHIFT) | (c0 << C0) | (c1 << C1) | (c2 << C2);
}

const HEX = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})?$/i;
const RGB = /^rgba?\(\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*(?:,\s*(\d*\.?\d+)\s*)?\)$/i;
const parsed = new Map<string, Float64Array | null>();

/** r, g, b (0..255) and alpha (0..1) of a hex or rgb()/rgba() colour; null for any other form. */
export function parseFillColor(color: string): Float64Array | null {
  const hit = parsed.get(color);
  if (hit !== undefined) return hit;
  let out: Float64Array | null = null;
  const h = HEX.exec(color);
  if (h) out = Float64Array.of(parseInt(h[1], 16), parseInt(h[2], 16), parseInt(h[3], 16), h[4] ? parseInt(h[4], 16) / 255 : 1);
  else {
    const m = RGB.exec(color);
    if (m) {
      const ch = (s: string) => Math.min(255, Math.max(0, Math.round(Number(s))));
      out = Float64Array.of(ch(m[1]), ch(m[2]), ch(m[3]), m[4] === undefined ? 1 : Math.min(1, Math.max(0, Number(m[4]))));
    }
  }
  if (parsed.size > 4000) parsed.clear();
  parsed.set(color, out);
  return out;
}

export interface PixelBuffer {
  buf: Int32Array;
  /** width and height in pixels */
  bw: number;
  bh: number;
}

// the squared distances of a pixel's four sample columns from the arcs' centres, -1 off the shape
const sampleDx2 = new Float64Array(4);

/** The share of pixel (px, py) inside the rounded rectangle, from 4 x 4 samples. */
function cornerCoverage(px: number, py: number, x0: number, y0: number, x1: number, y1: number, rad: number, cxl: number, cxr: number, cyt: number, cyb: number): number {
  const dx2 = sampleDx2;
  let cols = 0;
  for (let i = 0; i < 4; i++) {
    const x = px + (i + 0.5) / 4;
    if (x < x0 || x > x1) { dx2[i] = -1; continue; }
    const dx = x < cxl ? cxl - x : x > cxr ? x - cxr : 0;
    dx2[i] = dx * dx;
    cols++;
  }
  if (cols === 0) return 0;
  let hit = 0;
  const r2 = rad * rad;
  for (let j = 0; j < 4; j++) {
    const y = py + (j + 0.5) / 4;
    if (y < y0 || y > y1) continue;
    const dy = y < cyt ? cyt - y : y > cyb ? y - cyb : 0;
    const dy2 = dy * dy;
    for (let i = 0; i < 4; i++) {
      const d = dx2[i];
      if (d >= 0 && d + dy2 <= r2) hit++;
    }
  }
  return hit / 16;
}

/** The pixel of a colour at alpha `alpha` (0..255) times coverage `cov`; 0 when that rounds to nothing. */
function shadePixel(r: number, g: number, b: number, alpha: number, cov: number): number {
  const a = Math.round(alpha * (cov < 1 ? cov : 1));
  return a > 0 ? packPixel(r, g, b, a) : 0;
}

/** The rows [y0, y1] touched by the last fill, for the caller's dirty box; empty when y1 < y0. */
export const touched = { x0: 0, y0: 0, x1: -1, y1: -1 };

// per-column coverage of the current fill and its pixel in a fully covered row, reused from fill to fill
let colCov = new Float64Array(256);
let colPx = new Int32Array(256);

/**
 * Fills the rectangle from (x0, y0) to (x1, y1) in pixel units, corners rounded with radius `r`
 * (0: square), colour `rgba` (as `parseFillColor` gives it), over what the buffer holds.
 */
export function fillRectPixels(pb: PixelBuffer, x0: number, y0: number, x1: number, y1: number, r: number, rgba: Float64Array): void {
  touched.y1 = -1;
  if (!(x1 > x0 && y1 > y0) || rgba[3] <= 0) return;
  const { buf, bw, bh } = pb;
  const ix0 = Math.max(0, Math.floor(x0)), ix1 = Math.min(bw, Math.ceil(x1));
  const iy0 = Math.max(0, Math.floor(y0)), iy1 = Math.min(bh, Math.ceil(y1));
  if (ix1 <= ix0 || iy1 <= iy0) return;
  const n = ix1 - ix0;
  if (colCov.length < n) {
    colCov = new Float64Array(Math.max(n, colCov.length * 2));
    colPx = new Int32Array(colCov.length);
  }
  const cc = colCov, cp = colPx;
  const alpha = rgba[3] * 255;
  const cr = rgba[0], cg = rgba[1], cb = rgba[2];
  const full = shadePixel(cr, cg, cb, alpha, 1);
  for (let i = 0; i < n; i++) {
    const px = ix0 + i;
    const c = Math.min(x1, px + 1) - Math.max(x0, px);
    cc[i] = c;
    cp[i] = c >= 1 ? full : shadePixel(cr, cg, cb, alpha, c);
  }
  const rad = Math.max(0, Math.min(r, (x1 - x0) / 2, (y1 - y0) / 2));
  // the columns and rows inside which the corner arcs lie
  const cxl = x0 + rad, cxr = x1 - rad, cyt = y0 + rad, cyb = y1 - rad;
  for (let py = iy0; py < iy1; py++) {
    const rowCov = Math.min(y1, py + 1) - Math.max(y0, py);
    let di = py * bw + ix0;
    // rows that meet a corner's square: pixels there that meet it too are sampled 4 x 4
    const cornerRow = rad > 0 && (py < cyt || py + 1 > cyb);
    if (rowCov >= 1 && !cornerRow) {
      // a fully covered row: the columns' own pixels
      for (let i = 0; i < n; i++, di++) {
        const s = cp[i];
        if (s === 0) continue;
        const d = buf[di];
        buf[di] = d === 0 ? s : over(s, d);
      }
      continue;
    }
    let lastCov = -1, lastPx = 0;
    for (let i = 0; i < n; i++, di++) {
      let cov = cc[i] * rowCov;
      if (cornerRow) {
        const px = ix0 + i;
        if (px < cxl || px + 1 > cxr) cov = cornerCoverage(px, py, x0, y0, x1, y1, rad, cxl, cxr, cyt, cyb);
      }
      if (cov <= 0) continue;
      let s: number;
      if (cov === lastCov) s = lastPx;
      else {
        s = shadePixel(cr, cg, cb, alpha, cov);
        lastCov = cov;
        lastPx = s;
      }
      if (s === 0) continue;
      const d = buf[di];
      buf[di] = d === 0 ? s : over(s, d);
    }
  }
  touched.x0 = ix0; touched.x1 = ix1 - 1; touched.y0 = iy0; touched.y1 = iy1 - 1;
}

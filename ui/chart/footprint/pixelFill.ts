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
  /**
   * Per row the last column written since the buffer was cleared (-1: none). Where it is kept,
   * a fill right of a row's end writes that row without reading it: a cleared buffer's words
   * are far from the cache, and reading each before writing it costs more than the fill.
   */
  rowEnd?: Int32Array;
}

// the squared distances of a pixel's four sample columns from the arcs' centres, -1 off the shape
const sampleDx2 = new Float64Array(4);

/** The share of pixel (px, py) inside the rounded rectangle, from 4 x 4 samples. */
export function cornerCoverage(px: number, py: number, x0: number, y0: number, x1: number, y1: number, rad: number, cxl: number, cxr: number, cyt: number, cyb: number): number {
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

// The fill in hand, kept where its helpers read it: a fractional number or a pixel word handed
// to a function that is not inlined is boxed on the heap, and a frame makes thousands of fills.
// shape: x0, y0, x1, y1, radius, then the columns and rows inside which the arcs lie
// (x0 + r, x1 - r, y0 + r, y1 - r), then the colour's alpha (0..255), then the squares of the
// radius and of a sample row's distance from the arcs' centres' row.
const shape = new Float64Array(12);
// pixels: the first, middle and last pixel of a row, and the colour bits
const pixels = new Int32Array(4);

/** Takes the rounded rectangle (x0, y0)-(x1, y1) of corner radius `rad` (at most half its width and height) for `rowSpans`. */
export function setShape(x0: number, y0: number, x1: number, y1: number, rad: number): void {
  shape[0] = x0; shape[1] = y0; shape[2] = x1; shape[3] = y1; shape[4] = rad;
  shape[5] = x0 + rad; shape[6] = x1 - rad; shape[7] = y0 + rad; shape[8] = y1 - rad;
}

// A row that meets a corner is sampled in four sample rows of four samples a pixel, the samples
// of a row at x = (k + 0.5) / 4. In each sample row the rounded rectangle covers one span of x,
// from the left arc to the right one: the samples k in [first, last]. A pixel's samples inside are
// then counted from those two numbers rather than tested one by one.
const spanFirst = new Int32Array(4);
const spanLast = new Int32Array(4);

/** The samples of the shape in the four sample rows of pixel row `py`, into spanFirst / spanLast (last < first: none). */
export function rowSpans(py: number): void {
  const x0 = shape[0], y0 = shape[1], x1 = shape[2], y1 = shape[3], rad = shape[4];
  const cxl = shape[5], cxr = shape[6], cyt = shape[7], cyb = shape[8];
  const r2 = rad * rad;
  for (let j = 0; j < 4; j++) {
    const y = py + (j + 0.5) / 4;
    spanFirst[j] = 1;
    spanLast[j] = 0;
    if (y < y0 || y > y1) continue;
    const dy = y < cyt ? cyt - y : y > cyb ? y - cyb : 0;
    const dy2 = dy * dy;
    if (dy2 > r2) continue;
    const e = Math.sqrt(r2 - dy2);
    const a = cxl - e, b = cxr + e;
    const ta = (a > x0 ? a : x0) * 4 - 0.5, tb = (b < x1 ? b : x1) * 4 - 0.5;
    let first = Math.ceil(ta), last = Math.floor(tb);
    // a sample (all but) on an arc is decided as the one-by-one test decides it, not by the square root's rounding
    if (first - ta < 1e-6 || ta - first + 1 < 1e-6 || tb - last < 1e-6 || last + 1 - tb < 1e-6) {
      shape[10] = r2;
      shape[11] = dy2;
      if (inside(first - 1)) first--;
      else if (first <= last && !inside(first)) first++;
      if (inside(last + 1)) last++;
      else if (last >= first && !inside(last)) last--;
    }
    spanFirst[j] = first;
    spanLast[j] = last;
  }
}

/** Whether sample k of the sample row `rowSpans` is at, at x = (k + 0.5) / 4, lies in the shape. */
function inside(k: number): boolean {
  const x = (k + 0.5) / 4;
  if (x < shape[0] || x > shape[2]) return false;
  const cxl = shape[5], cxr = shape[6];
  const dx = x < cxl ? cxl - x : x > cxr ? x - cxr : 0;
  return dx * dx + shape[11] <= shape[10];
}

/** How many of pixel column `px`'s 4 x 4 samples lie inside the spans `rowSpans` last laid out. */
export function spanHits(px: number): number {
  const k0 = px * 4, k1 = k0 + 3;
  let hit = 0;
  for (let j = 0; j < 4; j++) {
    const lo = spanFirst[j] > k0 ? spanFirst[j] : k0;
    const hi = spanLast[j] < k1 ? spanLast[j] : k1;
    if (hi >= lo) hit += hi - lo + 1;
  }
  return hit;
}

/** The rows [y0, y1] touched by the last fill, for the caller's dirty box; empty when y1 < y0. */
export const touched = { x0: 0, y0: 0, x1: -1, y1: -1 };

/**
 * Lays rows [py0, py1) of `n` pixels from column `px0`: `pixels` 0 first, 2 last and 1 between
 * them (0: left as it is). `opaque`: the middle pixel is opaque.
 */
function run(pb: PixelBuffer, py0: number, py1: number, px0: number, n: number, opaque: boolean): void {
  const buf = pb.buf, bw = pb.bw, ends = pb.rowEnd;
  const sL = pixels[0], sM = pixels[1], sR = pixels[2];
  const last = px0 + n - 1;
  for (let py = py0; py < py1; py++) {
    const row = py * bw + px0, end = row + n - 1;
    if (ends !== undefined) {
      const e = ends[py];
      if (last > e) ends[py] = last;
      if (px0 >= e) {
        // nothing written here yet but perhaps the first pixel (a shared edge)
        const d = px0 > e ? 0 : buf[row];
        buf[row] = d === 0 ? sL : sL === 0 ? d : over(sL, d);
        for (let i = row + 1; i < end; i++) buf[i] = sM;
        if (n > 1) buf[end] = sR;
        continue;
      }
    }
    let d = buf[row];
    if (sL !== 0) buf[row] = d === 0 ? sL : over(sL, d);
    if (n === 1) continue;
    if (opaque) for (let i = row + 1; i < end; i++) buf[i] = sM;
    else if (sM !== 0) {
      for (let i = row + 1; i < end; i++) {
        d = buf[i];
        buf[i] = d === 0 ? sM : over(sM, d);
      }
    }
    d = buf[end];
    if (sR !== 0) buf[end] = d === 0 ? sR : over(sR, d);
  }
}

/** Lays the row `py` of the shape in hand that meets a corner, its columns [ix0, cl) and [cr, ix1) sampled. */
function cornerRow(pb: PixelBuffer, py: number, ix0: number, ix1: number, cl: number, cr: number): void {
  const buf = pb.buf, ends = pb.rowEnd, row = py * pb.bw;
  const rgb = pixels[3], alpha = shape[9];
  rowSpans(py);
  // a row right of what was written: its pixels are laid as they are
  let clear = false;
  if (ends !== undefined) {
    clear = ix0 > ends[py];
    if (ix1 - 1 > ends[py]) ends[py] = ix1 - 1;
  }
  // the four sample rows' spans, as spanHits counts them
  const f0 = spanFirst[0], f1 = spanFirst[1], f2 = spanFirst[2], f3 = spanFirst[3];
  const l0 = spanLast[0], l1 = spanLast[1], l2 = spanLast[2], l3 = spanLast[3];
  let lastHits = -1, s = 0;
  for (let px = ix0; px < ix1; px++) {
    if (px === cl && cl < cr) {
      // between the corners: the row's own coverage
      const a = Math.round(alpha * (Math.min(shape[3], py + 1) - Math.max(shape[1], py)));
      const sM = a > 0 ? rgb | ((a & 255) << A_SHIFT) : 0;
      for (let i = row + cl, end = row + cr; i < end; i++) {
        const d = clear ? 0 : buf[i];
        buf[i] = d === 0 ? sM : sM === 0 ? d : over(sM, d);
      }
      px = cr - 1;
      continue;
    }
    const k0 = px * 4, k1 = k0 + 3;
    const n0 = (l0 < k1 ? l0 : k1) - (f0 > k0 ? f0 : k0) + 1, n1 = (l1 < k1 ? l1 : k1) - (f1 > k0 ? f1 : k0) + 1;
    const n2 = (l2 < k1 ? l2 : k1) - (f2 > k0 ? f2 : k0) + 1, n3 = (l3 < k1 ? l3 : k1) - (f3 > k0 ? f3 : k0) + 1;
    const hits = (n0 > 0 ? n0 : 0) + (n1 > 0 ? n1 : 0) + (n2 > 0 ? n2 : 0) + (n3 > 0 ? n3 : 0);
    if (hits !== lastHits) {
      lastHits = hits;
      const a = Math.round((alpha * hits) / 16);
      s = a > 0 ? rgb | ((a & 255) << A_SHIFT) : 0;
    }
    const d = clear ? 0 : buf[row + px];
    buf[row + px] = d === 0 ? s : s === 0 ? d : over(s, d);
  }
}

/**
 * Fills the rectangle from (x0, y0) to (x1, y1) in pixel units, corners rounded with radius `r`
 * (0: square), colour `rgba` (as `parseFillColor` gives it), over what the buffer holds.
 */
export function fillRectPixels(pb: PixelBuffer, x0: number, y0: number, x1: number, y1: number, r: number, rgba: Float64Array): void {
  // the numbers go through an array: this stays small enough to be inlined where it is called,
  // and the fill itself is not, which would box each of them
  rect[0] = x0; rect[1] = y0; rect[2] = x1; rect[3] = y1; rect[4] = r;
  fillRect(pb, rgba);
}

const rect = new Float64Array(5);

/** `fillRectPixels` of the rectangle and radius in `rect`. */
function fillRect(pb: PixelBuffer, rgba: Float64Array): void {
  const x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3], r = rect[4];
  touched.y1 = -1;
  if (!(x1 > x0 && y1 > y0) || !(rgba[3] > 0)) return;
  const bw = pb.bw, bh = pb.bh;
  const ix0 = Math.max(0, Math.floor(x0)), ix1 = Math.min(bw, Math.ceil(x1));
  const iy0 = Math.max(0, Math.floor(y0)), iy1 = Math.min(bh, Math.ceil(y1));
  if (ix1 <= ix0 || iy1 <= iy0) return;
  const alpha = rgba[3] * 255;
  const rgb = packPixel(rgba[0], rgba[1], rgba[2], 0);
  // only the first and the last column can be covered in part
  const last = ix1 - 1;
  const covL = Math.min(x1, ix0 + 1) - Math.max(x0, ix0);
  const covR = Math.min(x1, ix1) - Math.max(x0, last);
  const aM = Math.round(alpha), aL = Math.round(alpha * (covL < 1 ? covL : 1)), aR = Math.round(alpha * (covR < 1 ? covR : 1));
  const opaque = aM >= 255;
  const rad = Math.max(0, Math.min(r, (x1 - x0) / 2, (y1 - y0) / 2));
  setShape(x0, y0, x1, y1, rad);
  shape[9] = alpha;
  pixels[3] = rgb;
  // the columns and rows inside which the corner arcs lie
  const cxl = shape[5], cxr = shape[6], cyt = shape[7], cyb = shape[8];
  // rows [ya, yb) are covered whole and meet no corner: each is the same run of pixels
  let ya = y0 > iy0 ? iy0 + 1 : iy0, yb = y1 < iy1 ? iy1 - 1 : iy1;
  if (rad > 0) {
    ya = Math.max(ya, Math.ceil(cyt));
    yb = Math.min(yb, Math.floor(cyb));
  }
  if (yb < ya) yb = ya;
  // in rows that meet a corner, columns [ix0, cl) and [cr, ix1) meet it too and are sampled
  const cl = Math.max(ix0, Math.min(ix1, Math.ceil(cxl))), cr = Math.min(ix1, Math.max(cl, Math.floor(cxr)));
  for (let py = iy0; py < iy1; py++) {
    if (py === ya) {
      if (yb > ya) {
        pixels[0] = aL > 0 ? rgb | ((aL & 255) << A_SHIFT) : 0;
        pixels[1] = aM > 0 ? rgb | ((aM & 255) << A_SHIFT) : 0;
        pixels[2] = aR > 0 ? rgb | ((aR & 255) << A_SHIFT) : 0;
        run(pb, ya, yb, ix0, ix1 - ix0, opaque);
      }
      py = yb;
      if (py >= iy1) break;
    }
    if (rad > 0 && (py < cyt || py + 1 > cyb)) {
      cornerRow(pb, py, ix0, ix1, cl, cr);
      continue;
    }
    const rowCov = Math.min(y1, py + 1) - Math.max(y0, py);
    const c = rowCov < 1 ? rowCov : 1;
    const cL = covL * rowCov, cR = covR * rowCov;
    const a0 = Math.round(alpha * (cL < 1 ? cL : 1)), a1 = Math.round(alpha * c), a2 = Math.round(alpha * (cR < 1 ? cR : 1));
    pixels[0] = a0 > 0 ? rgb | ((a0 & 255) << A_SHIFT) : 0;
    pixels[1] = a1 > 0 ? rgb | ((a1 & 255) << A_SHIFT) : 0;
    pixels[2] = a2 > 0 ? rgb | ((a2 & 255) << A_SHIFT) : 0;
    run(pb, py, py + 1, ix0, ix1 - ix0, opaque && c >= 1);
  }
  touched.x0 = ix0; touched.x1 = ix1 - 1; touched.y0 = iy0; touched.y1 = iy1 - 1;
}

// Cell numbers from pre-rendered pixels: each text, font, colour and effect
// (shadow, outline) is rendered once at the canvas's pixel ratio and kept as
// runs of its visible pixels. A frame copies those runs into one pixel buffer
// of the canvas's size and puts the buffer on the canvas with a single image
// draw, so thousands of cells cost neither text shaping nor a draw call each.
// Where no scratch canvas can be made, texts are written directly. Plain fills
// can be written into the same buffer first (`fill`), under the frame's texts.
// Fills and texts are gathered over the frame and laid at its end; a frame that
// gathers the very same ones as the frame before it finds them in the buffer
// already (a repaint of an unchanged view) and only puts the buffer on the canvas.

import { A_SHIFT, fillRectPixels, over, overSame, packPixel, parseFillColor, RGB_MASK, touched, unpackPixel } from "./pixelFill";
import { blendSprite } from "./shadowBlend";
import { makeKernels, type PixelKernels } from "./pixelKernels";

export interface TextLook {
  font: string;
  color: string;
  shadow?: { color: string; blur: number };
  stroke?: { color: string; width: number };
}

interface Sprite {
  /** css px: the rendered box's height, and the text's left edge and width inside it */
  h: number;
  pad: number;
  textW: number;
  /** device px: the rendered box */
  bw: number;
  bh: number;
  /** device px: per run the row, first column and length inside the box, and where its pixels start in `px` */
  runs: Int32Array;
  /** straight-alpha RGBA pixels (one 32-bit word each, in memory byte order) of all runs */
  px: Int32Array;
  /** of more than one colour (a shadow or an outline with the text): laid in script by `blendSprite`, by the kernels as any other */
  mixed: boolean;
  /**
   * The sprite in the kernels' memory: byte offsets of its runs and their pixels there (0: none,
   * laid in script), and the number of runs. There each row is one run, from its first visible
   * pixel to a multiple of four pixels on (past the box's right edge, where it is too narrow), so
   * that the kernels lay it four pixels at a time; the empty pixels that takes in leave what lies
   * under them as it is.
   */
  wr: number;
  wp: number;
  wn: number;
}

const MAX_SPRITES = 6000;
/** bytes of the kernels' memory kept for sprites, then for a frame's fills, in front of the frame's buffer */
const SPRITE_HEAP = 24 << 20;
const FILL_SCRATCH = 8 << 20;
/** bytes of the buffer in a band of rows that the kernels lay as one: well inside a core's second-level cache */
const BAND_BYTES = 640 * 1024;
/** numbers per text handed to the kernels: its sprite's runs, their count, its pixels, the box's left, top, width, height */
const TEXT_INTS = 7;
/** where a text's device-pixel left and top stand among its numbers */
const T_PX = 3, T_PY = 4;
/** pixel words hold red in their low byte and alpha in their high one */
const LITTLE = A_SHIFT === 24;
/** numbers kept per gathered fill: x0, y0, x1, y1 and radius in device pixels, then r, g, b, alpha */
const FILL = 9;
// the colour of the fill being laid, as `fillRectPixels` takes it
const fillColor = new Float64Array(4);
/** zero pixels shorter than this inside a row stay in the run: fewer, longer copies */
const RUN_GAP = 3;
/** pixels of at most this alpha (of 255) are left out: a blur's far edge, which no eye tells from nothing */
const FAINT = 2;

type Scratch2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;

function makeCanvas(w: number, h: number, readBack = false): { canvas: AnyCanvas; g: Scratch2D } | null {
  const opts = readBack ? { willReadFrequently: true } : undefined;
  try {
    if (typeof OffscreenCanvas !== "undefined") {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext("2d", opts) as OffscreenCanvasRenderingContext2D | null;
      return g ? { canvas: c, g } : null;
    }
    if (typeof document !== "undefined") {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d", opts) as CanvasRenderingContext2D | null;
      return g ? { canvas: c, g } : null;
    }
  } catch {
    // no canvas here: texts are written directly
  }
  return null;
}

/** The frame's text pixels: a buffer the size of the target canvas and the box written since it was cleared. */
class Layer {
  canvas: AnyCanvas;
  g: Scratch2D;
  img: ImageData;
  buf: Int32Array;
  bw: number;
  bh: number;
  /** per row the last column written since the clear, -1 for none (see PixelBuffer) */
  rowEnd: Int32Array;
  x0 = Infinity;
  y0 = Infinity;
  x1 = -Infinity;
  y1 = -Infinity;
  /** byte offsets of `buf` and `rowEnd` in the kernels' memory, where the buffer lies there */
  at = 0;
  endsAt = 0;
  constructor(made: { canvas: AnyCanvas; g: Scratch2D }, bw: number, bh: number, kernels: PixelKernels | null, at: number) {
    this.canvas = made.canvas;
    this.g = made.g;
    this.bw = bw;
    this.bh = bh;
    if (kernels) {
      kernels.reserve(at + 4 * bw * bh + 4 * bh);
      const bytes = new Uint8ClampedArray(kernels.memory.buffer, at, 4 * bw * bh);
      // the frame's pixels are the buffer in the kernels' memory (a like object where no ImageData is made, as in tests)
      this.img = typeof ImageData === "function" ? new ImageData(bytes, bw, bh) : ({ data: bytes, width: bw, height: bh } as ImageData);
      this.buf = new Int32Array(kernels.memory.buffer, at, bw * bh);
      this.rowEnd = new Int32Array(kernels.memory.buffer, at + 4 * bw * bh, bh).fill(-1);
      this.at = at;
      this.endsAt = at + 4 * bw * bh;
    } else {
      this.img = made.g.createImageData(bw, bh);
      this.buf = new Int32Array(this.img.data.buffer);
      this.rowEnd = new Int32Array(bh).fill(-1);
    }
  }
  clear(): void {
    if (this.y1 >= this.y0) {
      this.buf.fill(0, this.y0 * this.bw, (this.y1 + 1) * this.bw);
      this.rowEnd.fill(-1, this.y0, this.y1 + 1);
    }
    this.x0 = this.y0 = Infinity;
    this.x1 = this.y1 = -Infinity;
  }
}

export class TextSprites {
  /** per look (font, colour, effects) the rendered texts */
  private sprites = new Map<string, Map<string, Sprite | null>>();
  private count = 0;
  private lastLook: TextLook | null = null;
  private lastSet: Map<string, Sprite | null> | null = null;
  private scratch: { canvas: AnyCanvas; g: Scratch2D } | null | undefined;
  private layer: Layer | null = null;
  private target: CanvasRenderingContext2D | null = null;
  private ratio = 0;
  private ox = 0;
  private oy = 0;
  // the frame's texts, put in the buffer at `end` over the frame's fills
  private qs: Sprite[] = [];
  private qn = 0;
  /** per queued text its numbers for the kernels (TEXT_INTS each), its place among them; and whether every one can be laid by them */
  private qrec = new Int32Array(TEXT_INTS * 2048);
  private qAllInKernels = true;
  /** the frame's fills, laid at `end` under its texts: per fill FILL numbers (see `fill`) */
  private fs = new Float64Array(FILL * 1024);
  private fn = 0;
  // the fills and texts the buffer holds (those of the last frame laid), swapped with the above
  private keptQs: Sprite[] = [];
  private keptQrec = new Int32Array(TEXT_INTS * 2048);
  private keptQn = -1;
  private keptFs = new Float64Array(FILL * 1024);
  private keptFn = -1;
  // a text of this frame was written on the canvas itself
  private wroteDirect = false;
  // the compiled kernels (null: none here), and the end of the sprites' copies in their memory
  private kernels: PixelKernels | null | undefined;
  private spriteTop = 0;

  /** `bandBytes`: about how many bytes of the buffer the kernels lay as one band of rows */
  constructor(private readonly bandBytes = BAND_BYTES) {}

  /** Takes the pixel ratio of the context's transform and starts a frame's text; call once per paint, before `draw`. */
  begin(ctx: CanvasRenderingContext2D): void {
    const t = transformOf(ctx);
    if (t.a !== this.ratio) {
      this.forget();
      this.ratio = t.a;
    }
    this.lastLook = this.lastSet = null;
    this.ox = t.e;
    this.oy = t.f;
    this.target = null;
    this.qn = 0;
    this.qAllInKernels = true;
    this.fn = 0;
    this.wroteDirect = false;
    const cw = ctx.canvas?.width, ch = ctx.canvas?.height;
    if (!(typeof cw === "number" && cw > 0 && typeof ch === "number" && ch > 0)) return;
    if (!this.layer || this.layer.bw !== cw || this.layer.bh !== ch) {
      const made = makeCanvas(cw, ch);
      this.layer = null;
      this.keptQn = this.keptFn = -1;
      if (this.kernels === undefined) {
        // the kernels read pixel words as little-endian ones, as the script's words are on such a machine
        this.kernels = LITTLE ? makeKernels() : null;
        if (this.kernels) this.spriteTop = this.kernels.heapBase;
      }
      const k = this.kernels;
      try {
        if (made) this.layer = new Layer(made, cw, ch, k, k ? fillsAt(k) + FILL_SCRATCH : 0);
      } catch {
        // no pixel buffer: texts are written directly
      }
    }
    if (this.layer) this.target = ctx;
  }

  /** Writes `text` at (x, y), y being the text's middle, aligned as `align` says. */
  draw(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, align: CanvasTextAlign, look: TextLook): void {
    // the place goes through an array: this stays small enough to be inlined where it is called,
    // and `queue` is not, which would box both numbers of each of a frame's thousands of texts
    this.at[0] = x;
    this.at[1] = y;
    this.queue(ctx, text, align, look);
  }

  private at = new Float64Array(2);

  private queue(ctx: CanvasRenderingContext2D, text: string, align: CanvasTextAlign, look: TextLook): void {
    const x = this.at[0], y = this.at[1];
    const layer = this.layer;
    if (!layer || this.target !== ctx) return direct(ctx, text, x, y, align, look);
    const dpr = this.ratio || 1;
    let set = this.lastLook === look ? this.lastSet! : this.setOf(look);
    let s = set.get(text);
    if (s === undefined) {
      // forgotten before the new one is made: that frees the kernels' memory the new one goes into
      if (this.count >= MAX_SPRITES) { this.forget(); set = this.setOf(look); }
      s = this.render(text, look, dpr);
      set.set(text, s);
      this.count++;
    }
    if (s === null) {
      this.wroteDirect = true;
      return direct(ctx, text, x, y, align, look);
    }
    const left = align === "center" ? x - s.textW / 2 : align === "right" || align === "end" ? x - s.textW : x;
    const k = this.qn++;
    this.qs[k] = s;
    if (TEXT_INTS * (k + 1) > this.qrec.length) {
      const grown = new Int32Array(this.qrec.length * 2);
      grown.set(this.qrec);
      this.qrec = grown;
    }
    const r = this.qrec, j = TEXT_INTS * k;
    r[j] = s.wr; r[j + 1] = s.wn; r[j + 2] = s.wp; r[j + 5] = s.bw; r[j + 6] = s.bh;
    r[j + T_PX] = Math.round((left - s.pad) * dpr + this.ox);
    r[j + T_PY] = Math.round((y - s.h / 2) * dpr + this.oy);
    if (s.wr === 0) this.qAllInKernels = false;
  }

  /**
   * Fills a rectangle (css px, corners rounded with radius `r`, 0 for square) into the frame's
   * buffer, under its texts. False when there is no buffer or the colour is of a form it cannot
   * read: the caller then fills on the canvas.
   */
  fill(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number, color: string | Float64Array | null): boolean {
    const layer = this.layer;
    if (!layer || this.target !== ctx) return false;
    const rgba = typeof color === "string" ? parseFillColor(color) : color;
    if (!rgba) return false;
    const dpr = this.ratio || 1;
    const x0 = x * dpr + this.ox, y0 = y * dpr + this.oy;
    if (FILL * (this.fn + 1) > this.fs.length) {
      const grown = new Float64Array(this.fs.length * 2);
      grown.set(this.fs);
      this.fs = grown;
    }
    // the rectangle and radius in device pixels, then the colour
    const f = this.fs, k = FILL * this.fn++;
    f[k] = x0; f[k + 1] = y0; f[k + 2] = x0 + w * dpr; f[k + 3] = y0 + h * dpr; f[k + 4] = r * dpr;
    f[k + 5] = rgba[0]; f[k + 6] = rgba[1]; f[k + 7] = rgba[2]; f[k + 8] = rgba[3];
    return true;
  }

  /** Whether the frame gathered the fills and texts the buffer holds. */
  private unchanged(): boolean {
    const n = this.fn, q = this.qn;
    if (n !== this.keptFn || q !== this.keptQn) return false;
    const f = this.fs, kf = this.keptFs;
    for (let i = 0, e = FILL * n; i < e; i++) if (f[i] !== kf[i]) return false;
    // the places first: a moved view shows the same texts elsewhere, which they tell at once
    const qs = this.qs, kq = this.keptQs, r = this.qrec, kr = this.keptQrec;
    for (let j = 0, e = TEXT_INTS * q; j < e; j += TEXT_INTS) if (r[j + T_PX] !== kr[j + T_PX] || r[j + T_PY] !== kr[j + T_PY]) return false;
    for (let i = 0; i < q; i++) if (qs[i] !== kq[i]) return false;
    return true;
  }

  /** Clears the buffer and lays the frame's fills, then its texts; the buffer then holds them. */
  private lay(layer: Layer): void {
    if (layer.at === 0 || !this.layInKernels(layer)) this.layInParts(layer);
    // what the buffer now holds becomes the kept record; the old one takes the next frame's
    [this.fs, this.keptFs] = [this.keptFs, this.fs];
    [this.qs, this.keptQs] = [this.keptQs, this.qs];
    [this.qrec, this.keptQrec] = [this.keptQrec, this.qrec];
    this.keptFn = this.fn;
    this.keptQn = this.qn;
  }

  /**
   * The whole frame laid by the kernels, band by band of rows (see lay_frame): where every text's
   * sprite is in their memory and the frame fits the scratch space. False: nothing was laid.
   */
  private layInKernels(layer: Layer): boolean {
    const qn = this.qn, fn = this.fn;
    if (!this.qAllInKernels) return false;
    const k = this.kernels!, base = fillsAt(k);
    const textsAt = align(base + 8 * FILL * fn), boxAt = align(textsAt + 4 * TEXT_INTS * qn), scratchAt = boxAt + 64;
    const scratchLen = Math.floor((base + FILL_SCRATCH - scratchAt) / 4);
    if (scratchLen <= 0) return false;
    new Float64Array(k.memory.buffer, base, FILL * fn).set(this.fs.subarray(0, FILL * fn));
    new Int32Array(k.memory.buffer, textsAt, TEXT_INTS * qn).set(this.qrec.subarray(0, TEXT_INTS * qn));
    const rows = Math.max(4, Math.floor(this.bandBytes / (4 * layer.bw)));
    const had = layer.y1 >= layer.y0;
    const failed = k.layFrame(layer.at, layer.bw, layer.bh, layer.endsAt, base, fn, textsAt, qn,
      had ? layer.y0 : 0, had ? layer.y1 : -1, rows, scratchAt, scratchLen, boxAt);
    if (failed) return false;
    const box = new Int32Array(k.memory.buffer, boxAt, 4);
    const any = box[2] >= box[0];
    layer.x0 = any ? box[0] : Infinity;
    layer.y0 = any ? box[1] : Infinity;
    layer.x1 = any ? box[2] : -Infinity;
    layer.y1 = any ? box[3] : -Infinity;
    return true;
  }

  /** The frame laid fills first, then text by text, the kernels serving where they can. */
  private layInParts(layer: Layer): void {
    layer.clear();
    const f = this.fs;
    if (layer.at !== 0) this.fillInKernels(layer);
    else for (let i = 0, e = FILL * this.fn; i < e; i += FILL) {
      fillColor[0] = f[i + 5]; fillColor[1] = f[i + 6]; fillColor[2] = f[i + 7]; fillColor[3] = f[i + 8];
      fillRectPixels(layer, f[i], f[i + 1], f[i + 2], f[i + 3], f[i + 4], fillColor);
      if (touched.y1 >= touched.y0) {
        if (touched.x0 < layer.x0) layer.x0 = touched.x0;
        if (touched.x1 > layer.x1) layer.x1 = touched.x1;
        if (touched.y0 < layer.y0) layer.y0 = touched.y0;
        if (touched.y1 > layer.y1) layer.y1 = touched.y1;
      }
    }
    const qs = this.qs, r = this.qrec;
    for (let i = 0; i < this.qn; i++) this.blit(layer, qs[i], r[TEXT_INTS * i + T_PX], r[TEXT_INTS * i + T_PY]);
  }

  /** The frame's fills laid by the kernels, into the buffer in their memory. */
  private fillInKernels(layer: Layer): void {
    const k = this.kernels!, at = fillsAt(k);
    // the fills in chunks that fit the scratch space, then the box they touched
    const chunk = Math.floor((FILL_SCRATCH - 64) / (8 * FILL)), boxAt = at + FILL_SCRATCH - 16;
    const box = new Int32Array(k.memory.buffer, boxAt, 4);
    box[0] = box[1] = 0x7fffffff;
    box[2] = box[3] = -1;
    for (let first = 0; first < this.fn; first += chunk) {
      const n = Math.min(chunk, this.fn - first);
      new Float64Array(k.memory.buffer, at, FILL * n).set(this.fs.subarray(FILL * first, FILL * (first + n)));
      k.fillRects(layer.at, layer.bw, layer.bh, layer.endsAt, at, n, boxAt);
    }
    if (box[2] >= box[0]) {
      if (box[0] < layer.x0) layer.x0 = box[0];
      if (box[1] < layer.y0) layer.y0 = box[1];
      if (box[2] > layer.x1) layer.x1 = box[2];
      if (box[3] > layer.y1) layer.y1 = box[3];
    }
  }

  private setOf(look: TextLook): Map<string, Sprite | null> {
    const key = `${look.font}\u0001${look.color}\u0001${look.shadow ? `${look.shadow.color}/${look.shadow.blur}` : ""}\u0001${look.stroke ? `${look.stroke.color}/${look.stroke.width}` : ""}`;
    let set = this.sprites.get(key);
    if (!set) this.sprites.set(key, (set = new Map()));
    this.lastLook = look;
    this.lastSet = set;
    return set;
  }

  private forget(): void {
    this.sprites.clear();
    this.count = 0;
    if (this.kernels) {
      this.spriteTop = this.kernels.heapBase;
      // texts this frame queued already keep their sprites, whose copies the next ones overwrite:
      // those are laid from their own pixels
      for (let i = 0; i < this.qn; i++) this.qs[i].wr = 0;
      if (this.qn > 0) this.qAllInKernels = false;
    }
    this.lastLook = this.lastSet = null;
  }

  /**
   * Puts the frame's fills and texts on the canvas begun with, over what is painted there so far;
   * with `replace`, when the canvas holds nothing yet, they are written to it as they are.
   */
  end(ctx: CanvasRenderingContext2D, replace = false): void {
    const layer = this.layer;
    if (!layer || this.target !== ctx) return;
    this.target = null;
    if (!this.unchanged()) this.lay(layer);
    this.qn = this.fn = 0;
    if (layer.x1 < layer.x0 || layer.y1 < layer.y0) return;
    const x = layer.x0, y = layer.y0, w = layer.x1 - layer.x0 + 1, h = layer.y1 - layer.y0 + 1;
    if (replace && !this.wroteDirect) {
      ctx.putImageData(layer.img, 0, 0, x, y, w, h);
      return;
    }
    layer.g.putImageData(layer.img, 0, 0, x, y, w, h);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "source-over";
    ctx.drawImage(layer.canvas, x, y, w, h, x, y, w, h);
    ctx.restore();
  }

  private blit(layer: Layer, s: Sprite, px: number, py: number): void {
    if (s.mixed) return this.blitMixed(layer, s, px, py);
    const { buf, bw, bh } = layer;
    const ends = layer.rowEnd;
    const runs = s.runs, src = s.px;
    if (px >= bw || py >= bh || px + s.bw <= 0 || py + s.bh <= 0) return;
    if (px >= 0 && py >= 0 && px + s.bw <= bw && py + s.bh <= bh) {
      // wholly inside: no clipping per run
      if (px < layer.x0) layer.x0 = px;
      if (px + s.bw - 1 > layer.x1) layer.x1 = px + s.bw - 1;
      if (py < layer.y0) layer.y0 = py;
      if (py + s.bh - 1 > layer.y1) layer.y1 = py + s.bh - 1;
      if (s.wr !== 0 && layer.at !== 0) {
        this.kernels!.blit(layer.at, bw, layer.endsAt, s.wr, s.wn, s.wp, px, py);
        return;
      }
      for (let r = 0; r < runs.length; r += 4) {
        const row = py + runs[r], col = px + runs[r + 1], len = runs[r + 2];
        let di = row * bw + col;
        let si = runs[r + 3];
        // the run's pixels right of all the row holds are written as they are
        const e = ends[row];
        const laid = e < col ? 0 : e - col + 1 < len ? e - col + 1 : len;
        if (col + len - 1 > e) ends[row] = col + len - 1;
        if (LITTLE) {
          for (const end = si + laid; si < end; si++, di++) {
            const v = src[si], d = buf[di];
            // over nothing or over its own colour (an empty pixel, a run's gap included): only the
            // alpha grows, nothing taking the colour; one test rather than three that mispredict
            if ((v ^ d) & 0xffffff & ((d | -d) >> 31)) buf[di] = over(v, d);
            else {
              const b = d | (v & 0xffffff);
              const t = (v >>> 24) * (255 - (b >>> 24)) + 128;
              buf[di] = b + (((t + (t >>> 8)) >>> 8) << 24);
            }
          }
        } else {
          for (const end = si + laid; si < end; si++, di++) {
            const v = src[si];
            if (v === 0) continue;
            const d = buf[di];
            buf[di] = d === 0 || ((v >>> A_SHIFT) & 255) === 255 ? v : ((v ^ d) & RGB_MASK) === 0 ? overSame(v, d) : over(v, d);
          }
        }
        for (const end = si + len - laid; si < end; si++, di++) buf[di] = src[si];
      }
      return;
    }
    for (let r = 0; r < runs.length; r += 4) {
      const row = py + runs[r];
      if (row < 0 || row >= bh) continue;
      let col = px + runs[r + 1];
      let len = runs[r + 2];
      let si = runs[r + 3];
      if (col < 0) { len += col; si -= col; col = 0; }
      if (col + len > bw) len = bw - col;
      if (len <= 0) continue;
      if (col < layer.x0) layer.x0 = col;
      if (col + len - 1 > layer.x1) layer.x1 = col + len - 1;
      if (row < layer.y0) layer.y0 = row;
      if (row > layer.y1) layer.y1 = row;
      if (col + len - 1 > ends[row]) ends[row] = col + len - 1;
      let di = row * bw + col;
      for (const end = si + len; si < end; si++, di++) {
        const v = src[si];
        if (v === 0) continue;
        const d = buf[di];
        buf[di] = d === 0 || ((v >>> A_SHIFT) & 255) === 255 ? v : ((v ^ d) & RGB_MASK) === 0 ? overSame(v, d) : over(v, d);
      }
    }
  }

  /** `blit` for a sprite of more than one colour. */
  private blitMixed(layer: Layer, s: Sprite, px: number, py: number): void {
    const { bw, bh } = layer;
    if (px >= bw || py >= bh || px + s.bw <= 0 || py + s.bh <= 0) return;
    // the box grows by the sprite's box within the buffer: at most a few empty pixels more than its runs
    const x0 = Math.max(0, px), x1 = Math.min(bw, px + s.bw) - 1, y0 = Math.max(0, py), y1 = Math.min(bh, py + s.bh) - 1;
    if (x0 < layer.x0) layer.x0 = x0;
    if (x1 > layer.x1) layer.x1 = x1;
    if (y0 < layer.y0) layer.y0 = y0;
    if (y1 > layer.y1) layer.y1 = y1;
    blendSprite(layer.buf, bw, bh, s.runs, s.px, px, py);
  }

  private render(text: string, look: TextLook, dpr: number): Sprite | null {
    if (this.scratch === undefined) this.scratch = makeCanvas(64, 32, true);
    const sc = this.scratch;
    if (!sc) return null;
    const m = sc.g;
    m.setTransform(1, 0, 0, 1, 0, 0);
    m.font = look.font;
    const textW = m.measureText(text).width;
    const size = fontPx(look.font);
    const blur = look.shadow ? look.shadow.blur : 0;
    const pad = Math.ceil(1 + blur * 2 + (look.stroke ? look.stroke.width : 0));
    const w = Math.ceil(textW + 2 * pad);
    const h = Math.ceil(size * 1.3 + 2 * pad);
    const sw = Math.max(1, Math.ceil(w * dpr));
    const sh = Math.max(1, Math.ceil(h * dpr));
    if (sc.canvas.width < sw || sc.canvas.height < sh) {
      sc.canvas.width = Math.max(sc.canvas.width, sw);
      sc.canvas.height = Math.max(sc.canvas.height, sh);
    }
    const g = sc.g;
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, sw, sh);
    g.scale(dpr, dpr);
    g.font = look.font;
    g.textAlign = "left";
    g.textBaseline = "middle";
    if (look.shadow) {
      g.shadowColor = look.shadow.color;
      g.shadowBlur = look.shadow.blur * dpr;
    } else {
      g.shadowColor = "transparent";
      g.shadowBlur = 0;
    }
    g.shadowOffsetX = 0;
    g.shadowOffsetY = 0;
    if (look.stroke) {
      g.strokeStyle = look.stroke.color;
      g.lineWidth = look.stroke.width;
      g.strokeText(text, pad, h / 2);
    }
    g.fillStyle = look.color;
    g.fillText(text, pad, h / 2);
    const all = new Int32Array(g.getImageData(0, 0, sw, sh).data.buffer);
    for (let i = 0; i < all.length; i++) if (((all[i] >>> A_SHIFT) & 255) <= FAINT) all[i] = 0;
    // A text of one colour holds that colour in every pixel, at the coverage's alpha; read back
    // without premultiplication, faint pixels come with colours off by their rounding. Those are
    // set to the colour itself, so that two such texts meet by alpha alone (see the blit).
    if (!look.shadow && !look.stroke) evenColor(all, look.color);
    const runs: number[] = [];
    const px: number[] = [];
    for (let row = 0; row < sh; row++) {
      let c = 0;
      while (c < sw) {
        while (c < sw && all[row * sw + c] === 0) c++;
        if (c >= sw) break;
        const start = c;
        let last = c;
        while (c < sw && c - last <= RUN_GAP) {
          if (all[row * sw + c] !== 0) last = c;
          c++;
        }
        runs.push(row, start, last - start + 1, px.length);
        for (let k = start; k <= last; k++) px.push(all[row * sw + k]);
        c = last + 1;
      }
    }
    const sprite: Sprite = { h: sh / dpr, bw: sw, bh: sh, pad, textW, runs: Int32Array.from(runs), px: Int32Array.from(px), mixed: !!(look.shadow || look.stroke), wr: 0, wp: 0, wn: 0 };
    this.copyToKernels(sprite);
    return sprite;
  }

  /** Copies a sprite into the kernels' memory, where there is room, for them to lay it there. */
  private copyToKernels(s: Sprite): void {
    const k = this.kernels;
    if (!k) return;
    // per row its first column and the end of its last run (runs go row by row, left to right)
    const first = new Int32Array(s.bh).fill(-1), end = new Int32Array(s.bh);
    for (let r = 0; r < s.runs.length; r += 4) {
      const row = s.runs[r];
      if (first[row] < 0) first[row] = s.runs[r + 1];
      end[row] = s.runs[r + 1] + s.runs[r + 2];
    }
    // per row of the copy: its run, and where the row's column 0 would lie among its pixels
    const runs: number[] = [], origin = new Int32Array(s.bh);
    let n = 0;
    for (let row = 0; row < s.bh; row++) {
      if (first[row] < 0) continue;
      // a run is a whole number of groups of four, which the kernels lay four at a time: where
      // the box is too narrow for that, it reaches past the box's right edge by empty pixels
      const len = Math.ceil((end[row] - first[row]) / 4) * 4;
      const col = Math.max(0, Math.min(first[row], s.bw - len));
      runs.push(row, col, len, n);
      origin[row] = n - col;
      n += len;
    }
    if (this.spriteTop + 4 * (runs.length + n) > k.heapBase + SPRITE_HEAP) return;
    s.wr = this.spriteTop;
    s.wn = runs.length >> 2;
    new Int32Array(k.memory.buffer, s.wr, runs.length).set(runs);
    s.wp = s.wr + 4 * runs.length;
    const px = new Int32Array(k.memory.buffer, s.wp, n).fill(0);
    for (let r = 0; r < s.runs.length; r += 4) {
      const from = s.runs[r + 3];
      px.set(s.px.subarray(from, from + s.runs[r + 2]), origin[s.runs[r]] + s.runs[r + 1]);
    }
    this.spriteTop = s.wp + 4 * n;
  }
}

/**
 * Gives every pixel of `px` the colour `color` (as far as it can be read, else the colour of the
 * most opaque pixel) with its own alpha, when each pixel's premultiplied channels lie within one
 * level of that; otherwise leaves `px` as it is.
 */
function evenColor(px: Int32Array, color: string): void {
  const parsed = parseFillColor(color);
  let rgb: number;
  if (parsed && parsed[3] === 1) rgb = packPixel(parsed[0], parsed[1], parsed[2], 0);
  else {
    let best = -1;
    rgb = 0;
    for (let i = 0; i < px.length; i++) {
      const a = (px[i] >>> A_SHIFT) & 255;
      if (a > best) { best = a; rgb = px[i] & RGB_MASK; }
    }
  }
  const want = unpackPixel(rgb);
  for (let i = 0; i < px.length; i++) {
    const p = px[i];
    if (p === 0) continue;
    const [r, g, b, a] = unpackPixel(p);
    if (Math.abs(r - want[0]) * a > 255 || Math.abs(g - want[1]) * a > 255 || Math.abs(b - want[2]) * a > 255) return;
  }
  for (let i = 0; i < px.length; i++) if (px[i] !== 0) px[i] = (px[i] & ~RGB_MASK) | rgb;
}

/** The scale and offset of the context's transform: ratio 1 and no offset where it has none. */
export function transformOf(ctx: CanvasRenderingContext2D): { a: number; e: number; f: number } {
  try {
    const t = ctx.getTransform?.();
    if (t && typeof t.a === "number" && t.a > 0) return { a: t.a, e: t.e || 0, f: t.f || 0 };
  } catch {
    // a context without transforms: ratio 1
  }
  return { a: 1, e: 0, f: 0 };
}

/** `n` rounded up to a whole cache line. */
const align = (n: number) => Math.ceil(n / 64) * 64;

/** Where a frame's fills (FILL_SCRATCH bytes of scratch) lie in the kernels' memory: past the sprites; the frame's buffer follows. */
const fillsAt = (k: PixelKernels) => align(k.heapBase + SPRITE_HEAP);

const fontPx = (font: string): number => {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 12;
};

function direct(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, align: CanvasTextAlign, look: TextLook): void {
  ctx.save();
  ctx.font = look.font;
  ctx.textAlign = align;
  ctx.textBaseline = "middle";
  if (look.shadow) {
    ctx.shadowColor = look.shadow.color;
    ctx.shadowBlur = look.shadow.blur;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
  } else {
    ctx.shadowColor = "transparent";
    ctx.shadowBlur = 0;
  }
  if (look.stroke) {
    ctx.strokeStyle = look.stroke.color;
    ctx.lineWidth = look.stroke.width;
    ctx.strokeText(text, x, y);
  }
  ctx.fillStyle = look.color;
  ctx.fillText(text, x, y);
  ctx.restore();
}

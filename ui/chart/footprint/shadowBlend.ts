// Source-over of a text sprite that holds more than one colour (a text with its shadow or outline:
// the text's colour, the halo's colour and their mixes) onto the frame's straight-alpha pixel
// buffer. The result is the one `over` gives, pixel for pixel; the cases that come up most in such
// a sprite are taken apart so that each pays only for what it needs: a pixel over nothing, or an
// opaque one, is copied; one over a pixel of its own colour grows by alpha alone; a black halo
// pixel (the default shadow) only darkens what lies under it. The channels' places are written as
// numbers rather than read from variables: the compiled loop then shifts by constants, which the
// engine does markedly faster. A machine of the other byte order takes `over` pixel by pixel.

import { A_SHIFT, over, overSame, RGB_MASK } from "./pixelFill";

/**
 * Lays the runs of a sprite (per run its row, first column, length and where its pixels start in
 * `src`, as `TextSprites` keeps them) over `buf`, a buffer `bw` x `bh` pixels, with the sprite's
 * box at (px, py); runs are clipped to the buffer.
 */
export function blendSprite(buf: Int32Array, bw: number, bh: number, runs: Int32Array, src: Int32Array, px: number, py: number): void {
  for (let r = 0; r < runs.length; r += 4) {
    const row = py + runs[r];
    if (row < 0 || row >= bh) continue;
    let col = px + runs[r + 1];
    let n = runs[r + 2];
    let si = runs[r + 3];
    if (col < 0) { n += col; si -= col; col = 0; }
    if (col + n > bw) n = bw - col;
    let di = row * bw + col;
    if (A_SHIFT !== 24) {
      for (const end = si + n; si < end; si++, di++) {
        const v = src[si], d = buf[di];
        buf[di] = d === 0 || ((v >>> A_SHIFT) & 255) === 255 ? v : ((v ^ d) & RGB_MASK) === 0 ? overSame(v, d) : over(v, d);
      }
      continue;
    }
    // little-endian words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31
    for (const end = si + n; si < end; si++, di++) {
      const v = src[si];
      const d = buf[di];
      if (d === 0) { buf[di] = v; continue; }
      const sa = v >>> 24;
      if (sa === 255) { buf[di] = v; continue; }
      if (sa === 0) continue;
      if (((v ^ d) & 0xffffff) === 0) {
        const t = sa * (255 - (d >>> 24)) + 128;
        buf[di] = d + (((t + (t >>> 8)) >>> 8) << 24);
        continue;
      }
      // the arithmetic of `over`, in its order, so that it rounds alike
      const dk = ((d >>> 24) * (255 - sa)) / 255;
      const oa = sa + dk;
      const inv = 1 / oa;
      const a = (((oa + 0.5) | 0) & 255) << 24;
      if ((v & 0xffffff) === 0) {
        buf[di] = a
          | (((d & 255) * dk * inv + 0.5) | 0)
          | (((((d >>> 8) & 255) * dk * inv + 0.5) | 0) << 8)
          | (((((d >>> 16) & 255) * dk * inv + 0.5) | 0) << 16);
        continue;
      }
      buf[di] = a
        | ((((v & 255) * sa + (d & 255) * dk) * inv + 0.5) | 0)
        | (((((v >>> 8) & 255) * sa + ((d >>> 8) & 255) * dk) * inv + 0.5) | 0) << 8
        | (((((v >>> 16) & 255) * sa + ((d >>> 16) & 255) * dk) * inv + 0.5) | 0) << 16;
    }
  }
}

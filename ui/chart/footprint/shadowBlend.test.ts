import { describe, expect, it } from "vitest";
import { over, packPixel } from "./pixelFill";
import { blendSprite } from "./shadowBlend";

const px = (r: number, g: number, b: number, a: number) => packPixel(r, g, b, a);
const halo = (a: number) => px(0, 0, 0, a);
const text = (a: number) => px(30, 144, 255, a);
const mix = (a: number) => px(12, 60, 107, a);

// one run of sprite pixels (a cut through a shadowed text: halo, mixed edge, core) laid over a row
// of what the buffer may hold where it lands
const SPRITE = [0, halo(3), halo(40), mix(120), text(255), mix(200), halo(81), 0];

describe("shadowed sprite blend", () => {
  it.each([
    ["nothing", 0],
    ["the halo's own black", halo(90)],
    ["the text's own colour", text(77)],
    ["another text", px(223, 53, 182, 140)],
    ["an opaque fill", px(40, 40, 44, 255)],
    ["a faint fill", px(200, 210, 90, 5)],
    ["a mix of text and halo", mix(170)],
  ])("lays each pixel as `over` does, over %s", (_, under) => {
    const n = SPRITE.length;
    const buf = new Int32Array(n).fill(under);
    blendSprite(buf, n, 1, Int32Array.of(0, 0, n, 0), Int32Array.from(SPRITE), 0, 0);
    expect([...buf]).toEqual(SPRITE.map((v) => over(v, under)));
  });

  it("lays over every pair of alphas as `over` does", () => {
    // each source alpha against each alpha below, for the three kinds of source pixel
    const srcs: number[] = [];
    const unders: number[] = [];
    for (const make of [halo, text, mix]) {
      for (let sa = 0; sa < 256; sa += 3) {
        for (let da = 0; da < 256; da += 3) {
          srcs.push(make(sa));
          unders.push(da === 0 ? 0 : [halo, text, mix, (a: number) => px(223, 53, 182, a)][da % 4](da));
        }
      }
    }
    const buf = Int32Array.from(unders);
    blendSprite(buf, buf.length, 1, Int32Array.of(0, 0, buf.length, 0), Int32Array.from(srcs), 0, 0);
    const bad = [...buf].flatMap((v, i) => (v === over(srcs[i], unders[i]) ? [] : [[srcs[i], unders[i], v]]));
    expect(bad).toEqual([]);
  });

  // a 3 x 2 sprite of two runs at (x, y) in a 4 x 3 buffer: what lands inside is laid, the rest is cut off
  it.each([
    [1, 1],
    [-2, 0],
    [2, -1],
    [3, 2],
    [-3, 0],
    [0, 3],
  ])("cuts a sprite at (%d, %d) to the buffer", (x, y) => {
    const bw = 4, bh = 3;
    const runs = Int32Array.of(0, 0, 3, 0, 1, 0, 3, 3);
    const src = Int32Array.of(text(255), mix(100), halo(50), halo(20), text(180), text(255));
    const under = px(90, 90, 90, 200);
    const buf = new Int32Array(bw * bh).fill(under);
    blendSprite(buf, bw, bh, runs, src, x, y);
    const want = new Array(bw * bh).fill(under);
    for (let k = 0; k < 6; k++) {
      const cx = x + (k % 3), cy = y + Math.floor(k / 3);
      if (cx >= 0 && cx < bw && cy >= 0 && cy < bh) want[cy * bw + cx] = over(src[k], under);
    }
    expect([...buf]).toEqual(want);
  });
});

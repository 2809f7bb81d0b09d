import { describe, expect, it } from "vitest";
import { makeKernels } from "./pixelKernels";
import { fillRectPixels, over, packPixel, parseFillColor, unpackPixel } from "./pixelFill";

const k = makeKernels()!;
const words = (at: number, n: number) => new Int32Array(k.memory.buffer, at, n);

describe("pixel kernels", () => {
  it("are compiled and run here", () => {
    expect(k).not.toBeNull();
  });

  // text pixel over buffer pixel: nothing, an opaque and a see-through fill, its own colour, nothing over something
  const text = packPixel(245, 247, 255, 255), faint = packPixel(245, 247, 255, 90), fill = packPixel(59, 130, 246, 140);
  it.each([
    ["a text pixel over nothing", faint, 0],
    ["an opaque text pixel over a fill", text, fill],
    ["a faint text pixel over a see-through fill", faint, fill],
    ["a faint text pixel over an opaque fill", faint, packPixel(20, 200, 90, 255)],
    ["a faint text pixel over its own colour", faint, packPixel(245, 247, 255, 60)],
    ["an empty pixel over a fill", 0, fill],
    ["an empty pixel over nothing", 0, 0],
    ["a dark pixel over a light one", packPixel(0, 0, 0, 17), packPixel(255, 255, 255, 250)],
  ])("blend %s as source-over does, to within a level, one pixel alone and four at a time", (_, v, d) => {
    const at = k.heapBase, src = at + 16;
    for (const n of [1, 4]) {
      words(at, 8).set([d, d, d, d, v, v, v, v]);
      k.blendPixels(at, src, n);
      const want = unpackPixel(over(v, d));
      for (const word of words(at, n)) {
        const got = unpackPixel(word);
        for (let c = 0; c < 4; c++) expect(Math.abs(got[c] - want[c]), `channel ${c} of ${n}`).toBeLessThanOrEqual(1);
        // what leaves a pixel alone, or takes the text's own, does so exactly
        if (v === 0) expect(word).toBe(d);
        if (d === 0 || (v >>> 24) === 255) expect(word).toBe(v);
      }
    }
  });

  it("lays a sprite's runs, blending them over what the rows hold, and moves the rows' ends on", () => {
    const bw = 8, bh = 3, buf = k.heapBase, ends = buf + 4 * bw * bh, runs = ends + 4 * bh, src = runs + 4 * 8;
    const under = packPixel(59, 130, 246, 140), px = packPixel(245, 247, 255, 128);
    words(buf, bw * bh).fill(0).fill(under, bw, bw + 3);
    words(ends, bh).set([-1, 2, -1]);
    // row 1 from column 1, four pixels (the third empty: a gap inside the run); row 2 from column 5, two
    words(runs, 8).set([1, 1, 4, 0, 2, 5, 2, 4]);
    words(src, 6).set([px, px, 0, px, px, px]);
    k.blit(buf, bw, ends, runs, 2, src, 0, 0);
    const out = words(buf, bw * bh);
    expect(out[bw + 0]).toBe(under);
    const want = unpackPixel(over(px, under));
    unpackPixel(out[bw + 1]).forEach((c, i) => expect(Math.abs(c - want[i])).toBeLessThanOrEqual(1));
    expect(out[bw + 2]).toBe(out[bw + 1]);
    expect([out[bw + 3], out[bw + 4]]).toEqual([0, px]);
    expect([out[2 * bw + 5], out[2 * bw + 6]]).toEqual([px, px]);
    expect([...words(ends, bh)]).toEqual([-1, 4, 6]);
  });

  it.each([["with SIMD", k], ["without SIMD", makeKernels(false)!]])("fill rectangles, square and rounded, see-through and opaque, one over another, with the very pixels the script's fills give (%s)", (_, k) => {
    const words = (at: number, n: number) => new Int32Array(k.memory.buffer, at, n);
    const bw = 40, bh = 30;
    // x0, y0, x1, y1, radius, colour: whole and fractional edges, arcs, shapes cut by the buffer, a
    // sliver, overlaps, and half-pixel edges whose alphas (76.5, 38.25) round on a half
    const fills: [number, number, number, number, number, string][] = [
      [2, 2, 10, 8, 0, "#ff0000"],
      [1.3, 2.6, 9.8, 7.25, 0, "rgba(59,130,246,0.55)"],
      [0.5, 10.5, 12.5, 20.5, 3, "rgba(34,197,94,0.8)"],
      [2.2, 11.7, 14.9, 21.1, 2.5, "rgba(239,68,68,0.35)"],
      [-3.4, -2.2, 6.6, 4.8, 1, "#1e90ff"],
      [5.25, 5.5, 5.75, 6.25, 0, "rgba(255,255,255,0.9)"],
      [30.1, 20.2, 44.7, 33.3, 4, "rgba(100,100,120,0.6)"],
      [16.4, 3.1, 29.9, 15.4, 1, "rgba(59,130,246,0.2)"],
      [18, 5, 26, 9, 10, "rgba(168,85,247,1)"],
      [32.5, 2.5, 38.5, 9, 0, "rgba(100,100,120,0.6)"],
      [32.5, 10.5, 38.5, 18.5, 2, "rgba(100,100,120,0.6)"],
    ];
    const js = { buf: new Int32Array(bw * bh), bw, bh, rowEnd: new Int32Array(bh).fill(-1) };
    const buf = k.heapBase, ends = buf + 4 * bw * bh, at = ends + 4 * bh, box = at + 8 * 9 * fills.length;
    words(buf, bw * bh).fill(0);
    words(ends, bh).fill(-1);
    words(box, 4).set([1 << 30, 1 << 30, -1, -1]);
    const q = new Float64Array(k.memory.buffer, at, 9 * fills.length);
    fills.forEach(([x0, y0, x1, y1, r, css], i) => {
      const rgba = parseFillColor(css)!;
      fillRectPixels(js, x0, y0, x1, y1, r, rgba);
      q.set([x0, y0, x1, y1, r, ...rgba], 9 * i);
    });
    k.fillRects(buf, bw, bh, ends, at, fills.length, box);
    expect([...words(buf, bw * bh)]).toEqual([...js.buf]);
    expect([...words(ends, bh)]).toEqual([...js.rowEnd]);
    expect([...words(box, 4)]).toEqual([0, 0, bw - 1, bh - 1]);
  });
});

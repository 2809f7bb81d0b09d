import { describe, expect, it } from "vitest";
import { cornerCoverage, fillRectPixels, over, overSame, packPixel, parseFillColor, rowSpans, setShape, spanHits, unpackPixel } from "./pixelFill";

// coverage of a pixel by a rectangle, exactly, or by a rounded one, by 32 x 32 samples
function refCoverage(px: number, py: number, x0: number, y0: number, x1: number, y1: number, r: number): number {
  const rad = Math.min(r, (x1 - x0) / 2, (y1 - y0) / 2);
  const span = (a0: number, a1: number, p: number) => Math.max(0, Math.min(a1, p + 1) - Math.max(a0, p));
  if (rad <= 0) return span(x0, x1, px) * span(y0, y1, py);
  let hit = 0;
  const N = 32;
  for (let i = 0; i < N; i++) {
    for (let j = 0; j < N; j++) {
      const x = px + (i + 0.5) / N, y = py + (j + 0.5) / N;
      if (x < x0 || x > x1 || y < y0 || y > y1) continue;
      const cx = x < x0 + rad ? x0 + rad : x > x1 - rad ? x1 - rad : x;
      const cy = y < y0 + rad ? y0 + rad : y > y1 - rad ? y1 - rad : y;
      if ((x - cx) ** 2 + (y - cy) ** 2 <= rad * rad) hit++;
    }
  }
  return hit / (N * N);
}

const buffer = (bw: number, bh: number) => ({ buf: new Int32Array(bw * bh), bw, bh });

describe("pixel fills", () => {
  it.each([
    ["#1e90ff", [30, 144, 255, 1]],
    ["#1e90ff80", [30, 144, 255, 128 / 255]],
    ["rgba(10, 20, 30, 0.25)", [10, 20, 30, 0.25]],
    ["rgb(1,2,3)", [1, 2, 3, 1]],
    ["rgba(10,20,30,.5)", [10, 20, 30, 0.5]],
  ])("reads %s", (css, want) => {
    expect([...parseFillColor(css)!]).toEqual(want);
  });

  it.each(["red", "hsl(0, 50%, 50%)", "", "#12"])("leaves %j to the canvas", (css) => {
    expect(parseFillColor(css)).toBeNull();
  });

  // x0, y0, x1, y1, radius: whole pixels, fractional edges, rounded corners, a shape cut by the buffer's edges
  it.each([
    [2, 2, 10, 8, 0],
    [1.3, 2.6, 9.8, 7.25, 0],
    [0.5, 0.5, 12.5, 10.5, 3],
    [2.2, 1.7, 14.9, 11.1, 2.5],
    [-3.4, -2.2, 6.6, 4.8, 1],
    [5.25, 5.5, 5.75, 6.25, 0],
  ])("covers each pixel as much as the shape (%d, %d)-(%d, %d) r %d does", (x0, y0, x1, y1, r) => {
    const pb = buffer(14, 12);
    fillRectPixels(pb, x0, y0, x1, y1, r, parseFillColor("#ff0000")!);
    for (let py = 0; py < pb.bh; py++) {
      for (let px = 0; px < pb.bw; px++) {
        const [red, , , a] = unpackPixel(pb.buf[py * pb.bw + px]);
        const want = refCoverage(px, py, x0, y0, x1, y1, r);
        // square edges are exact to the rounding; arcs are within a tenth of a pixel's area
        expect(Math.abs(a / 255 - want)).toBeLessThanOrEqual(r > 0 ? 0.1 : 1 / 255 + 1e-9);
        if (a > 0) expect(red).toBe(255);
      }
    }
  });

  it("lays a translucent fill over what the buffer holds", () => {
    const pb = buffer(4, 1);
    pb.buf[1] = packPixel(0, 0, 255, 255);
    pb.buf[2] = packPixel(0, 0, 255, 128);
    fillRectPixels(pb, 0, 0, 3, 1, 0, parseFillColor("rgba(255,0,0,0.5)")!);
    expect(unpackPixel(pb.buf[0])).toEqual([255, 0, 0, 128]);
    expect(unpackPixel(pb.buf[1])).toEqual([128, 0, 127, 255]);
    const [r, g, b, a] = unpackPixel(pb.buf[2]);
    // 0.5 over 0.5: alpha 0.75, red two thirds
    expect(a).toBe(192);
    expect([Math.abs(r - 170) <= 1, g, Math.abs(b - 85) <= 1]).toEqual([true, 0, true]);
    expect(pb.buf[3]).toBe(0);
  });

  it.each([
    [packPixel(10, 20, 30, 255), packPixel(200, 200, 200, 255), packPixel(10, 20, 30, 255)],
    [packPixel(10, 20, 30, 0), packPixel(200, 200, 200, 255), packPixel(200, 200, 200, 255)],
    [packPixel(10, 20, 30, 100), 0, packPixel(10, 20, 30, 100)],
  ])("source-over of %d onto %d", (s, d, want) => {
    expect(over(s, d)).toBe(want);
  });

  it("lays a colour over itself as the full blend does, by alpha alone", () => {
    // every pair of alphas, in a colour with the sign bit's byte set; the pairs that differ are
    // gathered and compared once, since an expect per pair is slow on a loaded machine
    const off: string[] = [];
    for (let sa = 1; sa < 255; sa++) {
      for (let da = 1; da < 256; da++) {
        const s = packPixel(250, 128, 3, sa), d = packPixel(250, 128, 3, da);
        const got = unpackPixel(overSame(s, d)), want = unpackPixel(over(s, d));
        if (got[0] !== 250 || got[1] !== 128 || got[2] !== 3 || Math.abs(got[3] - want[3]) > 1) off.push(`${sa} over ${da}: ${got} against ${want}`);
      }
    }
    expect(off).toEqual([]);
  });

  // x0, y0, x1, y1, radius: quarter and odd sub-pixel edges, a radius cut to half the width or the
  // height, arcs spanning several pixels, a shape reaching past the origin
  it.each([
    [0.5, 0, 12.5, 12, 1],
    [0.37, 0.81, 6.02, 12.66, 1],
    [1.25, 2.75, 5.25, 4.25, 3],
    [0.1, 0.9, 15.3, 9.7, 4.6],
    [-1.7, -0.3, 3.9, 8.4, 2.2],
    [2, 2, 9, 9, 3.5],
    // a radius of a short profile bar, half its length: arcs meeting at the middle
    [16.5, 780, 22.1378, 792, 2.8189],
  ])("counts the samples of (%d, %d)-(%d, %d) r %d by spans as one by one", (x0, y0, x1, y1, r) => {
    const rad = Math.min(r, (x1 - x0) / 2, (y1 - y0) / 2);
    const cxl = x0 + rad, cxr = x1 - rad, cyt = y0 + rad, cyb = y1 - rad;
    const off: string[] = [];
    setShape(x0, y0, x1, y1, rad);
    for (let py = Math.floor(y0); py < Math.ceil(y1); py++) {
      rowSpans(py);
      for (let px = Math.floor(x0); px < Math.ceil(x1); px++) {
        const want = cornerCoverage(px, py, x0, y0, x1, y1, rad, cxl, cxr, cyt, cyb), got = spanHits(px) / 16;
        if (got !== want) off.push(`(${px}, ${py}): ${got} against ${want}`);
      }
    }
    expect(off).toEqual([]);
  });

  it("gives the same pixels when it keeps the rows' written ends as when it reads every pixel", () => {
    // fills left to right, a shared edge column, one going back over another, rounded and square,
    // one cut by the buffer's edge
    const fills: [number, number, number, number, number, string][] = [
      [0.5, 0.5, 6.5, 9.5, 1, "rgba(59,130,246,0.6)"],
      [6.5, 0, 11.25, 12, 0, "rgba(34,197,94,0.8)"],
      [11.25, 2.4, 19.7, 7.6, 2, "#ef4444"],
      [3.2, 3.3, 14.8, 5.9, 1.5, "rgba(245,158,11,0.5)"],
      [17, -2, 23, 4, 1, "rgba(168,85,247,0.7)"],
      [1, 10, 21.6, 12, 0.75, "rgba(255,255,255,0.3)"],
    ];
    const plain = buffer(20, 12);
    const kept = { ...buffer(20, 12), rowEnd: new Int32Array(12).fill(-1) };
    for (const [x0, y0, x1, y1, r, css] of fills) {
      fillRectPixels(plain, x0, y0, x1, y1, r, parseFillColor(css)!);
      fillRectPixels(kept, x0, y0, x1, y1, r, parseFillColor(css)!);
    }
    expect([...kept.buf]).toEqual([...plain.buf]);
    // nothing lies right of a row's end, which is at most the last column a fill reached
    const off: string[] = [];
    for (let y = 0; y < 12; y++) {
      for (let x = kept.rowEnd[y] + 1; x < 20; x++) if (kept.buf[y * 20 + x] !== 0) off.push(`(${x}, ${y})`);
    }
    expect(off).toEqual([]);
    expect(Math.max(...kept.rowEnd)).toBe(19);
  });
});

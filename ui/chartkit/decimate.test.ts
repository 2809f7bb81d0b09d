import { describe, expect, it } from "vitest";
import { aggregateOhlc, decimateColumns, decimateMinMax, makeColumnBuckets, makeOhlcBuckets, makeReduced } from "./decimate";
import { lowerBound, upperBound, visibleIndexRange } from "./data";

describe("line decimation", () => {
  it("keeps each pixel column's minimum and maximum in the order they occur", () => {
    // 10 points per pixel column (x step 0.1 px), a spike in the middle of column 1
    const n = 30;
    const xs = Float64Array.from({ length: n }, (_, i) => i);
    const ys = Float64Array.from({ length: n }, (_, i) => Math.sin(i));
    ys[14] = 50;
    ys[17] = -50;
    const out = decimateMinMax(xs, ys, 0, n, 0.1, 0, makeReduced(4));
    expect(out.count).toBe(6);
    for (let col = 0; col < 3; col++) {
      const slice = Array.from(ys.subarray(col * 10, col * 10 + 10));
      const kept = [out.value[2 * col], out.value[2 * col + 1]];
      expect(kept).toContain(Math.max(...slice));
      expect(kept).toContain(Math.min(...slice));
      expect(out.index[2 * col]).toBeLessThan(out.index[2 * col + 1]);
    }
    expect([out.value[2], out.value[3]]).toEqual([50, -50]);
  });
  it("skips NaN and keeps single points once", () => {
    const xs = Float64Array.from([0, 1, 2, 3]);
    const ys = Float64Array.from([1, NaN, 3, 4]);
    const out = decimateMinMax(xs, ys, 0, 4, 10, 0, makeReduced());
    expect(Array.from(out.value.subarray(0, out.count))).toEqual([1, 3, 4]);
  });
});

describe("column decimation", () => {
  it("merges a pixel column into one bar spanning its extremes and the zero line", () => {
    const xs = Float64Array.from([0, 0.3, 0.6, 1.2, 1.5]);
    const ys = Float64Array.from([5, -2, 9, 3, 4]);
    const out = decimateColumns(xs, ys, 0, 5, 1, 0, makeColumnBuckets(1));
    expect(out.count).toBe(2);
    expect([out.lo[0], out.hi[0], out.index[0]]).toEqual([-2, 9, 2]);
    expect([out.lo[1], out.hi[1], out.index[1]]).toEqual([0, 4, 4]);
  });
});

describe("candle aggregation", () => {
  it("takes the first open, highest high, lowest low and last close per column", () => {
    const xs = Float64Array.from([0, 0.5, 1, 1.5]);
    const o = Float64Array.from([10, 11, 20, 21]);
    const h = Float64Array.from([12, 15, 22, 30]);
    const l = Float64Array.from([9, 8, 19, 18]);
    const c = Float64Array.from([11, 13, 21, 25]);
    const out = aggregateOhlc(xs, o, h, l, c, 0, 4, 1, 0, makeOhlcBuckets(1));
    expect(out.count).toBe(2);
    expect([out.o[0], out.h[0], out.l[0], out.c[0]]).toEqual([10, 15, 8, 13]);
    expect([out.o[1], out.h[1], out.l[1], out.c[1]]).toEqual([20, 30, 18, 25]);
  });
});

describe("visible index range", () => {
  const xs = Float64Array.from([10, 20, 30, 40, 50]);
  it("finds bounds by binary search", () => {
    expect(lowerBound(xs, 5, 30)).toBe(2);
    expect(upperBound(xs, 5, 30)).toBe(3);
    expect(lowerBound(xs, 5, 99)).toBe(5);
  });
  it("widens by one point on each side and clamps to the data", () => {
    expect(visibleIndexRange(xs, 5, 25, 35)).toEqual([1, 4]);
    expect(visibleIndexRange(xs, 5, 0, 5)).toEqual([0, 1]);
    expect(visibleIndexRange(xs, 5, 60, 70)).toEqual([4, 5]);
    expect(visibleIndexRange(xs, 0, 0, 1)).toEqual([0, 0]);
  });
});

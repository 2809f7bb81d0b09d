import { describe, expect, it } from "vitest";
import { buildColorLut, colorWord, colorizeInto, flattenLut, lutIndex } from "./heatmap";
import { UniformHeatmapDataSeries } from "./data";

// LUT words are little-endian RGBA: R in the low byte.
const rgba = (w: number) => [w & 255, (w >>> 8) & 255, (w >>> 16) & 255, w >>> 24];

describe("colour map lookup", () => {
  const stops = [
    { offset: 0, color: "transparent" },
    { offset: 0.5, color: "#ff0000" },
    { offset: 1, color: "#0000ff" },
  ];
  const lut = buildColorLut(stops, 101);
  it("interpolates between stops", () => {
    expect(rgba(lut[0])).toEqual([0, 0, 0, 0]);
    expect(rgba(lut[50])).toEqual([255, 0, 0, 255]);
    expect(rgba(lut[75])).toEqual([128, 0, 128, 255]);
    expect(rgba(lut[100])).toEqual([0, 0, 255, 255]);
  });
  it("puts values above the maximum at the top colour, below the minimum at the first, NaN nowhere", () => {
    expect(lutIndex(500, 0, 100, 101)).toBe(100);
    expect(lutIndex(-5, 0, 100, 101)).toBe(0);
    expect(lutIndex(NaN, 0, 100, 101)).toBe(-1);
    expect(lutIndex(50, 0, 100, 101)).toBe(50);
  });
  it("colours a grid with the top row first, NaN cells transparent and out-of-range cells clamped", () => {
    // 2 x 2: row 0 (lowest) = [0, 100], row 1 = [NaN, 1000]
    const z = Float64Array.from([0, 100, NaN, 1000]);
    const out = new Uint32Array(4);
    colorizeInto(z, 2, 2, lut, 0, 100, out);
    expect(rgba(out[0])).toEqual([0, 0, 0, 0]); // NaN, image top-left
    expect(rgba(out[1])).toEqual([0, 0, 255, 255]); // 1000 > maximum: top colour
    expect(rgba(out[2])).toEqual([0, 0, 0, 0]); // 0: first stop (transparent)
    expect(rgba(out[3])).toEqual([0, 0, 255, 255]);
  });
});

describe("colours laid over an opaque backdrop", () => {
  const backdrop = colorWord("#102030");
  it("reads a colour text as a table word", () => {
    expect(rgba(backdrop)).toEqual([16, 32, 48, 255]);
  });
  it.each([
    ["transparent gives the backdrop", [200, 100, 50, 0], [16, 32, 48, 255]],
    ["opaque keeps its colour", [200, 100, 50, 255], [200, 100, 50, 255]],
    ["half alpha lies halfway", [255, 0, 255, 128], [136, 16, 152, 255]],
  ])("%s", (_what, word, want) => {
    const [r, g, b, a] = word;
    const lut = Uint32Array.of(((a << 24) | (b << 16) | (g << 8) | r) >>> 0);
    expect(rgba(flattenLut(lut, backdrop)[0])).toEqual(want);
  });
  it("gives empty cells the backdrop and leaves no see-through pixel (top row first)", () => {
    const lut = flattenLut(buildColorLut([{ offset: 0, color: "transparent" }, { offset: 1, color: "rgba(255,0,0,0.5)" }], 11), backdrop);
    const out = new Uint32Array(4);
    colorizeInto(Float64Array.from([0, 10, NaN, 5]), 2, 2, lut, 0, 10, out, 2, backdrop);
    expect(Array.from(out, rgba)).toEqual([
      [16, 32, 48, 255], // NaN
      [44, 24, 36, 255], // 5: a quarter-alpha red
      [16, 32, 48, 255], // 0: the transparent stop
      [136, 16, 24, 255], // 10: half-alpha red
    ]);
  });
});

describe("UniformHeatmapDataSeries", () => {
  it("reports its dimensions and sets values in place", () => {
    const ds = new UniformHeatmapDataSeries(undefined, { xStart: 10, xStep: 2, yStart: 100, yStep: 5, zValues: [[1, 2, 3], [4, 5, 6]] });
    expect([ds.arrayWidth, ds.arrayHeight]).toEqual([3, 2]);
    const buffer = ds.getNativeZValues();
    const v0 = ds.zVersion;
    ds.setZValue(1, 2, 60);
    ds.setZValues([[7, 8, 9], [10, 11, 12]]);
    expect(ds.getNativeZValues()).toBe(buffer);
    expect(ds.getZValue(1, 0)).toBe(10);
    expect(ds.zVersion).toBeGreaterThan(v0);
    expect(ds.getXRange()).toMatchObject({ min: 10, max: 16 });
    expect(ds.getWindowedYRange()).toMatchObject({ min: 100, max: 110 });
  });
  it("keeps its store for a smaller grid and hands it to the next series once deleted", () => {
    const a = new UniformHeatmapDataSeries(undefined, { zValues: [[1, 2, 3], [4, 5, 6], [7, 8, 9]] });
    const store = a.getNativeZValues().buffer;
    a.setZValues([[1, 2], [3, 4]]);
    expect(a.getNativeZValues().buffer).toBe(store);
    expect(a.getZValues()).toEqual([[1, 2], [3, 4]]);
    a.delete();
    expect([a.arrayWidth, a.arrayHeight]).toEqual([0, 0]);
    const b = new UniformHeatmapDataSeries(undefined, { zValues: [[5, NaN], [6, 7], [8, 9]] });
    expect(b.getNativeZValues().buffer).toBe(store);
    expect(b.getZValues()).toEqual([[5, NaN], [6, 7], [8, 9]]);
    b.delete();
  });
});

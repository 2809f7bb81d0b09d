import { describe, expect, it } from "vitest";
import { EDataChangeType, NumberRange, parseColorToUIntArgb } from "./core";
import { OhlcDataSeries, XyDataSeries } from "./data";

describe("OhlcDataSeries", () => {
  it("appends, updates in place, clears and reports its windowed range", () => {
    const ds = new OhlcDataSeries(undefined, { isSorted: true });
    const seen: EDataChangeType[] = [];
    ds.dataChanged.subscribe((t) => seen.push(t));
    ds.appendRange([1, 2, 3], [10, 11, 12], [15, 16, 30], [5, 6, 7], [11, 12, 13]);
    ds.append(4, 13, 14, 1, 12);
    ds.update(3, 13, 20, 2, 19);
    expect(ds.count()).toBe(4);
    expect(Array.from(ds.getNativeCloseValues())).toEqual([11, 12, 13, 19]);
    expect(Array.from(ds.getNativeXValues())).toEqual([1, 2, 3, 4]);
    expect(ds.getWindowedYRange(new NumberRange(1.5, 2.5))).toMatchObject({ min: 5, max: 30 });
    ds.clear();
    expect(ds.count()).toBe(0);
    expect(seen).toEqual([EDataChangeType.Append, EDataChangeType.Append, EDataChangeType.Update, EDataChangeType.Clear]);
  });
  it("grows past its first capacity without losing values", () => {
    const ds = new XyDataSeries(undefined);
    const n = 5000;
    ds.appendRange(Float64Array.from({ length: n }, (_, i) => i), Float64Array.from({ length: n }, (_, i) => i * 2));
    for (let i = 0; i < 100; i++) ds.append(n + i, 1);
    expect(ds.count()).toBe(n + 100);
    expect(ds.getNativeYValues()[4999]).toBe(9998);
    expect(ds.getXRange()).toMatchObject({ min: 0, max: n + 99 });
  });
});

describe("parseColorToUIntArgb", () => {
  it.each([
    ["#22c55e", 0xff22c55e],
    ["#22c55e59", 0x5922c55e],
    ["#abc", 0xffaabbcc],
    ["rgba(34,197,94,0.5)", 0x8022c55e],
    ["rgb(0, 0, 255)", 0xff0000ff],
    ["transparent", 0],
  ])("%s", (text, argb) => {
    expect(parseColorToUIntArgb(text)).toBe(argb >>> 0);
  });
});

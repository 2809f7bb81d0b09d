import { describe, expect, it } from "vitest";
import { tpoResetRanges } from "./TpoLayer";

const bars = (n: number) => Array.from({ length: n }, (_, i) => ({ x: i * 60, o: 10, h: 10 + i, l: 10 - i, c: 10 }));

describe("reset view", () => {
  it.each([
    ["40 bars show all 40", 40, { min: 0, max: 39 * 60 }],
    ["200 bars show the last 97", 200, { min: 103 * 60, max: 199 * 60 }],
  ])("%s", (_n, count, x) => {
    expect(tpoResetRanges(bars(count), [])!.x).toEqual(x);
  });

  it("widens the price span by 5 % each side and takes in the profiles' extremes", () => {
    const r = tpoResetRanges(bars(1), [{ lowPrice: 0, highPrice: 20 } as never])!;
    expect(r.y).toEqual({ min: -1, max: 21 });
    expect(tpoResetRanges([{ x: 0, o: 5, h: 5, l: 5, c: 5 }], [])!.y).toEqual({ min: 4, max: 6 });
    expect(tpoResetRanges([], [])).toBeNull();
  });
});

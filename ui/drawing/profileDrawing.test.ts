import { describe, expect, it } from "vitest";
import { anchoredPriceRange, nakedPocEnd, profileRowCount, simpleProfile } from "./profileDrawing";

const bar = (x: number, l: number, h: number, v?: number, vb?: number, vs?: number) => ({ x, o: l, h, l, c: h, v, vb, vs });

describe("simple profile", () => {
  it("spreads each bar's volume over the rows it overlaps and finds POC and value area", () => {
    // rows of 10 between 100 and 140
    const bars = [bar(0, 100, 120, 20), bar(60, 110, 120, 30), bar(120, 130, 140, undefined, 5, 5), bar(999, 100, 140, 1000)];
    const p = simpleProfile(bars, 0, 120, 100, 140, 4, 70);
    expect(p.volumes).toEqual([10, 40, 0, 10]);
    expect(p.pocRow).toBe(1);
    expect(p.poc).toBe(115);
    // 70 % of 60 = 42: the POC row (40) then the row below (10 >= 0)
    expect([p.vaLo, p.vaHi, p.val, p.vah]).toEqual([0, 1, 100, 120]);
    expect(p.found).toBe(true);
  });
  it("ties go to the lowest row; bars without volume or range add nothing", () => {
    const p = simpleProfile([bar(0, 100, 120, 20), bar(1, 105, 105, 50), bar(2, 100, 120, 0)], 0, 10, 100, 120, 2);
    expect(p.volumes).toEqual([10, 10]);
    expect(p.pocRow).toBe(0);
  });
  it("without any volume nothing is found", () => {
    const p = simpleProfile([bar(0, 100, 120)], 0, 10, 100, 120, 6);
    expect(p.found).toBe(false);
    expect(p.max).toBe(1);
  });
  it.each([[undefined, 24], [3, 6], [100, 64], [10.6, 11]])("rows %s -> %s", (v, want) => expect(profileRowCount(v)).toBe(want));
});

describe("anchored frame and naked POC", () => {
  const bars = [bar(0, 90, 110), bar(60, 95, 130), bar(120, 80, 100), bar(180, 120, 125)];
  it("takes the bars' extremes in the window, else the visible range, else the anchor ± 1", () => {
    expect(anchoredPriceRange(bars, 60, 120, null, 0)).toEqual({ low: 80, high: 130 });
    expect(anchoredPriceRange(bars, 500, 600, { min: 1, max: 2 }, 0)).toEqual({ low: 1, high: 2 });
    expect(anchoredPriceRange([], 0, 1, null, 50)).toEqual({ low: 49, high: 51 });
  });
  it("ends at the first later bar trading at the POC, else at the last bar", () => {
    expect(nakedPocEnd(bars, 0, 98)).toBe(60);
    expect(nakedPocEnd(bars, 0, 140)).toBe(180);
    expect(nakedPocEnd(bars, 180, 128)).toBe(180);
  });
});

describe("row colours", () => {
  it("scheme colours given as rgb() take the row's opacity", async () => {
    const { rgba } = await import("./paintUtil");
    expect(rgba("rgb(255, 140, 0)", 0.4)).toBe("rgba(255,140,0,0.4)");
    expect(rgba("#ff8c00", 0.4)).toBe("rgba(255,140,0,0.4)");
    expect(rgba("red", 0.4)).toBe("red");
  });
});

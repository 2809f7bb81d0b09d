import { describe, expect, it } from "vitest";
import type { IndicatorBar } from "../../indicators";
import {
  classifyProfileShape,
  computeRangeVolumeProfile,
  computeSessionVolumeProfiles,
  periodOf,
  type ProfileRow,
  type VolumeProfileSession,
} from "./volumeProfile";

const utc = (y: number, mo: number, d: number, h = 0, mi = 0) => Date.UTC(y, mo - 1, d, h, mi) / 1000;
const MON = utc(2024, 1, 1); // a Monday

/** A bar at x with cluster rows given as [price, buy, sell] triples. */
function bar(x: number, rows: [number, number, number][], hl?: [number, number], extra: Partial<IndicatorBar> = {}): IndicatorBar {
  const ps = rows.map((r) => r[0]);
  const [h, l] = hl ?? [Math.max(...ps, 0), Math.min(...ps, 0)];
  return { x, o: l, h, l, c: h, vp: { p: ps, b: rows.map((r) => r[1]), s: rows.map((r) => r[2]) }, ...extra };
}

const run = (bars: IndicatorBar[], vp: Record<string, unknown>, ctx: Record<string, number> = { clusterPriceStep: 1 }, step = 1) =>
  (computeSessionVolumeProfiles(bars, { volumeProfile: { enabled: true, ...vp } }, ctx, step).volumeProfileLines ?? []) as VolumeProfileSession[];
const rows = (s: VolumeProfileSession) => s.volumeByPrice.map((r) => [r.price, r.volume]);

describe("periods in UTC", () => {
  it.each([
    ["M1", utc(2024, 1, 3, 10, 7) + 30, 0, utc(2024, 1, 3, 10, 7), utc(2024, 1, 3, 10, 8)],
    ["M5", utc(2024, 1, 3, 10, 7), 0, utc(2024, 1, 3, 10, 5), utc(2024, 1, 3, 10, 10)],
    ["M15", utc(2024, 1, 3, 10, 44), 0, utc(2024, 1, 3, 10, 30), utc(2024, 1, 3, 10, 45)],
    ["M30", utc(2024, 1, 3, 10, 44), 0, utc(2024, 1, 3, 10, 30), utc(2024, 1, 3, 11, 0)],
    ["H1", utc(2024, 1, 3, 10, 44), 0, utc(2024, 1, 3, 10), utc(2024, 1, 3, 11)],
    ["H4", utc(2024, 1, 3, 11, 59), 0, utc(2024, 1, 3, 8), utc(2024, 1, 3, 12)],
    ["D1 before the start hour", utc(2024, 1, 3, 3), 8, utc(2024, 1, 2, 8), utc(2024, 1, 3, 8)],
    ["D1 at the start hour", utc(2024, 1, 3, 8), 8, utc(2024, 1, 3, 8), utc(2024, 1, 4, 8)],
    ["W1 on Monday before the hour", utc(2024, 1, 8, 5), 8, utc(2024, 1, 1, 8), utc(2024, 1, 8, 8)],
    ["W1 on Sunday", utc(2024, 1, 7, 23), 0, MON, utc(2024, 1, 8)],
    ["MN on 31 January", utc(2024, 1, 31, 23), 0, utc(2024, 1, 1), utc(2024, 2, 1)],
    ["MN on 1 January before the hour", utc(2024, 1, 1, 2), 5, utc(2023, 12, 1, 5), utc(2024, 1, 1, 5)],
    ["an unknown type", 1234, 0, 1234, 1234],
  ])("%s", (name, x, hour, start, end) => {
    expect(periodOf(x, String(name).split(" ")[0], hour)).toEqual({ start, end });
  });

  it("reads the session start hour rounded and clamped: 23.6 is 23", () => {
    const s = run([bar(utc(2024, 1, 3, 22), [[100, 1, 0]])], { sessionStartUtcHour: 23.6 });
    expect([s[0].sessionStartX, s[0].sessionEndX]).toEqual([utc(2024, 1, 2, 23), utc(2024, 1, 3, 23)]);
  });

  it("keeps the newest maxPeriodsBack periods and drops an empty newest one without bringing an older back", () => {
    const days = Array.from({ length: 150 }, (_, d) => bar(MON + d * 86400, [[100, 1, 1]]));
    expect(run(days, { maxPeriodsBack: 20 }).map((s) => s.sessionStartX)).toEqual(days.slice(-20).map((b) => b.x));
    const quiet: IndicatorBar = { x: MON + 150 * 86400, o: 1, h: 1, l: 1, c: 1, v: 0 };
    const out = run([...days, quiet], { maxPeriodsBack: 20 });
    expect(out.map((s) => s.sessionStartX)).toEqual(days.slice(-19).map((b) => b.x));
    expect(run(days, { maxPeriodsBack: 0 })).toHaveLength(1);
    expect(run(days, { maxPeriodsBack: 500 })).toHaveLength(100);
  });

  it("CustomBars takes the last N bars as one period from the first to the last bar's open time", () => {
    const bars = Array.from({ length: 10 }, (_, i) => bar(MON + i * 60, [[100 + i, 1, 0]]));
    const [s] = run(bars, { periodType: "CustomBars", customBarsCount: 4 });
    expect([s.sessionStartX, s.sessionEndX, s.startBarIdx, s.endBarIdx, s.volumeByPrice.length]).toEqual([bars[6].x, bars[9].x, 6, 9, 4]);
  });

  it("gives nothing when the record is missing or off, or without bars", () => {
    const b = [bar(MON, [[1, 1, 1]])];
    expect(computeSessionVolumeProfiles(b, {}, {}, 1)).toEqual({});
    expect(computeSessionVolumeProfiles(b, { volumeProfile: { enabled: false } }, {}, 1)).toEqual({});
    expect(computeSessionVolumeProfiles([], { volumeProfile: { enabled: true } }, {}, 1)).toEqual({});
  });
});

describe("binning", () => {
  it("snaps to the step, groups rows, adds buy and sell, and counts a bar without rows at its close", () => {
    const bars = [
      bar(MON, [[100.2, 1, 2], [100.7, 3, 4], [101.0, 5, 0]]),
      { x: MON + 60, o: 99, h: 103, l: 99, c: 103.1, v: 1200 },
      { x: MON + 120, o: 99, h: 103, l: 99, c: 99, v: 0 },
      { ...bar(MON + 180, [[104, 7, 0]]), vp: { p: [104], b: [7] } as never },
    ];
    const [s] = run(bars, { priceLevelGrouping: 4 }, { clusterPriceStep: 0.5 });
    // 100.2 -> 100 and 100.7 -> 100.5 both land on 100; 101 -> 102 (halves go up); 103.1 -> 103 -> 104
    expect(rows(s)).toEqual([[100, 10], [102, 5], [104, 1207]]);
    expect([s.priceStepPerBar, s.totalVolume, s.maxVolume, s.highPrice, s.lowPrice]).toEqual([2, 1222, 1207, 104, 100]);
  });

  it.each([
    ["the cluster step first", { clusterPriceStep: 2, tickSize: 5 }, 1, [[102, 1]]],
    ["then the tick size", { tickSize: 5 }, 1, [[100, 1]]],
    ["then the given step", {}, 0.25, [[101.25, 1]]],
  ])("the row step takes %s", (_n, ctx, step, expected) => {
    expect(rows(run([bar(MON, [[101.2, 1, 0]])], {}, ctx as never, step)[0])).toEqual(expected);
  });
});

describe("POC and value area", () => {
  const profile = (vols: number[], vp: Record<string, unknown> = {}) =>
    run([bar(MON, vols.map((v, i) => [100 + i, v, 0] as [number, number, number]))], vp)[0];

  it.each([
    ["grows to the larger neighbour", [5, 10, 30, 20, 5], 70, 102, 103],
    ["takes the lower row on equal neighbours", [10, 10, 40, 10, 10], 70, 100, 102],
    ["clamps 30 % to 50 %", [10, 10, 40, 10, 10], 30, 102, 102],
    ["clamps 99 % to 95 %", [1, 10, 40, 10, 38], 99, 101, 104],
    ["on equal zero volumes takes the lower row, then runs on upwards", [0, 50, 0, 0, 50], 95, 100, 104],
  ])("%s", (_n, vols, pct, val, vah) => {
    const s = profile(vols, { valueAreaPct: pct });
    expect([s.val, s.vah]).toEqual([val, vah]);
  });

  it("on a tie the POC is the row that received volume first", () => {
    const s = run([bar(MON, [[105, 5, 0]]), bar(MON + 60, [[101, 5, 0], [103, 1, 0]])], {})[0];
    expect(s.poc).toBe(105);
    const t = run([bar(MON, [[103, 5, 0], [101, 5, 0]])], {})[0];
    expect(t.poc).toBe(101);
  });
});

describe("naked POC rays", () => {
  const day = (d: number, poc: number, hl: [number, number]) => bar(MON + d * 86400, [[poc, 10, 0], [poc - 1, 1, 0]], hl);

  it("end at the first later bar that trades at the POC, searching at most 1000 bars", () => {
    const later = Array.from({ length: 1002 }, (_, i) => bar(MON + 86400 + i * 60, [[200, 1, 0]], [201, 199]));
    later[1000] = bar(later[1000].x, [[100, 1, 0]], [101, 99]);
    const bars = [day(0, 100, [101, 99]), ...later];
    const out = run(bars, { extendNakedPOC: true });
    expect(out[0].pocRayEndX).toBe(bars[bars.length - 1].x);
    expect(out[0].vahValRayEndX).toBeUndefined();
    later[999] = bar(later[999].x, [[100, 1, 0]], [101, 99]);
    expect(run([day(0, 100, [101, 99]), ...later], { extendNakedPOC: true })[0].pocRayEndX).toBe(later[999].x);
  });

  it("of the newest period end at the last bar; without the option every ray ends with its period", () => {
    const bars = [day(0, 100, [101, 99]), day(1, 100, [101, 99]), bar(MON + 86400 + 60, [[100, 1, 0]], [101, 99])];
    const on = run(bars, { extendNakedPOC: true });
    expect(on.map((s) => [s.pocRayEndX, s.vahValRayEndX])).toEqual([[bars[1].x, undefined], [bars[2].x, bars[2].x]]);
    const off = run(bars, {});
    expect(off.map((s) => [s.pocRayEndX, s.vahValRayEndX])).toEqual([[MON + 86400, undefined], [MON + 2 * 86400, undefined]]);
  });
});

describe("shape classes", () => {
  const r = (vols: number[]): ProfileRow[] => vols.map((v, i) => ({ price: 100 + i, volume: v }));
  it.each([
    ["PShape", [10, 10, 80], 102],
    ["BShape", [80, 10, 10], 100],
    ["DShape", [33, 34, 33], 101],
    ["DoubleDShape", [20, 15, 20, 15, 15, 15], 100],
    ["BellShape", [5, 5, 40, 40, 5, 5], 102.5],
    ["InvertedBell", [22, 22, 6, 6, 22, 22], 102.5],
    ["none", [10, 80], 101],
    ["none", [0, 0, 0], 101],
  ])("%s from %j", (shape, vols, poc) => {
    const rows = r(vols);
    expect(classifyProfileShape(rows, poc, rows[rows.length - 1].price, rows[0].price)).toBe(shape);
  });

  it("is none for a flat range", () => {
    expect(classifyProfileShape(r([1, 2, 3]), 100, 100, 100)).toBe("none");
  });
});

describe("range profiles", () => {
  const bars = [
    bar(MON, [[100, 1, 0]], [101, 99]),
    bar(MON + 60, [[112, 3, 0], [115, 3, 0]], [120, 111]),
    bar(MON + 120, [[105, 2, 0], [108, 4, 0], [112, 9, 0]], [115, 105]),
    bar(MON + 180, [[106, 1, 0]], [107, 105]),
  ];

  it("takes the bars in the window and, with both bounds, skips the bars and rows outside them", () => {
    const s = computeRangeVolumeProfile(bars, { startX: MON + 60, endX: MON + 120, priceMin: 100, priceMax: 110 }, { valueAreaPct: 70 }, { clusterPriceStep: 1 })!;
    expect(rows(s)).toEqual([[105, 2], [108, 4]]);
    expect([s.sessionStartX, s.sessionEndX, s.pocRayEndX, s.startBarIdx, s.endBarIdx, s.poc]).toEqual([MON + 120, MON + 120, MON + 120, 2, 2, 108]);
    expect(s.vahValRayEndX).toBeUndefined();
  });

  it("without bounds takes every row of the window's bars", () => {
    const s = computeRangeVolumeProfile(bars, { startX: MON, endX: MON + 180 }, { priceLevelGrouping: 2 }, {}, 1)!;
    expect(rows(s)).toEqual([[100, 1], [106, 3], [108, 4], [112, 12], [116, 3]]);
    expect([s.startBarIdx, s.endBarIdx, s.pattern]).toEqual([0, 3, "PShape"]);
  });

  it.each([
    ["no bars", [], { startX: 0, endX: 1e12 }],
    ["no bar in the window", bars, { startX: 0, endX: 10 }],
    ["no row inside the bounds", [bar(MON, [[112, 1, 0]], [112, 109])], { startX: 0, endX: 1e12, priceMin: 100, priceMax: 110 }],
  ])("is null with %s", (_n, b, range) => {
    expect(computeRangeVolumeProfile(b as IndicatorBar[], range, {}, {}, 1)).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import {
  applyTpoMergeGroups,
  computeTpoProfiles,
  mergeTpoSessions,
  tpoLetter,
  tpoParameters,
  tpoSessionStart,
  updateTpoMergeGroups,
  type TpoBar,
  type TpoRow,
  type TpoSession,
} from "./compute";

const DAY = 86_400;
const T0 = Date.UTC(2024, 0, 1) / 1000; // a Monday, 00:00 UTC
const on = (extra: Record<string, unknown> = {}) => ({ tpoProfile: { enabled: true, ticksPerRow: 1, blockMinutes: 30, ...extra } });
const bar = (x: number, l: number, h: number, o = l, c = h): TpoBar => ({ x, o, h, l, c });
const step1 = { clusterPriceStep: 1 };
const one = (bars: TpoBar[], extra?: Record<string, unknown>) => computeTpoProfiles(bars, on(extra), step1).tpoProfiles!;

/** A session record from row counts (block indices 0..count-1 per row). */
function session(start: number, rows: [number, number][], extra: Partial<TpoSession> = {}): TpoSession {
  const tpoByPrice: TpoRow[] = rows.map(([price, count]) => ({ price, count, blockIndices: [...Array(count).keys()], singlePrint: false }));
  return {
    sessionStartX: start, sessionEndX: start + DAY, poc: rows[0][0], vah: rows[0][0], val: rows[0][0], maxCount: 1, blockSec: 1800,
    highPrice: rows[rows.length - 1][0], lowPrice: rows[0][0], openPrice: rows[0][0], closePrice: rows[0][0],
    lastBlockIdx: Math.max(...rows.map((r) => r[1])) - 1, initialBalance: { high: 0, low: 0 }, totalBlocks: 0, tpoByPrice, ...extra,
  };
}

describe("parameters and sessions", () => {
  it.each([
    ["block minutes 0 means 30", { blockMinutes: 0 }, "blockSec", 1800],
    ["block minutes 0.5 gives 60 s", { blockMinutes: 0.5 }, "blockSec", 60],
    ["session hour 30 is used as 23", { sessionStartUtc: 30 }, "sessionHour", 23],
    ["value area 5 % is used as 10 %", { valueAreaPct: 5 }, "valueAreaFraction", 0.1],
    ["value area absent means 68 %", {}, "valueAreaFraction", 0.68],
    ["ticks per row absent means 5", {}, "rowHeight", 5],
    ["initial balance is clamped, not rounded", { initialBalanceCandleCount: 12.5 }, "initialBalanceBlocks", 10],
    ["custom period is daily", { sessionPeriod: "custom" }, "period", "daily"],
  ])("%s", (_n, s, key, want) => {
    expect(tpoParameters(s, step1, undefined)[key as "blockSec"]).toBe(want);
  });

  it("takes the cluster step, else the fallback, else the tick size", () => {
    expect(tpoParameters({ ticksPerRow: 2 }, { clusterPriceStep: 0.5, tickSize: 3 }, 7).rowHeight).toBe(1);
    expect(tpoParameters({ ticksPerRow: 2 }, { tickSize: 3 }, 7).rowHeight).toBe(14);
    expect(tpoParameters({ ticksPerRow: 2 }, { tickSize: 3 }, undefined).rowHeight).toBe(6);
  });

  it.each([
    ["a bar at the session hour opens the day", T0 + DAY, 0, "daily", T0 + DAY],
    ["23:59 belongs to that day", T0 + DAY - 60, 0, "daily", T0],
    ["before the hour is the day before", T0 + 3600, 5, "daily", T0 - DAY + 5 * 3600],
    ["weekly: Monday 04:00 with hour 5 is last week's", T0 + 4 * 3600, 5, "weekly", T0 - 7 * DAY + 5 * 3600],
    ["weekly: Sunday is this week's", T0 + 6 * DAY, 0, "weekly", T0],
  ])("%s", (_n, t, hour, period, want) => {
    expect(tpoSessionStart(t, hour, period)).toBe(want);
  });

  it.each([[0, "A"], [25, "Z"], [26, "a"], [51, "z"], [52, "A"], [53, "B"], [78, "A"]])("block %i is %s", (i, letter) => {
    expect(tpoLetter(i)).toBe(letter);
  });
});

describe("computeTpoProfiles", () => {
  it("gives nothing when disabled or without bars", () => {
    expect(computeTpoProfiles([bar(T0, 1, 2)], { tpoProfile: { enabled: false } }, step1)).toEqual({});
    expect(computeTpoProfiles([], on(), step1)).toEqual({});
    expect(computeTpoProfiles([bar(T0, 1, 2)], {}, step1)).toEqual({});
  });

  it("collects blocks per row from bar ranges, and rows per session", () => {
    const bars = [bar(T0, 100, 102, 100, 101), bar(T0 + 600, 101, 103), bar(T0 + 1800, 102, 102, 102, 102), bar(T0 + DAY, 99, 99)];
    const [a, b] = one(bars);
    expect(a.tpoByPrice.map((r) => [r.price, r.blockIndices])).toEqual([[100, [0]], [101, [0]], [102, [0, 1]], [103, [0]]]);
    expect([a.openPrice, a.closePrice, a.lastBlockIdx, a.totalBlocks, a.maxCount]).toEqual([100, 102, 1, 5, 2]);
    expect([a.sessionStartX, a.sessionEndX, a.blockSec]).toEqual([T0, T0 + DAY, 1800]);
    expect(b.sessionStartX).toBe(T0 + DAY);
  });

  it("reads the cluster prices when a bar has them, snapped to the step then the row", () => {
    const bars: TpoBar[] = [{ ...bar(T0, 0, 1000), vp: { p: [100.4, 100.6, 104] } }];
    const [s] = computeTpoProfiles(bars, on({ ticksPerRow: 2 }), { clusterPriceStep: 1 }).tpoProfiles!;
    expect(s.tpoByPrice.map((r) => r.price)).toEqual([100, 102, 104]);
  });

  it("a bar with a missing low touches nothing, and its session has no record", () => {
    expect(one([bar(T0, Number.NaN, 5)])).toEqual([]);
  });

  it.each([
    // rows [price, blocks], expected poc
    ["largest count wins", [[100, 1], [101, 3], [102, 2]], 101],
    ["equal counts: nearest the middle", [[100, 2], [101, 1], [102, 2], [103, 2], [104, 1]], 102],
    ["equal distance: the lower price", [[100, 5], [110, 3], [120, 5]], 100],
  ])("POC: %s", (_n, rows, poc) => {
    const bars = (rows as [number, number][]).flatMap(([p, n]) => [...Array(n).keys()].map((k) => bar(T0 + k * 1800, p, p)));
    const [s] = computeTpoProfiles(bars.sort((a, b) => a.x - b.x), on(), step1).tpoProfiles!;
    expect(s.poc).toBe(poc);
  });

  it("value area grows one row a step and a tie takes the upper row", () => {
    // counts 2, 3, 4(POC), 3, 1 ; total 13, 50 % target 6.5
    const counts: [number, number][] = [[100, 2], [101, 3], [102, 4], [103, 3], [104, 1]];
    const bars = counts.flatMap(([p, n]) => [...Array(n).keys()].map((k) => bar(T0 + k * 1800, p, p))).sort((a, b) => a.x - b.x);
    const [s] = one(bars, { valueAreaPct: 50 });
    expect([s.poc, s.val, s.vah]).toEqual([102, 102, 103]);
    const [t] = one(bars, { valueAreaPct: 70 });
    expect([t.val, t.vah]).toEqual([101, 103]);
  });

  it("a single-row session: POC, VAH and VAL at the row, poor high and low, no single print", () => {
    const [s] = one([bar(T0, 50, 50), bar(T0 + 1800, 50, 50)]);
    expect([s.poc, s.vah, s.val, s.poorHigh, s.poorLow]).toEqual([50, 50, 50, 50, 50]);
    expect(s.tpoByPrice[0].singlePrint).toBe(false);
  });

  it("single prints, their runs and rays; poor extremes", () => {
    // rows 100 and 106 have 2 blocks; 101..104 one block (single prints); 105 one block
    const bars = [bar(T0, 100, 106), bar(T0 + 1800, 100, 100), bar(T0 + 3600, 106, 106)];
    const [s] = one(bars);
    expect(s.tpoByPrice.filter((r) => r.singlePrint).map((r) => r.price)).toEqual([101, 102, 103, 104, 105]);
    expect(s.nakedSinglePrintRays).toEqual([{ price: 105 }, { price: 101 }]);
    expect([s.poorHigh, s.poorLow]).toEqual([106, 100]);
    const gaps = one([bar(T0, 100, 101), bar(T0, 104, 106), bar(T0 + 1800, 100, 100), bar(T0 + 1800, 106, 106), bar(T0 + 1800, 102, 103), bar(T0 + 3600, 102, 103)]);
    // 101 and 104 are three rows apart: a run of one and a run of 104..105
    expect(gaps[0].tpoByPrice.filter((r) => r.singlePrint).map((r) => r.price)).toEqual([101, 104, 105]);
    expect(gaps[0].nakedSinglePrintRays).toEqual([{ price: 101 }, { price: 105 }, { price: 104 }]);
  });

  it("rays of a session end where the next session starts; the last stay open", () => {
    const bars = [bar(T0, 100, 104), bar(T0 + 1800, 100, 100), bar(T0 + 3600, 104, 104), bar(T0 + DAY, 200, 200)];
    const [a, b] = one(bars);
    expect(a.nakedSinglePrintRays!.every((r) => r.nakedUntilX === T0 + DAY)).toBe(true);
    expect(b.nakedSinglePrintRays).toEqual([]);
  });

  it("initial balance over the first N blocks; data starting later swaps the extremes", () => {
    const bars = [bar(T0, 100, 101), bar(T0 + 1800, 102, 102), bar(T0 + 3600, 110, 110)];
    expect(one(bars, { initialBalanceCandleCount: 2 })[0].initialBalance).toEqual({ high: 102, low: 100 });
    const late = one([bar(T0 + 5 * 1800, 100, 103)], { initialBalanceCandleCount: 2 })[0];
    expect(late.initialBalance).toEqual({ high: 100, low: 103 });
  });

  it("naked levels: the first later bar that touches each level, within half a row", () => {
    const bars = [bar(T0, 100, 100), bar(T0 + 1800, 100, 102), bar(T0 + DAY, 102.4, 103), bar(T0 + DAY + 60, 99.6, 99.7)];
    const [s] = one(bars, { valueAreaPct: 95 });
    expect([s.poc, s.val, s.vah]).toEqual([100, 100, 102]);
    expect(s.vahNakedUntil).toBe(T0 + DAY);
    expect(s.pocNakedUntil).toBe(T0 + DAY + 60);
    expect(s.valNakedUntil).toBe(T0 + DAY + 60);
    expect(one([bar(T0, 100, 100)])[0].pocNakedUntil).toBeUndefined();
  });
});

describe("merging", () => {
  it("shifts the second's blocks past the first's last block", () => {
    const a = session(0, [[100, 48]], { lastBlockIdx: 47 });
    const b = session(DAY, [[100, 1], [101, 1]], { lastBlockIdx: 0 });
    const m = mergeTpoSessions(a, b);
    expect(m.tpoByPrice[1].blockIndices).toEqual([48]);
    expect(tpoLetter(m.tpoByPrice[1].blockIndices[0])).toBe("w");
    expect([m.lastBlockIdx, m.sessionStartX, m.sessionEndX, m.mergedSessionStarts]).toEqual([48, 0, 2 * DAY, [0, DAY]]);
    expect(m.tpoByPrice[0].count).toBe(49);
    expect(m.nakedSinglePrintRays).toBeUndefined();
  });

  it("builds the merged value area at 68 % whatever the setting", () => {
    // 10 rows, one block each in a, none in b: total 10; 68 % needs 7 rows
    const rows: [number, number][] = [...Array(10).keys()].map((i) => [100 + i, 1]);
    const m = mergeTpoSessions(session(0, rows, { lastBlockIdx: 0 }), session(DAY, [[104, 1]], { lastBlockIdx: 0 }));
    const inside = m.tpoByPrice.filter((r) => r.price >= m.val && r.price <= m.vah).reduce((n, r) => n + r.count, 0);
    expect(m.poc).toBe(104);
    expect(inside).toBe(8); // 6.8 of 11 reached with 7 rows holding 8 blocks
  });

  it("takes naked levels from the second when set there, else the first", () => {
    const m = mergeTpoSessions(session(0, [[1, 1]], { pocNakedUntil: 5, vahNakedUntil: 6 }), session(DAY, [[1, 1]], { pocNakedUntil: 9 }));
    expect([m.pocNakedUntil, m.vahNakedUntil, m.valNakedUntil]).toEqual([9, 6, undefined]);
  });

  const s1 = session(0, [[1, 1]]);
  const s2 = session(DAY, [[1, 1]]);
  const s3 = session(2 * DAY, [[1, 1]]);

  it.each([
    ["no groups", [], [[0], [DAY], [2 * DAY]]],
    ["one group of two", [[0, DAY]], [[0, DAY], [2 * DAY]]],
    ["a group of one loaded session", [[2 * DAY, 9 * DAY]], [[0], [DAY], [2 * DAY]]],
    ["a group wholly before the history", [[-DAY, -2 * DAY]], [[0], [DAY], [2 * DAY]]],
    ["stored junk", "x", [[0], [DAY], [2 * DAY]]],
  ])("applyTpoMergeGroups: %s", (_n, groups, want) => {
    const out = applyTpoMergeGroups([s1, s2, s3], groups);
    expect(out.map((s) => s.mergedSessionStarts ?? [s.sessionStartX])).toEqual(want);
  });

  it("a group finding one session marks it with its own start", () => {
    expect(applyTpoMergeGroups([s1, s2], [[DAY]])[1].mergedSessionStarts).toEqual([DAY]);
    expect(applyTpoMergeGroups([], [[0]])).toEqual([]);
  });

  it.each([
    ["merge right of a merged profile", [[0, DAY]], "merge-right", 0, [[0, DAY, 2 * DAY]]],
    ["merge left of the single third", [[0, DAY]], "merge-left", 1, [[0, DAY, 2 * DAY]]],
    ["expand removes the group", [[0, DAY]], "expand", 0, []],
    ["merge right of the last is unchanged", [], "merge-right", 2, []],
    ["merge left of the first is unchanged", [], "merge-left", 0, []],
    ["a missing index is unchanged", [[0, DAY]], "expand", 9, [[0, DAY]]],
    ["another action is unchanged", [[0, DAY]], "reset", 0, [[0, DAY]]],
  ])("updateTpoMergeGroups: %s", (_n, groups, action, index, want) => {
    const displayed = applyTpoMergeGroups([s1, s2, s3], groups);
    expect(updateTpoMergeGroups(groups, action as string, index as number, displayed)).toEqual(want);
  });
});

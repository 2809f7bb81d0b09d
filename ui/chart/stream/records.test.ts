import { describe, expect, it } from "vitest";
import { pickRicherRow, toClusterRow, toStreamCandle, toStreamTrade, type ClusterRow } from "./records";

const row = (p: number[], b: number[], s: number[], t = 60): ClusterRow => ({ t, p, b, s, pg: 0.5 });

describe("stream records", () => {
  it("a candle takes milliseconds and the summed volume; vb and vs are copied when present", () => {
    expect(toStreamCandle({ t: 1_700_000_000, o: 1, h: 2, l: 0.5, c: 1.5, vb: 3, vs: 4 })).toEqual({
      open_time: 1_700_000_000_000,
      open: 1,
      high: 2,
      low: 0.5,
      close: 1.5,
      volume: 7,
      close_time: 1_700_000_000_000,
      is_closed: false,
      vb: 3,
      vs: 4,
    });
    const bare = toStreamCandle({ t: 60, o: 1, h: 1, l: 1, c: 1 });
    expect(bare.volume).toBe(0);
    expect("vb" in bare || "vs" in bare).toBe(false);
  });

  it.each([
    [1_700_000_000_123_456, 1_700_000_000_123],
    [1_700_000_000_123.9, 1_700_000_000_123],
    [1_700_000_000.5, 1_700_000_000_500],
    ["1700000000", 1_700_000_000_000],
    [undefined, 42],
    [Number.NaN, 42],
    ["soon", 42],
  ])("trade time %j reads as %d ms", (t, ms) => {
    expect(toStreamTrade({ t, p: 1, q: 1 }, 42).t).toBe(ms);
  });

  it("a trade parses text prices, keeps unreadable ones as NaN and takes b as the bid side", () => {
    expect(toStreamTrade({ t: 1, p: "100.5", q: "0.25", b: 1, tc: 3 }, 0)).toEqual({ t: 1000, p: 100.5, q: 0.25, m: true, tc: 3 });
    const odd = toStreamTrade({ t: 1, p: "x", tc: 0 }, 0);
    expect(odd.p).toBeNaN();
    expect(odd.q).toBeNaN();
    expect(odd.m).toBe(false);
    expect("tc" in odd).toBe(false);
  });

  it("a cluster row fills what is absent and reads millisecond times as seconds", () => {
    expect(toClusterRow({ t: 1_700_000_000_000, p: [1] })).toEqual({ t: 1_700_000_000, p: [1], b: [], s: [], pg: 0 });
  });

  it.each([
    ["more prices but less volume: stored stays", row([1, 2, 3], [1, 1, 1], [0, 0, 0]), "stored"],
    ["more volume but fewer prices: incoming wins", row([1], [10], [0]), "incoming"],
    ["equal volume and price count: incoming wins", row([1, 2], [2, 2], [1, 1]), "incoming"],
    ["more volume and more prices: incoming wins", row([1, 2, 3], [5, 5, 5], [0, 0, 0]), "incoming"],
  ])("%s", (_name, incoming, winner) => {
    const stored = row([1, 2], [2, 2], [1, 1]);
    const picked = pickRicherRow(stored, incoming);
    expect(picked).toBe(winner === "stored" ? stored : incoming);
  });
});

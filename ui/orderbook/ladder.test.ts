import { describe, expect, it } from "vitest";
import { barMaxima, barPercent, buildLadderRows, followScrollTop, formatDomQty, formatPrice, groupLevels, groupPrice } from "./ladder";
import type { DomFilter } from "./filters";
import type { OrderBookSnapshot } from "./types";

const lvl = (price: number, quantity: number) => ({ price, quantity, quantityUsdt: price * quantity });
const book = (lastPrice: number, bids: [number, number][], asks: [number, number][]): OrderBookSnapshot => ({
  symbol: "BTCUSDT",
  exchange: "binancef",
  timestamp: 0,
  seq: 0,
  lastPrice,
  bids: bids.map(([p, q]) => lvl(p, q)),
  asks: asks.map(([p, q]) => lvl(p, q)),
});

describe("group prices", () => {
  it.each([
    ["a price on the grid of 0.1 stays", 87012.3, 0.1, 87012.3],
    ["an exact multiple of 10 is its own group", 87010, 10, 87010],
    ["a price between multiples floors", 87019.9, 10, 87010],
    ["0.3 at 0.1 (0.3 / 0.1 is 2.9999…)", 0.3, 0.1, 0.3],
    ["a step of 0.5", 100.74, 0.5, 100.5],
    ["a step made by a product (0.1 × 3)", 0.9, 0.1 * 3, 0.9],
    ["a tiny tick", 0.0000123, 0.0000001, 0.0000123],
    ["a coarse step of 250", 87012.3, 250, 87000],
  ])("%s", (_name, price, step, want) => {
    expect(groupPrice(price, step)).toBe(want);
  });

  it("sums the levels of a group and leaves a step of 0 alone", () => {
    const levels = [lvl(100.04, 1), lvl(100.01, 2), lvl(99.99, 3)];
    expect(groupLevels(levels, 0.1, 0.01).map((l) => [l.price, l.quantity])).toEqual([
      [100, 3],
      [99.9, 3],
    ]);
    expect(groupLevels(levels, "tick", 0).map((l) => l.price)).toEqual([100.04, 100.01, 99.99]);
    expect(groupLevels(levels, "tick", 0.1)[0].quantityUsdt).toBeCloseTo(100.04 + 200.02);
  });
});

describe("ladder rows", () => {
  it("centres 2 × rows + 1 rows on the last price, highest first", () => {
    const rows = buildLadderRows(book(87012.3, [[87005, 1]], [[87021, 2]]), 10, 0.1, 30, []);
    expect(rows).toHaveLength(61);
    expect(rows[0].price).toBe(87310);
    expect(rows[60].price).toBe(86710);
    expect(rows.filter((r) => r.isCurrent).map((r) => r.price)).toEqual([87010]);
    const at = (p: number) => rows.find((r) => r.price === p)!;
    expect(at(87000)).toMatchObject({ bidQty: 1, askQty: 0, bidQtyUsdt: 87005 });
    expect(at(87020)).toMatchObject({ askQty: 2, bidQty: 0, askQtyUsdt: 174042 });
  });

  it("puts a bid at 87012.3 on its own row with the tick step", () => {
    const rows = buildLadderRows(book(87012.5, [[87012.3, 4]], []), "tick", 0.1, 5, []);
    expect(rows[0].price).toBe(87013);
    expect(rows.find((r) => r.price === 87012.3)?.bidQty).toBe(4);
    expect(rows.find((r) => r.price === 87012.2)?.bidQty).toBe(0);
    expect(rows.filter((r) => r.isCurrent).map((r) => r.price)).toEqual([87012.5]);
  });

  it("gives no rows for a step of 0 and matches filters only on a side with size", () => {
    expect(buildLadderRows(book(100, [], []), "tick", 0, 5, [])).toEqual([]);
    const any: DomFilter = { id: "f", enabled: true, label: "", minVolume: 0, maxVolume: null, bgColor: "", textColor: "", sound: "", soundEnabled: false, cooldownMs: 0, volumeCurrency: "USDT", alertMode: "appearance" };
    const rows = buildLadderRows(book(100, [[99, 1]], []), 1, 1, 2, [any]);
    expect(rows.map((r) => [r.price, r.bidFilterIds, r.askFilterIds])).toEqual([
      [102, [], []],
      [101, [], []],
      [100, [], []],
      [99, ["f"], []],
      [98, [], []],
    ]);
  });

  it("scales bars to the largest quote value of the rows built", () => {
    const rows = buildLadderRows(book(100, [[99, 1], [98, 4], [50, 100]], [[101, 2]]), 1, 1, 3, []);
    const m = barMaxima(rows);
    expect(m).toEqual({ maxBid: 392, maxAsk: 202 });
    expect(barPercent(99, m.maxBid)).toBeCloseTo(25.26, 2);
    expect(barPercent(5, 0)).toBe(0);
  });
});

describe("texts and follow position", () => {
  it.each([
    [87012.34, 0.1, "87012.3"],
    [87012.34, 0.01, "87012.34"],
    [87012.34, 200, "87012"],
    [87012.34, 1, "87012"],
    [0.0000123, 0.0000001, "0.0000123"],
    [100, 0.5, "100.0"],
  ])("formatPrice(%s, %s) = %s", (price, tick, want) => {
    expect(formatPrice(price, tick)).toBe(want);
  });

  it.each([
    [2_500_000, "2.5M"],
    [1_000_000, "1.0M"],
    [150_000, "150K"],
    [12_345, "12.3K"],
    [1000, "1.0K"],
    [999.6, "1000"],
    [12.4, "12"],
  ])("formatDomQty(%s) = %s", (v, want) => {
    expect(formatDomQty(v)).toBe(want);
  });

  it("puts the current row in the middle under the header", () => {
    // row 30 of 61, a 400 px view: (31 × 22 + 11) − (22 + 189)
    expect(followScrollTop(30, 400)).toBe(482);
    expect(followScrollTop(0, 400)).toBe(0);
  });
});

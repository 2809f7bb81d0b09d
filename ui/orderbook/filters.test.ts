import { describe, expect, it } from "vitest";
import { createDomFilter, FilterAlertPass, filterRangeText, formatFilterVolume, matchFilters, readFilter, type DomFilter, type DomLevelAlert } from "./filters";
import { buildLadderRows } from "./ladder";
import type { OrderBookSnapshot } from "./types";

const filter = (over: Partial<DomFilter>): DomFilter => ({ ...createDomFilter("Large", 1), ...over });

describe("matching", () => {
  const usdt = filter({ id: "u", minVolume: 500000, maxVolume: 1000000 });
  const base = filter({ id: "b", minVolume: 10, volumeCurrency: "BASE" });
  const off = filter({ id: "off", enabled: false, minVolume: 0 });
  it.each([
    ["the minimum is inclusive", 500000, 1, ["u"]],
    ["the maximum is inclusive", 1000000, 1, ["u"]],
    ["above the maximum", 1000000.5, 1, []],
    ["ten base units whatever their value", 20, 10, ["b"]],
    ["both, in list order", 600000, 12, ["u", "b"]],
  ])("%s", (_name, quote, qty, want) => {
    expect(matchFilters(quote, qty, [off, usdt, base])).toEqual(want);
  });

  it("reads stored filters without currency or mode as USDT and appearance", () => {
    const stored = readFilter({ id: "x", enabled: true, label: "L", minVolume: 1, maxVolume: null });
    expect(stored).toMatchObject({ volumeCurrency: "USDT", alertMode: "appearance", soundEnabled: false, cooldownMs: 5000 });
    expect(readFilter({ label: "no id" })).toBeNull();
  });

  it("gives new filters the defaults and fresh ids", () => {
    const a = createDomFilter("Large", 1700000000000);
    const b = createDomFilter("Large", 1700000000000);
    expect(a).toMatchObject({ enabled: true, minVolume: 500000, maxVolume: null, bgColor: "#f59e0b33", textColor: "#fbbf24", sound: "default", soundEnabled: false, cooldownMs: 5000 });
    expect(a.id).toMatch(/^dom-filter-1700000000000-\d+$/);
    expect(b.id).not.toBe(a.id);
  });
});

describe("volume texts", () => {
  it.each([
    [500000, "USDT", "500K"],
    [2000000, "USDT", "2.0M"],
    [12000, "USDT", "12K"],
    [12500, "BASE", "12.5K"],
    [10, "BASE", "10.0"],
    [0.25, "BASE", "0.250"],
  ] as const)("%s %s reads %s", (v, currency, want) => {
    expect(formatFilterVolume(v, currency)).toBe(want);
  });

  it("writes ranges with and without a maximum", () => {
    expect(filterRangeText(filter({ minVolume: 500000, maxVolume: 2000000 }))).toBe("500K–2.0M");
    expect(filterRangeText(filter({ minVolume: 10, volumeCurrency: "BASE" }))).toBe("10.0+");
  });
});

describe("filter alerts", () => {
  const snap = (lastPrice: number, bids: [number, number][] = [[100, 10000]], asks: [number, number][] = []): OrderBookSnapshot => ({
    symbol: "BTCUSDT",
    exchange: "binancef",
    timestamp: 0,
    seq: 0,
    lastPrice,
    bids: bids.map(([price, quantity]) => ({ price, quantity, quantityUsdt: price * quantity })),
    asks: asks.map(([price, quantity]) => ({ price, quantity, quantityUsdt: price * quantity })),
  });
  /** Runs the pass over the books at the given times; the alerts seen, as "side@price". */
  function run(filters: DomFilter[], steps: [number, OrderBookSnapshot][]) {
    const clock = { now: 0 };
    const pass = new FilterAlertPass(() => clock.now);
    const seen: string[][] = [];
    for (const [at, s] of steps) {
      clock.now = at;
      const got: DomLevelAlert[] = [];
      pass.run(buildLadderRows(s, 1, 1, 5, filters), s, filters, "BTCUSDT", true, (a) => got.push(a));
      seen.push(got.map((a) => `${a.filterId}:${a.side}@${a.price}`));
    }
    return seen;
  }

  it.each([
    ["touch: the price comes down onto a bid", [101, 100], [[], ["t:bid@100"]]],
    ["touch: the price comes up onto a bid", [99, 100], [[], []]],
    ["touch: never on the first book", [100], [[]]],
    ["touch: the price falls through the bid", [102, 99], [[], ["t:bid@100"]]],
  ])("%s", (_name, prices, want) => {
    const touch = filter({ id: "t", minVolume: 100000, soundEnabled: true, alertMode: "touch", cooldownMs: 1000 });
    expect(run([touch], prices.map((p, i) => [i * 5000, snap(p)]))).toEqual(want);
  });

  it("touch on an ask: the price comes up onto it", () => {
    const touch = filter({ id: "t", minVolume: 100000, soundEnabled: true, alertMode: "touch" });
    expect(run([touch], [[0, snap(99, [], [[100, 2000]])], [10000, snap(100, [], [[100, 2000]])]])).toEqual([[], ["t:ask@100"]]);
  });

  it("appearance fires at most once per cooldown for each key; a filter without sound never", () => {
    const appear = filter({ id: "a", minVolume: 100000, soundEnabled: true, cooldownMs: 5000 });
    const quiet = filter({ id: "q", minVolume: 100000 });
    const steps: [number, OrderBookSnapshot][] = [0, 1000, 4999, 5000, 9999, 10000].map((t) => [t, snap(100)]);
    expect(run([quiet, appear], steps)).toEqual([["a:bid@100"], [], [], ["a:bid@100"], [], ["a:bid@100"]]);
  });

  it("forgets fired keys older than the longest cooldown", () => {
    const clock = { now: 0 };
    const pass = new FilterAlertPass(() => clock.now);
    const f = filter({ id: "a", minVolume: 1, soundEnabled: true, cooldownMs: 1000 });
    const levels: [number, number][] = [[100, 10000], [99, 10000], [98, 10000]];
    const rows = buildLadderRows(snap(100, levels), 1, 1, 5, [f]);
    pass.run(rows, snap(100, levels), [f], "BTCUSDT", true, () => {});
    expect(pass.memorySize).toBe(3);
    clock.now = 29999;
    pass.run([], snap(100, []), [f], "BTCUSDT", true, () => {});
    expect(pass.memorySize).toBe(3);
    clock.now = 30000;
    pass.run([], snap(100, []), [f], "BTCUSDT", true, () => {});
    expect(pass.memorySize).toBe(0);
  });

  it("sends the record the hub reads", () => {
    const f = filter({ id: "a", label: "Wall", minVolume: 1, soundEnabled: true, sound: "bell", volumeCurrency: "BASE" });
    const got: DomLevelAlert[] = [];
    const s = snap(100, [[100, 3]]);
    new FilterAlertPass(() => 0).run(buildLadderRows(s, 1, 1, 1, [f]), s, [f], "BTCUSDT", false, (a) => got.push(a));
    expect(got).toEqual([
      { kind: "dom", symbol: "BTCUSDT", filterId: "a", filterLabel: "Wall", side: "bid", price: 100, quantity: 3, quantityUsdt: 300, quantityBase: 3, volumeCurrency: "BASE", showQuoteCurrency: false, sound: "bell" },
    ]);
  });
});

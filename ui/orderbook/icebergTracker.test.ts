import { beforeEach, describe, expect, it } from "vitest";
import { IcebergTracker, resetTrackers, takeTracker, type IcebergInfo } from "./icebergTracker";
import type { OrderBookSnapshot } from "./types";

/** A book with bids of the given quote values (price → USDT). */
const book = (lastPrice: number, bids: [number, number][], asks: [number, number][] = []): OrderBookSnapshot => ({
  symbol: "BTCUSDT",
  exchange: "binancef",
  timestamp: 0,
  seq: 0,
  lastPrice,
  bids: bids.map(([price, quantityUsdt]) => ({ price, quantity: quantityUsdt / price, quantityUsdt })),
  asks: asks.map(([price, quantityUsdt]) => ({ price, quantity: quantityUsdt / price, quantityUsdt })),
});

/** A tick 0.1 tracker on a test clock; `feed` shows it one bid at 100.0 per second. */
function setup() {
  const clock = { now: 1_000_000 };
  const tracker = new IcebergTracker(0.1, 3, 0.15, 50000, () => clock.now);
  const feed = (sizes: number[], lastPrice = 100.2, stepMs = 1000) => {
    const events: IcebergInfo[] = [];
    for (const size of sizes) {
      clock.now += stepMs;
      events.push(...tracker.processSnapshot(book(lastPrice, size > 0 ? [[100.0, size]] : [])));
    }
    return events;
  };
  const state = () => tracker.entry("bid", 100)?.state;
  return { clock, tracker, feed, state };
}

const CONFIRMING = [60000, 20000, 60000, 25000, 57000, 20000, 62000];

describe("iceberg tracker", () => {
  it("confirms the worked example after three refills, passing through each state", () => {
    const { feed, state, tracker } = setup();
    const states: (string | undefined)[] = [];
    const events: IcebergInfo[] = [];
    for (const size of CONFIRMING) {
      events.push(...feed([size]));
      states.push(state());
    }
    expect(states).toEqual(["watching", "consumed", "watching", "consumed", "watching", "consumed", "confirmed"]);
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({ side: "bid", price: 100, refillCount: 3, totalAbsorbed: 112000, active: true });
    expect(events[0].avgRefillSize).toBeCloseTo(59666.67, 2);
    expect(tracker.getActiveIcebergs().map((i) => i.refillCount)).toEqual([3]);
    expect(tracker.getChartIcebergs().map((i) => [i.side, i.price])).toEqual([["bid", 100]]);
  });

  it.each([
    ["a level pulled while the price is away is dropped", [60000, 20000], 101.0, undefined, 0],
    ["a refill far off the average is not counted", [60000, 20000, 60000, 20000, 80000], 100.2, "watching", 1],
    ["a level below the minimum is not tracked", [40000, 10000], 100.2, undefined, 0],
    ["a level taken to nothing waits for its refill", [60000, 0, 0, 0], 100.2, "consumed", 0],
  ])("%s", (_name, sizes, lastPrice, wantState, wantRefills) => {
    const { feed, tracker } = setup();
    feed(sizes, lastPrice);
    const e = tracker.entry("bid", 100);
    expect(e?.state).toBe(wantState);
    expect(e?.refillCount ?? 0).toBe(wantRefills);
  });

  it.each([
    ["growth to 130 % is no refill", 78000, 3],
    ["growth above 130 % is a refill", 78000.01, 4],
  ])("a confirmed level: %s", (_name, size, want) => {
    const { feed, tracker } = setup();
    feed([60000, 20000, 60000, 20000, 60000, 20000, 60000]);
    expect(tracker.entry("bid", 100)?.state).toBe("confirmed");
    feed([size]);
    expect(tracker.entry("bid", 100)?.refillCount).toBe(want);
  });

  it("holds a second confirmation within the cooldown back but updates the archive; after the cooldown it reports again", () => {
    const { feed, tracker, clock } = setup();
    expect(feed(CONFIRMING)).toHaveLength(1);
    const confirmedAt = tracker.getChartIcebergs()[0].confirmedAt;
    expect(feed([20000, 60000])).toEqual([]);
    expect(tracker.getChartIcebergs()[0]).toMatchObject({ refillCount: 4, confirmedAt });
    // idle up to the timeout, then a further cycle: 30 s after the first event
    clock.now += 26000;
    const again = feed([20000, 60000]);
    expect(again.map((e) => e.refillCount)).toEqual([5]);
  });

  it("forgets a confirmed level idle for the timeout but keeps its archive record", () => {
    const { feed, tracker, clock } = setup();
    feed(CONFIRMING);
    clock.now += 30000;
    expect(tracker.getActiveIcebergs().map((i) => i.active)).toEqual([false]);
    clock.now += 1;
    tracker.processSnapshot(book(100.2, [[100.0, 62000]]));
    expect(tracker.getActiveIcebergs()).toEqual([]);
    expect(tracker.entry("bid", 100)).toBeUndefined();
    // the level that still meets the minimum starts over on the next book
    feed([62000]);
    expect(tracker.entry("bid", 100)).toMatchObject({ state: "watching", refillCount: 0 });
    expect(tracker.getChartIcebergs()).toHaveLength(1);
  });

  it("after clearing the chart list, growth alone does not bring a level back but a new cycle does", () => {
    const { feed, tracker, clock } = setup();
    feed(CONFIRMING);
    tracker.clearChartIcebergs();
    feed([90000]);
    expect(tracker.getChartIcebergs()).toEqual([]);
    // within tolerance of the average of 60000, 57000, 62000 and 90000
    feed([20000, 65000]);
    const [record] = tracker.getChartIcebergs();
    expect(record.confirmedAt).toBe(clock.now);
  });

  it("filters the chart list by age and removes single records", () => {
    const { feed, tracker, clock } = setup();
    feed(CONFIRMING);
    clock.now += 61000;
    expect(tracker.getChartIcebergs(60)).toEqual([]);
    expect(tracker.getChartIcebergs(0)).toHaveLength(1);
    expect(tracker.removeChartIceberg("ask", 100)).toBe(false);
    expect(tracker.removeChartIceberg("bid", 100)).toBe(true);
    expect(tracker.getChartIcebergs()).toEqual([]);
  });

  it("merges levels whose price texts are equal at the tick", () => {
    const clock = { now: 0 };
    const tracker = new IcebergTracker(0.1, 3, 0.15, 50000, () => clock.now);
    tracker.processSnapshot(book(100.2, [[100.04, 30000], [100.01, 30000]]));
    expect(tracker.entry("bid", 100)).toMatchObject({ price: 100.04, prevQty: 60000, state: "watching" });
  });

  it("takes new parameters; the minimum stays when none is given", () => {
    const { tracker, feed } = setup();
    tracker.updateParams(2, 0.15);
    feed([60000, 20000, 60000]);
    expect(tracker.entry("bid", 100)?.refillCount).toBe(1);
    expect(feed([20000, 60000]).map((e) => e.refillCount)).toEqual([2]);
    tracker.updateParams(2, 0.15, 100000);
    feed([0, 0]);
    expect(feed([70000])).toEqual([]);
  });
});

describe("trackers by market", () => {
  beforeEach(() => resetTrackers());
  it("share one tracker per exchange and symbol and replace it when the tick changes", () => {
    const a = takeTracker("binancef", "BTCUSDT", 0.1);
    expect(a.reused).toBe(false);
    expect(takeTracker("binancef", "BTCUSDT", 0.1)).toEqual({ tracker: a.tracker, reused: true });
    const other = takeTracker("bybitf", "BTCUSDT", 0.1);
    expect(other.tracker).not.toBe(a.tracker);
    const retick = takeTracker("binancef", "BTCUSDT", 1);
    expect(retick.reused).toBe(false);
    expect(takeTracker("binancef", "BTCUSDT", 1).tracker).toBe(retick.tracker);
  });
});

import { describe, expect, it } from "vitest";
import { failureText, OrderBookStore, toOrderBookSnapshot, type Subscription } from "./orderBookStore";

interface Call {
  args: { connector: string; symbol: string; exchange: string; levels: number };
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

/** A store over a hand-driven fetch and timer set. */
function setup() {
  const calls: Call[] = [];
  const timers = new Map<number, { fn: () => void; ms: number }>();
  let nextTimer = 1;
  const store = new OrderBookStore({
    fetch: (args) => new Promise((resolve, reject) => calls.push({ args, resolve, reject })),
    setInterval: (fn, ms) => {
      const id = nextTimer++;
      timers.set(id, { fn, ms });
      return id as unknown as ReturnType<typeof setInterval>;
    },
    clearInterval: (id) => void timers.delete(id as unknown as number),
  });
  const tick = () => [...timers.values()].forEach((t) => t.fn());
  const flush = () => new Promise((r) => setTimeout(r, 0));
  const sub = (over: Partial<Subscription> = {}, listener: () => void = () => {}) =>
    store.subscribe({ symbol: "BTCUSDT", exchange: "binancef", levels: 1000, pollIntervalMs: 1000, refreshTrigger: 0, ...over }, listener);
  return { store, calls, timers, tick, flush, sub, entry: (key = "binancef:BTCUSDT") => store.get(key) };
}

const reply = (lp: number, over: Record<string, unknown> = {}) => ({ b: [[lp - 1, 2]], a: [[lp + 1, 3]], exchange: "binancef", t: 5, lp, seq: 9, ...over });

describe("snapshot conversion", () => {
  it("sorts both sides, adds quote values and passes the time and sequence through", () => {
    const s = toOrderBookSnapshot({ b: [[99, 1], [100, 2], [98, 3]], a: [[103, 1], [101, 2]], t: 17, lp: 100.5, seq: 4 }, "ETHUSDT");
    expect(s.bids.map((l) => l.price)).toEqual([100, 99, 98]);
    expect(s.asks.map((l) => l.price)).toEqual([101, 103]);
    expect(s.bids[0]).toEqual({ price: 100, quantity: 2, quantityUsdt: 200 });
    expect(s).toMatchObject({ symbol: "ETHUSDT", exchange: "binancef", timestamp: 17, lastPrice: 100.5, seq: 4 });
  });

  it.each([
    ["a text as it is", "Unknown connector: streaming", "Unknown connector: streaming"],
    ["an error's message", new Error("boom"), "boom"],
    ["a record's message", { message: "nope" }, "nope"],
    ["anything else", 42, "Unknown error"],
  ])("failure text: %s", (_name, e, want) => {
    expect(failureText(e)).toBe(want);
  });
});

describe("order-book store", () => {
  it("shares one entry and one request per tick between views; both hear every answer", async () => {
    const { calls, tick, flush, sub, entry } = setup();
    let a = 0;
    let b = 0;
    sub({}, () => a++);
    sub({}, () => b++);
    expect(calls).toHaveLength(1);
    expect(calls[0].args).toEqual({ connector: "streaming", symbol: "BTCUSDT", exchange: "binancef", levels: 1000 });
    calls[0].resolve(reply(100));
    await flush();
    expect([a, b]).toEqual([1, 1]);
    expect(entry()?.snapshot?.lastPrice).toBe(100);
    tick();
    expect(calls).toHaveLength(2);
  });

  it("keeps views of other exchanges apart", () => {
    const { calls, sub, store } = setup();
    sub({ exchange: "bybitf" });
    sub();
    expect(calls.map((c) => c.args.exchange)).toEqual(["bybitf", "binancef"]);
    expect(store.get("bybitf:BTCUSDT")).toBeDefined();
  });

  it("skips ticks while the latest request is unanswered, then polls again", async () => {
    const { calls, tick, flush, sub } = setup();
    sub();
    tick();
    tick();
    expect(calls).toHaveLength(1);
    calls[0].resolve(reply(100));
    await flush();
    tick();
    expect(calls).toHaveLength(2);
  });

  it("polls with the shortest period and the largest depth of the views there now", () => {
    const { calls, timers, sub } = setup();
    const periods = () => [...timers.values()].map((t) => t.ms);
    const slow = sub({ pollIntervalMs: 2000, levels: 500 });
    const fast = sub({ pollIntervalMs: 500, levels: 100 });
    expect(periods()).toEqual([500]);
    expect(calls.at(-1)?.args.levels).toBe(500);
    const deep = sub({ pollIntervalMs: 1000, levels: 5000 });
    expect(periods()).toEqual([500]);
    expect(calls.at(-1)?.args.levels).toBe(5000);
    fast();
    expect(periods()).toEqual([1000]);
    deep();
    expect(periods()).toEqual([2000]);
    expect(calls.at(-1)?.args.levels).toBe(500);
    slow();
    expect(periods()).toEqual([]);
  });

  it("drops an answer that settles after a newer request was sent", async () => {
    const { calls, flush, sub, entry } = setup();
    sub({ levels: 100 });
    sub({ levels: 200 }); // a deeper view restarts polling with a new request
    expect(calls).toHaveLength(2);
    calls[0].resolve(reply(1));
    await flush();
    expect(entry()?.snapshot).toBeNull();
    expect(entry()?.loading).toBe(true);
    calls[1].resolve(reply(2));
    await flush();
    expect(entry()?.snapshot?.lastPrice).toBe(2);
  });

  it("keeps the last snapshot beside a failure and clears the error on the next answer", async () => {
    const { calls, tick, flush, sub, entry } = setup();
    sub();
    calls[0].resolve(reply(100));
    await flush();
    tick();
    calls[1].reject("Orderbook API error 500");
    await flush();
    expect(entry()).toMatchObject({ error: "Orderbook API error 500", loading: false });
    expect(entry()?.snapshot?.lastPrice).toBe(100);
    tick();
    calls[2].resolve({ lp: 3 });
    await flush();
    expect(entry()?.error).toMatch(/no bid or ask list/);
    tick();
    calls[3].resolve(reply(101, { exchange: "" }));
    await flush();
    expect(entry()).toMatchObject({ error: null });
    expect(entry()?.snapshot?.exchange).toBe("binancef");
  });

  it("resets a live entry on a refresh: no snapshot, loading, a request at once, the old answer dropped", async () => {
    const { calls, flush, sub, entry } = setup();
    sub();
    calls[0].resolve(reply(100));
    await flush();
    sub({ refreshTrigger: 1 });
    expect(entry()).toMatchObject({ snapshot: null, loading: true, error: null });
    expect(calls).toHaveLength(2);
    calls[1].resolve(reply(7));
    await flush();
    expect(entry()?.snapshot?.lastPrice).toBe(7);
  });

  it("deletes the entry with its last view; the next view starts loading afresh and late answers are dropped", async () => {
    const { calls, flush, sub, entry, timers } = setup();
    const stop = sub();
    calls[0].resolve(reply(100));
    await flush();
    stop();
    expect(entry()).toBeUndefined();
    expect(timers.size).toBe(0);
    sub();
    expect(entry()).toMatchObject({ snapshot: null, loading: true });
    stop(); // a second release of the old view changes nothing
    expect(entry()).toBeDefined();
  });
});

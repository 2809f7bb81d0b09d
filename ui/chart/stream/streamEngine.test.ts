import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StreamSub } from "./keys";
import { StreamEngine } from "./streamEngine";
import { initialStreamData, type StreamData } from "./streamState";

const HOUR = 3_600_000;
const sub = (symbol: string, interval: string, exchange = "binancef"): StreamSub => ({ symbol, interval, exchange });

/** An engine over a scripted backend; its state is applied as the provider would apply it. */
function harness(answers: Record<string, (args: unknown) => unknown> = {}) {
  const handlers = new Map<string, (p: unknown) => void>();
  const removed: string[] = [];
  const calls: { cmd: string; args: any }[] = [];
  let state: StreamData = initialStreamData;
  const updates: boolean[] = [];
  let listenGate: Promise<void> = Promise.resolve();
  const engine = new StreamEngine({
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      const a = answers[cmd];
      return a ? a(args) : null;
    },
    listen: async (event, handler) => {
      await listenGate;
      handlers.set(event, handler);
      return () => {
        removed.push(event);
        handlers.delete(event);
      };
    },
    update: (step, background) => {
      const next = step(state);
      if (next !== state) updates.push(background);
      state = next;
    },
  });
  return {
    engine,
    calls,
    removed,
    updates,
    get state() {
      return state;
    },
    gateListens(p: Promise<void>) {
      listenGate = p;
    },
    emit(event: string, payload: unknown) {
      handlers.get(event)?.(payload);
    },
    candle(symbol: string, tf: unknown, data: Record<string, unknown>, source = "zuv") {
      handlers.get("zuv-candle-update")?.({ source, exchange: "binancef", symbol, tf, data });
    },
    trade(symbol: string, t: number, source = "zuv") {
      handlers.get("zuv-trade")?.({ source, exchange: "binancef", symbol, data: { t, p: 100, q: 1, b: false } });
    },
    row(symbol: string, tf: string, data: Record<string, unknown>) {
      handlers.get("zuv-volume-update")?.({ source: "zuv", exchange: "binancef", symbol, tf, data });
    },
  };
}

const bar = (t: number, c: number, vb = 1, vs = 1) => ({ t, o: 1, h: 2, l: 0.5, c, vb, vs });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function started(h: ReturnType<typeof harness>, subs: StreamSub[] = [sub("BTCUSDT", "1m")]) {
  h.engine.start();
  await vi.advanceTimersByTimeAsync(0);
  await h.engine.syncCandleLists(subs, []);
}

describe("stream batching", () => {
  it("the first flush comes 500 ms after the first event, later ones 50 ms after the first of their burst", async () => {
    const h = harness();
    await started(h);
    h.candle("btc/usd", "1m", bar(60, 1));
    await vi.advanceTimersByTimeAsync(499);
    expect(h.state.updatesByKey).toEqual({});
    await vi.advanceTimersByTimeAsync(1);
    expect(h.state.updatesByKey["zuv:binancef:BTCUSDT:1m"].close).toBe(1);

    h.candle("btc/usd", "1m", bar(60, 2));
    await vi.advanceTimersByTimeAsync(30);
    h.trade("btc/usd", 1_700_000_000);
    await vi.advanceTimersByTimeAsync(19);
    expect(h.state.updatesByKey["zuv:binancef:BTCUSDT:1m"].close).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.state.updatesByKey["zuv:binancef:BTCUSDT:1m"].close).toBe(2);
    expect(h.state.aggUpdatesByKey["zuv:binancef:BTCUSDT"].length).toBe(1);
    // one background update per flush
    expect(h.updates.filter((b) => b)).toEqual([true, true]);
  });

  it("within one window the last candle and the last cluster row of a key win", async () => {
    const h = harness();
    await started(h);
    h.candle("btc/usd", "1m", bar(60, 1));
    h.candle("btc/usd", "1m", bar(60, 2));
    h.row("btc/usd", "1m", { t: 60, p: [1], b: [1], s: [0], pg: 1 });
    h.row("btc/usd", "1m", { t: 120, p: [2], b: [2], s: [0], pg: 1 });
    await vi.advanceTimersByTimeAsync(500);
    expect(h.state.updatesByKey["zuv:binancef:BTCUSDT:1m"].close).toBe(2);
    expect(h.state.volumeUpdatesByKey["zuv:binancef:BTCUSDT:1m"].map((r) => r.t)).toEqual([120]);
    expect(h.state.wsVolumesActive).toBe(true);
  });

  it("a candle equal in open time, prices and volume changes nothing, even with vb and vs shifted", async () => {
    const h = harness();
    await started(h);
    h.candle("btc/usd", "1m", bar(60, 1, 1, 3));
    await vi.advanceTimersByTimeAsync(500);
    const before = h.state;
    h.candle("btc/usd", "1m", bar(60, 1, 2, 2));
    await vi.advanceTimersByTimeAsync(50);
    expect(h.state).toBe(before);
  });

  it("events are filed by their interval and symbol forms", async () => {
    const h = harness();
    await started(h);
    h.candle("btc/usd", "7d", bar(60, 1));
    h.candle("ETHUSDT", undefined, bar(60, 1));
    h.candle("sol/usd", "1m", bar(60, 1), "streaming");
    await vi.advanceTimersByTimeAsync(500);
    expect(Object.keys(h.state.updatesByKey).sort()).toEqual([
      "streaming:binancef:SOLUSDT:1m",
      "zuv:binancef:BTCUSDT:1w",
      "zuv:binancef:ETHUSDT:15m",
    ]);
  });

  it("events without data, and cluster events without prices, are dropped", async () => {
    const h = harness();
    await started(h);
    h.emit("zuv-candle-update", { source: "zuv", symbol: "btc/usd", tf: "1m" });
    h.emit("zuv-trade", { source: "zuv", symbol: "btc/usd", data: null });
    h.row("btc/usd", "1m", { t: 60, b: [1] });
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.state).toEqual({ ...initialStreamData, streamStartedAtMs: expect.any(Number) });
  });

  it.each([
    ["1m", 7_200_000],
    ["4h", 4 * HOUR + 60_000],
    ["1d", 86_400_000],
  ])("a %s series keeps trades of the last %d ms", async (interval, window) => {
    const h = harness();
    await started(h, [sub("BTCUSDT", interval)]);
    const now = Date.now() + 500;
    // one trade just outside the window, one just inside
    h.trade("btc/usd", now - window);
    h.trade("btc/usd", now - window + 1);
    await vi.advanceTimersByTimeAsync(500);
    expect(h.state.aggUpdatesByKey["zuv:binancef:BTCUSDT"].toArray().map((x) => x.t)).toEqual([now - window + 1]);
  });

  it("a 1m series keeps at most 100 000 trades; a key no list names takes the longest listed interval", async () => {
    const h = harness();
    await started(h, [sub("BTCUSDT", "1m"), sub("ETHUSDT", "4h")]);
    const now = Date.now();
    for (let i = 0; i < 100_005; i++) h.trade("btc/usd", now + i);
    h.trade("sol/usd", now + 500 - (4 * HOUR + 60_000) + 1);
    h.trade("sol/usd", now + 500 - (4 * HOUR + 60_000));
    await vi.advanceTimersByTimeAsync(500);
    const log = h.state.aggUpdatesByKey["zuv:binancef:BTCUSDT"];
    expect(log.length).toBe(100_000);
    expect(log.at(0)?.t).toBe(now + 5);
    expect(log.at(-1)?.t).toBe(now + 100_004);
    expect(h.state.aggUpdatesByKey["zuv:binancef:SOLUSDT"].length).toBe(1);
  });

  it("cluster rows of 31 times are sorted and cut to the newest 30; up to 30 keep arrival order", async () => {
    const h = harness();
    await started(h);
    const key = "zuv:binancef:BTCUSDT:1m";
    const times = Array.from({ length: 31 }, (_, i) => (i % 2 ? 1000 - i : 2000 + i) * 60);
    for (const [i, t] of times.entries()) {
      h.row("btc/usd", "1m", { t, p: [1], b: [1], s: [0], pg: 1 });
      await vi.advanceTimersByTimeAsync(i === 0 ? 500 : 50);
      if (i === 29) expect(h.state.volumeUpdatesByKey[key].map((r) => r.t)).toEqual(times.slice(0, 30));
    }
    expect(h.state.volumeUpdatesByKey[key].map((r) => r.t)).toEqual([...times].sort((a, b) => a - b).slice(1));
  });

  it("a stored row of the same time stays when identical or poorer, and gives way to a richer one", async () => {
    const h = harness();
    await started(h);
    const key = "zuv:binancef:BTCUSDT:1m";
    h.row("btc/usd", "1m", { t: 60, p: [1, 2], b: [2, 2], s: [1, 1], pg: 1 });
    await vi.advanceTimersByTimeAsync(500);
    const first = h.state;
    h.row("btc/usd", "1m", { t: 60, p: [1, 2], b: [2, 2], s: [1, 1], pg: 1 });
    await vi.advanceTimersByTimeAsync(50);
    h.row("btc/usd", "1m", { t: 60, p: [1, 2, 3], b: [1, 1, 1], s: [0, 0, 0], pg: 1 });
    await vi.advanceTimersByTimeAsync(50);
    expect(h.state).toBe(first);
    h.row("btc/usd", "1m", { t: 60, p: [1], b: [9], s: [0], pg: 1 });
    await vi.advanceTimersByTimeAsync(50);
    expect(h.state.volumeUpdatesByKey[key]).toEqual([{ t: 60, p: [1], b: [9], s: [0], pg: 1 }]);
  });
});

describe("stream subscriptions", () => {
  it("sends the four lists; a failed non-empty update is logged, a failed empty one is not", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = harness({
      update_zuv_volumes_subs: () => Promise.reject("channel closed"),
      update_streaming_subs: () => Promise.reject("Streaming WS not initialized. Call init_streaming_ws first."),
    });
    await started(h);
    await h.engine.syncList("update_zuv_volumes_subs", [sub("BTCUSDT", "1m")]);
    await h.engine.syncList("update_streaming_subs", undefined);
    expect(h.calls.map((c) => c.cmd)).toEqual(["update_zuv_stream_subs", "update_zuv_volumes_subs", "update_streaming_subs"]);
    expect(h.calls[2].args).toEqual({ subs: [] });
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("[ZUV] failed to update volumes subs:", "channel closed");
  });

  it("only status events set the connection flags: not the subscription answer, not an error frame", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const h = harness();
    await started(h);
    // the accepted list starts the stream clock (the live merge may run) but says nothing of the socket
    expect(h.state.connected).toBe(false);
    expect(h.state.streamStartedAtMs).toBe(Date.now());
    h.emit("zuv-ws-status", { connected: true, attempt: 0, source: "zuv" });
    expect(h.state.connected).toBe(true);
    expect(h.state.streamStartedAtMs).toBe(Date.now());
    h.emit("zuv-ws-error", { code: "E", message: "bad sub" });
    expect(h.state.connected).toBe(true);
    h.emit("zuv-ws-status", { connected: false, attempt: 3, source: "zuv" });
    expect([h.state.connected, h.state.reconnectAttempt]).toEqual([false, 3]);
    await h.engine.syncCandleLists([sub("BTCUSDT", "1m")], []);
    expect(h.state.connected).toBe(false);
  });

  it("a streaming-only workspace: the zuv flag stays down while the streaming one follows its status", async () => {
    const h = harness({ update_zuv_stream_subs: () => Promise.reject("channel closed") });
    h.engine.start();
    await vi.advanceTimersByTimeAsync(0);
    await h.engine.syncCandleLists([], [sub("BTCUSDT", "1m")]);
    h.emit("zuv-ws-status", { connected: true, attempt: 0, source: "streaming" });
    expect([h.state.connected, h.state.streamingConnected, h.state.reconnectAttempt]).toEqual([false, true, 0]);
    h.emit("zuv-ws-status", { connected: false, attempt: 0, source: "streaming" });
    expect(h.state.streamingConnected).toBe(false);
  });

  it("an interval change drops the symbol's trades and restarts the series when the update succeeds", async () => {
    const h = harness();
    await started(h, [sub("BTCUSDT", "1m"), sub("ETHUSDT", "1m")]);
    h.emit("zuv-ws-status", { connected: true, attempt: 0, source: "zuv" });
    const firstStart = h.state.streamStartedAtMs;
    h.trade("btc/usd", Date.now());
    h.trade("eth/usd", Date.now());
    await vi.advanceTimersByTimeAsync(500);
    const holder = h.engine.holder("zuv:binancef:BTCUSDT");
    h.engine.publishTrades(h.state.aggUpdatesByKey);
    expect(holder.current.length).toBe(1);
    h.trade("btc/usd", Date.now()); // pending, dropped with the restart

    vi.setSystemTime(Date.now() + 10_000);
    await h.engine.syncCandleLists([sub("BTCUSDT", "1h"), sub("ETHUSDT", "1m")], []);
    expect(Object.keys(h.state.aggUpdatesByKey)).toEqual(["zuv:binancef:ETHUSDT"]);
    expect(holder.current.length).toBe(0);
    expect(h.engine.holder("zuv:binancef:BTCUSDT")).toBe(holder);
    expect(h.state.streamStartedAtMs).toBe(Date.now());
    expect(h.state.streamStartedAtMs).not.toBe(firstStart);
    await vi.advanceTimersByTimeAsync(100);
    expect(h.state.aggUpdatesByKey["zuv:binancef:BTCUSDT"]).toBeUndefined();
  });

  it("series no list names any more are pruned from buffers, holders and state", async () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    const h = harness();
    await started(h, [sub("BTCUSDT", "1m"), sub("ETHUSDT", "1m")]);
    h.candle("eth/usd", "1m", bar(60, 1));
    h.row("eth/usd", "1m", { t: 60, p: [1], b: [1], s: [0], pg: 1 });
    await vi.advanceTimersByTimeAsync(500);
    h.candle("eth/usd", "1m", bar(60, 2));
    const holder = h.engine.holder("zuv:binancef:ETHUSDT");
    await h.engine.syncCandleLists([sub("BTCUSDT", "1m")], []);
    expect(log).toHaveBeenCalledWith("[ws-stream] pruned buffers: candle 1→0, volume 0→0, activeKeys=1");
    expect(log).toHaveBeenCalledWith("[ws-stream] pruned volumeUpdatesByKey: 1→0 keys");
    expect(h.state.updatesByKey).toEqual({});
    expect(h.engine.holder("zuv:binancef:ETHUSDT")).not.toBe(holder);
    await vi.advanceTimersByTimeAsync(100);
    expect(h.state.updatesByKey).toEqual({});
    // an unchanged list leaves the state as it is
    const before = h.state;
    await h.engine.syncCandleLists([sub("BTCUSDT", "1m")], []);
    expect(h.state).toBe(before);
  });

  it("stop cancels the pending flush and removes every listener, also one registered after it", async () => {
    const h = harness();
    await started(h);
    h.candle("btc/usd", "1m", bar(60, 1));
    h.engine.stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.state.updatesByKey).toEqual({});
    expect(h.removed.sort()).toEqual(["zuv-candle-update", "zuv-trade", "zuv-volume-update", "zuv-ws-error", "zuv-ws-status"]);

    let open!: () => void;
    const late = harness();
    late.gateListens(new Promise<void>((r) => (open = r)));
    late.engine.start();
    late.engine.stop();
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(late.removed).toHaveLength(5);
  });
});

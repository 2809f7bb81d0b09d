import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../platform/bridge/bridge.fake";
import { resetConnectorQueues } from "../../connectors/requestQueue";
import { fetchCandlesCached, resetPointCache, type Row } from "./pointCache";
import { SpanLoader, type SpanInputs, type SpanState } from "./spanLoader";

const T0 = 1_699_999_980_000;
const inputs = (extra: Partial<SpanInputs> = {}): SpanInputs => ({
  connector: "streaming",
  symbol: "BTCUSDT",
  interval: "1m",
  startMs: T0,
  endMs: T0 + 600_000,
  enabled: true,
  refreshTrigger: 0,
  sessionId: "s1",
  exchange: "binancef",
  ...extra,
});

interface Call {
  args: unknown[];
  resolve(rows: Row[]): void;
  reject(e: unknown): void;
}

/** A fetcher whose calls wait until the test answers them. */
function deferredFetcher() {
  const calls: Call[] = [];
  const fetcher = vi.fn(
    (...args: unknown[]) =>
      new Promise<Row[]>((resolve, reject) => {
        calls.push({ args, resolve, reject });
      }),
  );
  return { calls, fetcher };
}

function setup(options = {}) {
  const f = deferredFetcher();
  const states: SpanState[] = [];
  const loader = new SpanLoader(f.fetcher, (s) => states.push(s), options);
  return { ...f, states, loader };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "debug").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("span hook loads", () => {
  it.each([
    ["startMs equal to endMs", { endMs: T0 }],
    ["an empty symbol", { symbol: "" }],
    ["an empty interval", { interval: "" }],
    ["enabled false", { enabled: false }],
  ])("%s invokes nothing and changes nothing", async (_name, extra) => {
    const { loader, fetcher, states } = setup();
    loader.update(inputs(extra));
    await loader.refetch();
    expect(fetcher).not.toHaveBeenCalled();
    expect(states).toEqual([]);
  });

  it("loads the first render silently through the cache and answers with its meta", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: T0 + 700_000 });
    const { loader, calls, states } = setup();
    loader.update(inputs());
    expect(calls[0].args).toEqual(["streaming", "BTCUSDT", "1m", T0, T0 + 600_000, undefined, "binancef"]);
    calls[0].resolve([{ open_time: 1 }]);
    await flush();
    expect(states.some((s) => s.loading)).toBe(false);
    expect(loader.state).toEqual({
      rows: [{ open_time: 1 }],
      loading: false,
      error: null,
      meta: { reqId: 1, symbol: "BTCUSDT", interval: "1m", startMs: T0, endMs: T0 + 600_000, sessionId: "s1", fetchedAtMs: T0 + 700_000 },
    });
  });

  it("a chart made by a refresh loads shown and forced, on every change", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: T0 });
    const { loader, calls, states } = setup();
    loader.update(inputs({ refreshTrigger: 2 }));
    expect(calls[0].args[5]).toBe(T0);
    expect(loader.state.loading).toBe(true);
    calls[0].resolve([]);
    await flush();
    expect(states.at(-1)?.loading).toBe(false);
    loader.update(inputs({ refreshTrigger: 2, endMs: T0 + 900_000 }));
    expect(calls[1].args[5]).toBe(T0);
    expect(loader.state.loading).toBe(true);
  });

  it("drops the answer that a span change overtook", async () => {
    const { loader, calls } = setup();
    loader.update(inputs());
    loader.update(inputs({ endMs: T0 + 900_000 }));
    calls[1].resolve([{ open_time: 2 }]);
    await flush();
    calls[0].resolve([{ open_time: 1 }]);
    calls[0].reject("late failure");
    await flush();
    expect(loader.state.rows).toEqual([{ open_time: 2 }]);
    expect(loader.state.meta?.reqId).toBe(2);
    expect(loader.state.error).toBeNull();
  });

  it("a shown load overtaken by a silent one leaves loading to the current request", async () => {
    const { loader, calls } = setup();
    loader.update(inputs());
    void loader.refetch(false);
    expect(loader.state.loading).toBe(true);
    void loader.refetch(false);
    calls[1].resolve([]);
    await flush();
    expect(loader.state.loading).toBe(true);
    calls[2].resolve([]);
    await flush();
    expect(loader.state.loading).toBe(false);
  });

  it("empties the rows on a change of series before loading the new one", async () => {
    const { loader, calls } = setup();
    loader.update(inputs());
    calls[0].resolve([{ open_time: 1 }]);
    await flush();
    for (const change of [{ symbol: "ETHUSDT" }, { exchange: "bybitf" }, { connector: "zuv" }, { interval: "5m" }]) {
      loader.update(inputs({ ...change }));
      expect(loader.state).toMatchObject({ rows: [], meta: null, error: null });
      calls.at(-1)!.resolve([{ open_time: 3 }]);
      await flush();
    }
  });

  it("on failure shows the text, empties the rows and logs the candles error", async () => {
    const { loader, calls } = setup({ tag: "candles" });
    loader.update(inputs());
    calls[0].resolve([{ open_time: 1 }]);
    await flush();
    void loader.refetch();
    calls[1].reject("Rate limited (candles). Retry after 3s");
    await flush();
    expect(loader.state).toMatchObject({ rows: [], error: "Rate limited (candles). Retry after 3s", loading: false });
    expect(loader.state.meta?.reqId).toBe(2);
    expect(console.error).toHaveBeenCalledWith(expect.stringMatching(/^\[candles\] BTCUSDT\/1m ERROR in \d+ms:$/), "Rate limited (candles). Retry after 3s");
  });

  it("reloads shown and bypassing the cache when the caches are cleared", async () => {
    resetPointCache();
    resetConnectorQueues();
    const fake = installFakeBridge();
    fake.handle("fetch_candles", () => [{ open_time: 1 }]);
    const states: SpanState[] = [];
    const loader = new SpanLoader(fetchCandlesCached, (s) => states.push(s));
    loader.update(inputs());
    await flush();
    loader.update(inputs({ sessionId: "s2" })); // a fresh cache hit
    await flush();
    expect(fake.calls("fetch_candles")).toHaveLength(1);
    loader.cacheCleared();
    expect(loader.state.loading).toBe(true);
    await flush();
    expect(fake.calls("fetch_candles")).toHaveLength(2);
    expect(loader.state.loading).toBe(false);
    resetPointCache();
  });

  it("publishes nothing once ended", async () => {
    const { loader, calls, states } = setup();
    loader.update(inputs());
    const before = states.length;
    loader.end();
    calls[0].resolve([{ open_time: 1 }]);
    await flush();
    expect(states.length).toBe(before);
  });
});

describe("heatmap", () => {
  const row = (t: number, v = 0) => ({ t, v });

  it("keeps the rows object when an answer has the same length and end times", async () => {
    const { loader, calls } = setup({ heatmap: true });
    loader.update(inputs());
    calls[0].resolve([row(1), row(2), row(3)]);
    await flush();
    const first = loader.state.rows;
    void loader.refetch(true);
    calls[1].resolve([row(1), row(5, 1), row(3, 1)]);
    await flush();
    expect(loader.state.rows).toBe(first);
    void loader.refetch(true);
    calls[2].resolve([row(1), row(2), row(4)]);
    await flush();
    expect(loader.state.rows).not.toBe(first);
  });

  it("a tail load keeps the rows before the tail, appends its answer and answers under the current number", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: T0 + 600_000 });
    const { loader, calls } = setup({ heatmap: true });
    loader.update(inputs());
    const before = [row(T0 / 1000), row(T0 / 1000 + 60), row((T0 + 480_000) / 1000), row((T0 + 540_000) / 1000)];
    calls[0].resolve(before);
    await flush();
    void loader.tailLoad();
    const tail = calls[1];
    expect(tail.args).toEqual(["streaming", "BTCUSDT", "1m", T0 + 420_000, T0 + 720_000, T0 + 600_000, "binancef"]);
    tail.resolve([row((T0 + 480_000) / 1000, 1), row((T0 + 540_000) / 1000, 1), row((T0 + 600_000) / 1000)]);
    await flush();
    expect(loader.state.rows.map((r) => r.t)).toEqual([T0 / 1000, T0 / 1000 + 60, (T0 + 480_000) / 1000, (T0 + 540_000) / 1000, (T0 + 600_000) / 1000]);
    expect(loader.state.meta).toMatchObject({ reqId: 1, endMs: T0 + 720_000 });
    // an identical tail leaves the rows object as it is
    const kept = loader.state.rows;
    void loader.tailLoad();
    calls[2].resolve([row((T0 + 480_000) / 1000), row((T0 + 540_000) / 1000), row((T0 + 600_000) / 1000)]);
    await flush();
    expect(loader.state.rows).toBe(kept);
  });

  it("a tail failure keeps the rows, and a tail overtaken by a new request is dropped", async () => {
    const { loader, calls } = setup({ heatmap: true });
    loader.update(inputs());
    calls[0].resolve([row(1)]);
    await flush();
    void loader.tailLoad();
    calls[1].reject("timeout");
    await flush();
    expect(loader.state).toMatchObject({ rows: [row(1)], error: "timeout" });
    void loader.tailLoad();
    void loader.refetch(true);
    calls[2].resolve([row(9)]);
    await flush();
    expect(loader.state.rows).toEqual([row(1)]);
    expect(loader.state.error).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { connectorCapabilities, getConnectorDescriptor, type ConnectorConfig } from "./descriptors";
import { clearTickCache, clusterPriceStep, fetchTickSize, formatPrice, getCachedTickSize, primeTickCache } from "./tickSizes";
import { enqueueConnectorRequest, resetConnectorQueues } from "./requestQueue";
import {
  createStreamingRegistrar,
  initialConnectorConfigs,
  loadConnectorSymbols,
  mergeConfig,
  streamingPass,
  testConnectorConnection,
  withoutKeys,
} from "./connectorModel";

beforeEach(() => {
  clearTickCache();
  resetConnectorQueues();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("without a backend", () => {
  it("tick sizes fall back and connection tests refuse", async () => {
    expect(await fetchTickSize("zuv", "ethusdt")).toBe(0.01);
    expect(await fetchTickSize("zuv", "btcusdt")).toBe(0.1);
    expect(getCachedTickSize("zuv", "ethusdt")).toBeUndefined();
    const configs = initialConnectorConfigs(undefined, null);
    expect((await testConnectorConnection(configs, "streaming")).result.ok).toBe(false);
    expect(await testConnectorConnection(configs, "nope")).toEqual({ result: { ok: false, error: "Connector not found" } });
  });
});

describe("registry", () => {
  it("holds the two connectors", () => {
    expect(getConnectorDescriptor("zuv")).toMatchObject({ label: "ZUV", authType: "api-key-header", maxHistoryDays: 89, rateLimit: { minDelayMs: 1500 } });
    expect(getConnectorDescriptor("streaming")).toMatchObject({ label: "Сервер", authType: "none", maxHistoryDays: 730 });
    expect(connectorCapabilities("streaming")).toMatchObject({ candles: true, tickData: false });
    expect(connectorCapabilities("other")).toBeNull();
  });
});

describe("initialConnectorConfigs", () => {
  it.each<[string, ConnectorConfig[] | undefined, string | null, ConnectorConfig[]]>([
    ["nothing stored", undefined, null, [{ id: "zuv", enabled: false }, { id: "streaming", enabled: true }]],
    ["zuv on without key, streaming off", [{ id: "zuv", enabled: true }, { id: "streaming", enabled: false, endpoint: "http://s" }], null,
      [{ id: "zuv", enabled: false }, { id: "streaming", enabled: true, endpoint: "http://s" }]],
    ["key store key trimmed", [{ id: "zuv", enabled: true }], "  k1  ", [{ id: "zuv", enabled: true, apiKey: "k1" }, { id: "streaming", enabled: true }]],
    ["blank store key, stored key used", [{ id: "zuv", enabled: true, apiKey: "old" }, { id: "x", enabled: true }], "  ",
      [{ id: "zuv", enabled: true, apiKey: "old" }, { id: "streaming", enabled: true }]],
  ])("%s", (_n, saved, key, want) => {
    expect(initialConnectorConfigs(saved, key)).toEqual(want);
  });

  it("hands out configs without keys, merges partials", () => {
    const c = initialConnectorConfigs([{ id: "zuv", enabled: true, apiKey: "SECRET" }], null);
    expect(JSON.stringify(withoutKeys(c))).not.toContain("SECRET");
    expect(mergeConfig(c, "streaming", { endpoint: "e" })[1]).toEqual({ id: "streaming", enabled: true, endpoint: "e" });
    expect(mergeConfig(c, "other", { enabled: true, id: "x" } as never)[2]).toEqual({ id: "other", enabled: true });
  });
});

describe("with the backend", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });

  it("runs queued requests one at a time, spaced per connector", async () => {
    vi.useFakeTimers();
    const starts: Record<string, number[]> = { zuv: [], streaming: [] };
    const task = (id: string) => () => {
      starts[id].push(Date.now());
      return new Promise<number>((r) => setTimeout(() => r(starts[id].length), 200));
    };
    const t0 = Date.now();
    const zuv = [enqueueConnectorRequest("zuv", task("zuv")), enqueueConnectorRequest("zuv", task("zuv"))];
    const str = [enqueueConnectorRequest("streaming", task("streaming")), enqueueConnectorRequest("streaming", task("streaming"))];
    await vi.advanceTimersByTimeAsync(5000);
    expect(await Promise.all(zuv)).toEqual([1, 2]);
    expect(await Promise.all(str)).toEqual([1, 2]);
    expect(starts.zuv.map((t) => t - t0)).toEqual([0, 1700]);
    expect(starts.streaming.map((t) => t - t0)).toEqual([0, 200]);
  });

  it("a failing task rejects its caller and the queue goes on", async () => {
    const bad = enqueueConnectorRequest("streaming", () => Promise.reject(new Error("boom")));
    const good = enqueueConnectorRequest("streaming", async () => "fine");
    await expect(bad).rejects.toThrow("boom");
    expect(await good).toBe("fine");
    expect(console.warn).toHaveBeenCalledWith("[streaming queue] request failed:", expect.any(Error));
  });

  it("fetches tick sizes once per key and caches them", async () => {
    fake.handle("get_tick_size", ({ symbol }) => (symbol === "XYZUSDT" ? 0 : 0.5));
    const [a, b] = await Promise.all([fetchTickSize("streaming", "SOLUSDT"), fetchTickSize("streaming", "solusdt")]);
    expect([a, b]).toEqual([0.5, 0.5]);
    expect(fake.calls("get_tick_size")).toHaveLength(1);
    expect(await fetchTickSize("streaming", "XYZUSDT")).toBe(0.01);
    expect(getCachedTickSize("streaming", "xyzusdt")).toBe(0.01);
    expect(clusterPriceStep("streaming", "SOLUSDT", 0)).toBe(0.5);
    expect(clusterPriceStep("streaming", "SOLUSDT", -3)).toBe(0.5);
    expect(clusterPriceStep("streaming", "SOLUSDT", 4)).toBe(2);
    fake.fail("get_tick_size", "down");
    await expect(fetchTickSize("zuv", "ADAUSDT")).rejects.toBe("down");
    expect(getCachedTickSize("zuv", "ADAUSDT")).toBeUndefined();
  });

  it("a tick request forgotten by clearTickCache neither fills the cache nor drops its successor", async () => {
    const answers: Array<(v: number) => void> = [];
    fake.handle("get_tick_size", () => new Promise<number>((r) => answers.push(r)));
    const first = fetchTickSize("streaming", "DOGEUSDT");
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    clearTickCache();
    const second = fetchTickSize("streaming", "DOGEUSDT");
    answers[0](0.5);
    expect(await first).toBe(0.5);
    expect(getCachedTickSize("streaming", "DOGEUSDT")).toBeUndefined();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    const third = fetchTickSize("streaming", "DOGEUSDT");
    answers[1](0.7);
    expect([await second, await third]).toEqual([0.7, 0.7]);
    expect(fake.calls("get_tick_size")).toHaveLength(2);
    expect(getCachedTickSize("streaming", "DOGEUSDT")).toBe(0.7);
  });

  it("primes the cache from symbol lists", () => {
    primeTickCache([
      { ticker: "AAA", connectorId: "zuv", displayName: "AAA", baseTick: 0.25, category: "crypto-futures" },
      { ticker: "BBB", connectorId: "zuv", displayName: "BBB", baseTick: 0, category: "crypto-futures" },
    ]);
    expect(getCachedTickSize("zuv", "aaa")).toBe(0.25);
    expect(getCachedTickSize("zuv", "BBB")).toBeUndefined();
  });

  it("registers the streaming server only when its address changes", () => {
    fake.answer("register_streaming_provider", null).answer("init_streaming_ws", null).answer("start_integrity_checker", null);
    const register = createStreamingRegistrar();
    const base = initialConnectorConfigs([{ id: "streaming", enabled: true, endpoint: "http://a", wsUrl: "ws://a" }], null);
    register(base);
    register(mergeConfig(base, "zuv", { apiKey: "k" }));
    register(mergeConfig(base, "streaming", { endpoint: "http://a" }));
    expect(fake.calls("start_integrity_checker")).toHaveLength(1);
    register(mergeConfig(base, "streaming", { endpoint: "http://b" }));
    expect(fake.calls("register_streaming_provider").map((c) => c.args)).toEqual([{ endpoint: "http://a" }, { endpoint: "http://b" }]);
    expect(fake.calls("init_streaming_ws")).toHaveLength(2);
    expect(fake.calls("start_integrity_checker")).toHaveLength(2);
  });

  it("a pass without endpoint or socket address only starts the checker, and logs failures", async () => {
    fake.fail("start_integrity_checker", "nope");
    streamingPass(initialConnectorConfigs(undefined, null));
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls().map((c) => c.cmd)).toEqual(["start_integrity_checker"]);
    expect(console.warn).toHaveBeenCalledWith("[Connector] start_integrity_checker failed:", "nope");
  });

  it("tests connections into state", async () => {
    const configs = initialConnectorConfigs(undefined, null);
    fake.answer("test_connector_connection", true);
    const ok = await testConnectorConnection(configs, "streaming");
    expect(ok.result).toEqual({ ok: true });
    expect(ok.state).toMatchObject({ connected: true, error: undefined });
    fake.answer("test_connector_connection", false);
    expect((await testConnectorConnection(configs, "streaming")).state).toEqual({ connected: false, error: "Connection test failed" });
    fake.fail("test_connector_connection", "refused");
    expect(await testConnectorConnection(configs, "streaming")).toEqual({
      result: { ok: false, error: "refused" },
      state: { connected: false, error: "refused", symbolCount: 0 },
    });
  });

  it("loads symbols; an empty answer changes nothing; a failure records the error", async () => {
    fake.answer("fetch_symbols", [{ exchange_ticker: "BTCUSDT", tick_size: 0.1, exchange: "Binance", exchange_id: "bn" }, { exchange_ticker: "X", tick_size: 1 }]);
    const out = await loadConnectorSymbols("streaming");
    expect(out.symbols?.[0]).toEqual({ ticker: "BTCUSDT", connectorId: "streaming", displayName: "BTCUSDT", baseTick: 0.1, category: "crypto-futures", exchange: "Binance", exchangeId: "bn" });
    expect(out.symbols?.[1]).not.toHaveProperty("exchange");
    expect(out.state).toMatchObject({ connected: true, symbolCount: 2 });
    fake.answer("fetch_symbols", []);
    expect(await loadConnectorSymbols("streaming")).toEqual({});
    fake.answer("fetch_symbols", { not: "a list" });
    expect(await loadConnectorSymbols("streaming")).toEqual({});
    fake.fail("fetch_symbols", "Сервер недоступен");
    expect(await loadConnectorSymbols("zuv")).toEqual({ state: { connected: false, error: "Сервер недоступен" } });
  });
});

describe("formatPrice", () => {
  it.each([
    [0, "0"],
    [64250.5, "64250.5"],
    [1234.5, "1234.5"],
    [100, "100"],
    [0.5, "0.5"],
    [12345678, "1.234568e+7"],
    [-3.14159, "-3.142"],
    [0.000123456, "0.0001235"],
  ])("%d", (v, want) => {
    expect(formatPrice(v)).toBe(want);
  });
});

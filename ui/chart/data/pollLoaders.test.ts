import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../platform/bridge/bridge.fake";
import { FUNDING, LiquidationLoader, PollLoader, RATIOS, type LiquidationInputs, type PollInputs } from "./pollLoaders";
import { SpanLoader } from "./spanLoader";

const DAY = 86_400_000;
const T0 = 1_699_999_980_000;
let fake: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"], now: T0 });
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ratioInputs = (extra: Partial<PollInputs> = {}): PollInputs => ({
  connector: "zuv",
  symbol: "BTCUSDT",
  enabled: true,
  exchange: "binancef",
  args: { period: "5m", limit: 5000, ratioType: "all", from: null, to: null },
  ...extra,
});

describe("polled hooks", () => {
  it("loads shown at once, then silently every period, restarting the timer on a change", async () => {
    let n = 0;
    fake.handle("fetch_ratios", () => ({ global: [++n] }));
    const loader = new PollLoader(RATIOS, () => {});
    loader.update(ratioInputs(), 300_000);
    expect(loader.state.loading).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(loader.state).toEqual({ value: { global: [1] }, loading: false, error: null });
    expect(fake.calls("fetch_ratios")[0].args).toEqual({
      connector: "zuv", symbol: "BTCUSDT", period: "5m", limit: 5000, ratioType: "all", from: null, to: null, exchange: "binancef",
    });
    await vi.advanceTimersByTimeAsync(200_000);
    loader.update(ratioInputs({ args: { period: "1h", limit: 5000, ratioType: "all", from: 1, to: 2 } }), 300_000);
    await vi.advanceTimersByTimeAsync(0);
    // a change of period reloads without clearing
    expect(fake.calls("fetch_ratios")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(299_000);
    expect(fake.calls("fetch_ratios")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(fake.calls("fetch_ratios")).toHaveLength(3);
    expect(loader.state.loading).toBe(false);
    loader.end();
    await vi.advanceTimersByTimeAsync(900_000);
    expect(fake.calls("fetch_ratios")).toHaveLength(3);
  });

  it("clears the value on a change of symbol and never polls while disabled or with period 0", async () => {
    fake.answer("fetch_funding", [{ t: 1, rate: 0.01 }]);
    const states: unknown[] = [];
    const loader = new PollLoader(FUNDING, (s) => states.push(s));
    loader.update(ratioInputs({ args: { limit: 1000 } }), 0);
    await vi.advanceTimersByTimeAsync(1_000_000);
    expect(fake.calls("fetch_funding")).toHaveLength(1);
    loader.update(ratioInputs({ symbol: "ETHUSDT", args: { limit: 1000 } }), 300_000);
    expect(states).toContainEqual({ value: null, loading: false, error: null });
    loader.update(ratioInputs({ symbol: "ETHUSDT", enabled: false, args: { limit: 1000 } }), 300_000);
    await vi.advanceTimersByTimeAsync(1_000_000);
    expect(fake.calls("fetch_funding")).toHaveLength(2);
  });

  it("ratios keep the failure's text, funding logs only; an overtaken answer is dropped", async () => {
    fake.fail("fetch_ratios", "Rate limited (ratios). Retry after 9s");
    const ratios = new PollLoader(RATIOS, () => {});
    ratios.update(ratioInputs(), 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(ratios.state).toMatchObject({ error: "Rate limited (ratios). Retry after 9s", loading: false });
    expect(console.error).toHaveBeenCalledWith("[ratios] error:", "Rate limited (ratios). Retry after 9s");

    fake.fail("fetch_funding", "boom");
    const funding = new PollLoader(FUNDING, () => {});
    funding.update(ratioInputs(), 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(funding.state.error).toBeNull();
    expect(console.error).toHaveBeenCalledWith("[funding] error:", "boom");

    const answers: ((v: unknown) => void)[] = [];
    fake.handle("fetch_funding", () => new Promise((r) => answers.push(r)));
    void funding.refetch(true);
    void funding.refetch(true);
    answers[1]("second");
    answers[0]("first");
    await vi.advanceTimersByTimeAsync(0);
    expect(funding.state.value).toBe("second");
  });
});

describe("liquidations", () => {
  const liq = (extra: Partial<LiquidationInputs> = {}): LiquidationInputs => ({
    connector: "zuv",
    symbol: "BTCUSDT",
    interval: "1h",
    startMs: T0 - 60 * DAY,
    endMs: T0,
    enabled: true,
    refreshTrigger: 0,
    exchange: null,
    ...extra,
  });

  it("asks for the last 29 days of a 60-day span, silently unless refreshed", async () => {
    fake.answer("fetch_liquidations", [{ t: 1 }]);
    const loader = new LiquidationLoader(() => {});
    loader.update(liq());
    expect(loader.state.loading).toBe(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls("fetch_liquidations")[0].args).toEqual({
      connector: "zuv", symbol: "BTCUSDT", interval: "1h", startMs: T0 - 29 * DAY, endMs: T0, exchange: null,
    });
    expect(loader.state.liquidations).toEqual([{ t: 1 }]);
    loader.update(liq({ refreshTrigger: 1 }));
    expect(loader.state.loading).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(loader.state.loading).toBe(false);
  });

  it("keeps the list on failure and empties it on a change of series", async () => {
    fake.answer("fetch_liquidations", [{ t: 1 }]);
    const loader = new LiquidationLoader(() => {});
    loader.update(liq({ startMs: T0 - DAY }));
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.calls("fetch_liquidations")[0].args).toMatchObject({ startMs: T0 - DAY });
    fake.fail("fetch_liquidations", "nope");
    await loader.refetch();
    expect(loader.state).toEqual({ liquidations: [{ t: 1 }], loading: false, error: "nope" });
    expect(console.error).toHaveBeenCalledWith("[enhanced-liq] error:", "nope");
    loader.update(liq({ symbol: "ETHUSDT", enabled: false }));
    expect(loader.state).toEqual({ liquidations: [], loading: false, error: null });
  });
});

describe("heatmap live tail", () => {
  it("runs a tail load every 10 s while switched on, the first 10 s after", async () => {
    const fetcher = vi.fn(async () => []);
    const loader = new SpanLoader(fetcher, () => {}, { heatmap: true });
    loader.update({ connector: "zuv", symbol: "S", interval: "1m", startMs: T0 - DAY, endMs: T0, enabled: true, refreshTrigger: 0, sessionId: 1 });
    loader.setLiveTail(true);
    loader.setLiveTail(true);
    await vi.advanceTimersByTimeAsync(9_999);
    expect(fetcher).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetcher).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fetcher).toHaveBeenCalledTimes(4);
    loader.setLiveTail(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetcher).toHaveBeenCalledTimes(4);
  });
});

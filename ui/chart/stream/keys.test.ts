import { describe, expect, it } from "vitest";
import {
  candleStreamKey,
  normalizeStreamInterval,
  normalizeStreamSymbol,
  streamIntervalMs,
  streamSourceOf,
  subsListText,
  tradeCapForInterval,
  tradeStreamKey,
  tradeWindowMs,
} from "./keys";

const MIN = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

describe("stream keys", () => {
  it.each([
    ["", ""],
    ["btcusdt", "BTCUSDT"],
    ["btc/usd", "BTCUSDT"],
    ["ETH/USDC", "ETHUSDT"],
    ["1000PEPEUSDT", "1000PEPEUSDT"],
  ])("symbol %j is filed as %j", (symbol, key) => {
    expect(normalizeStreamSymbol(symbol)).toBe(key);
  });

  it.each([
    [undefined, "15m"],
    [null, "15m"],
    ["", "15m"],
    ["1M", "1m"],
    ["7d", "1w"],
    ["7D", "1w"],
    ["4h", "4h"],
  ])("event interval %j is filed as %j", (tf, interval) => {
    expect(normalizeStreamInterval(tf)).toBe(interval);
  });

  it.each([
    ["1m", MIN],
    ["15m", 15 * MIN],
    ["4h", 4 * HOUR],
    ["1d", DAY],
    ["7d", 7 * DAY],
    ["1w", 7 * DAY],
    ["0m", MIN],
    ["xh", HOUR],
    ["-3h", HOUR],
    ["30s", 15 * MIN],
    ["", 15 * MIN],
  ])("interval %j lasts %d ms", (tf, ms) => {
    expect(streamIntervalMs(tf)).toBe(ms);
  });

  it("keys carry the source and exchange defaults; trades have no interval", () => {
    expect(candleStreamKey("", "", "btc/usd", "1m")).toBe("zuv:binancef:BTCUSDT:1m");
    expect(candleStreamKey("streaming", "bybitf", "ETHUSDT", "1H")).toBe("streaming:bybitf:ETHUSDT:1H");
    expect(tradeStreamKey(undefined, null, "sol/usd")).toBe("zuv:binancef:SOLUSDT");
  });

  it.each([
    [MIN, 7_200_000, 100_000],
    [15 * MIN, 7_200_000, 100_000],
    [HOUR, 7_200_000, 500_000],
    [4 * HOUR, 4 * HOUR + MIN, 1_500_000],
    [12 * HOUR, 12 * HOUR + MIN, 2_500_000],
    [DAY, DAY, 3_000_000],
    [7 * DAY, DAY, 3_000_000],
  ])("a %d ms series keeps trades for %d ms, at most %d", (length, window, cap) => {
    expect(tradeWindowMs(length)).toBe(window);
    expect(tradeCapForInterval(length)).toBe(cap);
  });

  it("a list's text is sorted and ignores order, case of the symbol and an empty exchange", () => {
    const a = subsListText([
      { symbol: "ethusdt", interval: "1m", exchange: "" },
      { symbol: "BTCUSDT", interval: "5m", exchange: "bybitf" },
    ]);
    const b = subsListText([
      { symbol: "BTCUSDT", interval: "5m", exchange: "bybitf" },
      { symbol: "ETHUSDT", interval: "1m", exchange: "binancef" },
    ]);
    expect(a).toBe("binancef:ETHUSDT:1m|bybitf:BTCUSDT:5m");
    expect(b).toBe(a);
    expect(subsListText(undefined)).toBe("");
  });

  it.each([
    ["streaming", "streaming"],
    [undefined, "streaming"],
    ["zuv", "zuv"],
    ["", "zuv"],
    ["other", "zuv"],
  ])("a chart of connector %j reads the %s source", (connector, source) => {
    expect(streamSourceOf(connector)).toBe(source);
  });
});

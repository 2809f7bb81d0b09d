import { describe, expect, it } from "vitest";
import { buildStreamSubLists } from "./subLists";

const tabs = [
  { symbol: "BTCUSDT", interval: "1m", exchange: "", connectorId: "", presetId: "volume-trade" },
  { symbol: "ETHUSDT", interval: "5m", exchange: "bybitf", connectorId: "zuv", presetId: "candles" },
  { symbol: "SOLUSDT", interval: "1h", exchange: "binance-spot", connectorId: "streaming", presetId: "heatmap" },
  { symbol: "BTCUSDT", interval: "1m", exchange: "binancef", connectorId: "streaming" },
  { symbol: "BTCUSDT", interval: "1m", exchange: "binancef" },
  { symbol: "XRPUSDT", interval: "1m", connectorId: "other" },
];

describe("stream subscription lists", () => {
  it("files tabs by connector, repairs the exchange, keeps duplicates and leaves candle and heatmap tabs out of volumes", () => {
    const l = buildStreamSubLists(tabs, { zuv: true, streaming: true });
    expect(l.subs).toEqual([
      { symbol: "BTCUSDT", interval: "1m", exchange: "binancef" },
      { symbol: "ETHUSDT", interval: "5m", exchange: "bybitf" },
      { symbol: "BTCUSDT", interval: "1m", exchange: "binancef" },
    ]);
    expect(l.volumesSubs.map((s) => s.symbol)).toEqual(["BTCUSDT", "BTCUSDT"]);
    expect(l.streamingSubs).toEqual([
      { symbol: "SOLUSDT", interval: "1h", exchange: "binancef" },
      { symbol: "BTCUSDT", interval: "1m", exchange: "binancef" },
    ]);
    expect(l.streamingVolumesSubs.map((s) => s.symbol)).toEqual(["BTCUSDT"]);
  });

  it("a disabled connector gets empty lists", () => {
    const l = buildStreamSubLists(tabs, { zuv: false, streaming: true });
    expect([l.subs, l.volumesSubs]).toEqual([[], []]);
    expect(l.streamingSubs).toHaveLength(2);
    expect(buildStreamSubLists(tabs, { zuv: true, streaming: false }).streamingSubs).toEqual([]);
  });
});

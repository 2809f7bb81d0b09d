import { describe, expect, it, vi } from "vitest";
import { configWith, tabWith } from "../config/fixtures";
import type { RecentSymbol } from "../config/schema";
import {
  categoryAccepts,
  fetchAllSymbols,
  groupByConnector,
  queryMatches,
  scoreTicker,
  shownEntries,
  toggledFavorite,
  withRecent,
  withSymbolChosen,
  type ListFilter,
  type SymbolEntry,
} from "./symbolSearch";

const entry = (ticker: string, connectorId = "zuv", exchange?: string): SymbolEntry => ({
  ticker,
  connectorId,
  displayName: ticker,
  baseTick: 0.1,
  category: "crypto-futures",
  ...(exchange ? { exchange } : {}),
});
const filter = (f: Partial<ListFilter>): ListFilter => ({ query: "", category: "all", exchange: "", favorites: [], recents: [], ...f });
const tickers = (list: SymbolEntry[]) => list.map((e) => `${e.connectorId}:${e.ticker}`);

describe("matching and scores", () => {
  it.each<[string, string, boolean, number]>([
    ["btc", "BTC", true, 100],
    ["btc", "BTCUSDT", true, 83],
    ["btc", "BTCDOMUSDT", true, 80],
    ["btc", "WBTCUSDT", true, 69],
    ["bcu", "BTCUSDT", true, 10],
    ["ubt", "BTCUSDT", false, 10],
    ["", "ETHUSDT", true, 0],
  ])("%j against %s: matches %s, scores %i", (q, ticker, matches, score) => {
    expect(queryMatches(q, ticker)).toBe(matches);
    expect(scoreTicker(q, ticker)).toBe(score);
  });

  it.each<[string, string | undefined, boolean]>([
    ["crypto", "crypto-futures", true],
    ["crypto", undefined, true],
    ["crypto", "forex", false],
    ["forex", "FX-spot", true],
    ["stocks", "Equity", true],
    ["stocks", "crypto-futures", false],
    ["favorites", "anything", true],
  ])("category %s accepts %s: %s", (cat, c, want) => expect(categoryAccepts(cat, c)).toBe(want));
});

describe("the shown list", () => {
  const source = [entry("WBTCUSDT"), entry("BTCUSDT"), entry("ETHUSDT", "streaming", "Bybit"), entry("BTC", "streaming", "Binance"), entry("ADAUSDT")];

  it.each<[string, Partial<ListFilter>, string[]]>([
    ["by score, then ticker", { query: " btc " }, ["streaming:BTC", "zuv:BTCUSDT", "zuv:WBTCUSDT"]],
    ["equal scores by ticker", { query: "usdt" }, ["zuv:ADAUSDT", "zuv:BTCUSDT", "streaming:ETHUSDT", "zuv:WBTCUSDT"]],
    ["no query: starred first, each part by ticker", { favorites: [{ ticker: "WBTCUSDT", connectorId: "zuv" }, { ticker: "ETHUSDT", connectorId: "streaming" }] }, ["streaming:ETHUSDT", "zuv:WBTCUSDT", "zuv:ADAUSDT", "streaming:BTC", "zuv:BTCUSDT"]],
    ["favourites only, keyed by connector and ticker", { category: "favorites", favorites: [{ ticker: "BTC", connectorId: "zuv" }, { ticker: "ADAUSDT", connectorId: "zuv" }] }, ["zuv:ADAUSDT"]],
    ["an exchange filter", { exchange: "Bybit" }, ["streaming:ETHUSDT"]],
  ])("%s", (_, f, want) => expect(tickers(shownEntries(source, filter(f)))).toEqual(want));

  it("lists recents newest first without a query, by score with one", () => {
    const recents: RecentSymbol[] = [
      { ticker: "BTCUSDT", connectorId: "zuv", ts: 5 },
      { ticker: "ETHUSDT", connectorId: "streaming", ts: 9 },
      { ticker: "BTC", connectorId: "streaming", ts: 1 },
    ];
    expect(tickers(shownEntries(source, filter({ category: "recent", recents })))).toEqual(["streaming:ETHUSDT", "zuv:BTCUSDT", "streaming:BTC"]);
    expect(tickers(shownEntries(source, filter({ category: "recent", recents, query: "btc" })))).toEqual(["streaming:BTC", "zuv:BTCUSDT"]);
  });

  it("groups interleaved connectors in the order of each group's first row", () => {
    const list = shownEntries(source, filter({ query: "usdt" }));
    const groups = groupByConnector(list);
    expect(groups.map((g) => [g.connectorId, g.entries.map((e) => e.ticker)])).toEqual([
      ["zuv", ["ADAUSDT", "BTCUSDT", "WBTCUSDT"]],
      ["streaming", ["ETHUSDT"]],
    ]);
  });
});

describe("recents and favourites", () => {
  it("puts a choice at the head, moving it when listed, and keeps twenty", () => {
    const twenty = Array.from({ length: 20 }, (_, i) => ({ ticker: `S${i}`, connectorId: "zuv", ts: 100 - i }));
    const moved = withRecent(twenty, "S7", "zuv", 1000);
    expect(moved).toHaveLength(20);
    expect(moved[0]).toEqual({ ticker: "S7", connectorId: "zuv", ts: 1000 });
    expect(moved.filter((r) => r.ticker === "S7")).toHaveLength(1);
    const added = withRecent(twenty, "NEW", "zuv", 1000);
    expect(added).toHaveLength(20);
    expect(added.map((r) => r.ticker)).not.toContain("S19");
    expect(withRecent(twenty, "S7", "streaming", 1)[0].connectorId).toBe("streaming");
    expect(withRecent(twenty, "S7", "streaming", 1)).toHaveLength(20);
  });

  it("toggles a favourite by ticker and connector", () => {
    const one = toggledFavorite([], "BTC", "zuv");
    expect(one).toEqual([{ ticker: "BTC", connectorId: "zuv" }]);
    expect(toggledFavorite(one, "BTC", "streaming")).toHaveLength(2);
    expect(toggledFavorite(one, "BTC", "zuv")).toEqual([]);
  });

  it.each<[string, { ticker: string; exchangeId?: string }, boolean]>([
    ["same ticker and exchange keep the saved view", { ticker: "BTCUSDT", exchangeId: "binancef" }, true],
    ["another exchange clears it", { ticker: "BTCUSDT", exchangeId: "bybitf" }, false],
    ["another ticker clears it", { ticker: "ETHUSDT", exchangeId: "binancef" }, false],
  ])("choosing a symbol: %s", (_, choice, kept) => {
    const range = { x: { min: 1, max: 2 }, y: { min: 3, max: 4 } };
    const config = configWith({
      tabs: [tabWith({ id: "t", symbol: "BTCUSDT", exchange: "binancef", connectorId: "zuv", chartVisibleRange: range })],
      recentSymbols: [{ ticker: "BTCUSDT", connectorId: "streaming", ts: 1 }],
    });
    const next = withSymbolChosen(config, "t", { ...choice, connectorId: "streaming" }, 50);
    expect(next.tabs[0]).toMatchObject({ symbol: choice.ticker, connectorId: "streaming", exchange: choice.exchangeId });
    expect("chartVisibleRange" in next.tabs[0]).toBe(kept);
    expect(next.recentSymbols?.[0]).toEqual({ ticker: choice.ticker, connectorId: "streaming", ts: 50 });
    expect(withSymbolChosen(config, "gone", { ticker: "X", connectorId: "zuv" })).toBe(config);
  });
});

describe("fetching every active connector's list", () => {
  it("skips a failing connector with a warning and says whether any delivered", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const call = vi.fn(async (id: string) => {
      if (id === "zuv") throw "Unknown connector: zuv";
      return [{ exchange_ticker: "BTCUSDT", tick_size: 0.1, exchange: "Binance", exchange_id: "binancef" }, { exchange_ticker: "ETHUSDT", tick_size: 0.01 }];
    });
    const got = await fetchAllSymbols(["zuv", "streaming"], call);
    expect(call.mock.calls.map((c) => c[0])).toEqual(["zuv", "streaming"]);
    expect(got.delivered).toBe(true);
    expect(got.entries).toEqual([
      { ticker: "BTCUSDT", connectorId: "streaming", displayName: "BTCUSDT", baseTick: 0.1, category: "crypto-futures", exchange: "Binance", exchangeId: "binancef" },
      { ticker: "ETHUSDT", connectorId: "streaming", displayName: "ETHUSDT", baseTick: 0.01, category: "crypto-futures" },
    ]);
    expect(warn).toHaveBeenCalledWith("[SymbolSearch] fetch_symbols_all failed for zuv:", "Unknown connector: zuv");
    const none = await fetchAllSymbols(["zuv"], call);
    expect(none).toEqual({ entries: [], delivered: false });
    expect(await fetchAllSymbols([], call)).toEqual({ entries: [], delivered: false });
    warn.mockRestore();
  });
});

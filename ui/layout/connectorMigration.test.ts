import { describe, expect, it } from "vitest";
import { defaultConfig, defaultTab } from "../config/defaults";
import { type AppConfig, type TabConfig } from "../config/schema";
import { convertSymbolForConnector, migrateTabConnectors } from "./connectorMigration";

const tab = (id: string, fields: Partial<TabConfig>): TabConfig => ({ ...defaultTab(id), ...fields }) as TabConfig;
const configOf = (...tabs: TabConfig[]): AppConfig => ({ ...defaultConfig(), tabs });

describe("connector migration", () => {
  it("moves chart tabs off disabled connectors to the first enabled one", () => {
    const config = configOf(
      tab("a", { connectorId: "zuv", exchange: "bybitf", symbol: "ETHUSDT" }),
      tab("b", { connectorId: "streaming" }),
      tab("c", { connectorId: "" }),
      tab("d", { connectorId: "binancef", symbol: "BTCUSDT" }),
      tab("e", { type: "dom-tab", connectorId: "zuv" }),
    );
    const out = migrateTabConnectors(config, ["streaming"]);
    expect(out.tabs.map((t) => [t.id, t.connectorId, t.symbol, "exchange" in t])).toEqual([
      ["a", "streaming", "ETHUSDT", false],
      ["b", "streaming", "BTCUSDT", false],
      ["c", "", "BTCUSDT", false],
      ["d", "streaming", "BTCUSDT", false],
      ["e", "zuv", "BTCUSDT", false],
    ]);
    expect(config.tabs[0].exchange).toBe("bybitf");
  });

  it.each([
    ["every tab already on an enabled connector", ["zuv", "streaming"]],
    ["no connector enabled", []],
  ])("answers the same record with %s", (_name, enabled) => {
    const config = configOf(tab("a", { connectorId: "zuv" }), tab("b", { connectorId: "streaming" }));
    expect(migrateTabConnectors(config, enabled)).toBe(config);
  });

  it("an empty connector counts as streaming", () => {
    const out = migrateTabConnectors(configOf(tab("a", { connectorId: "" })), ["zuv"]);
    expect(out.tabs[0].connectorId).toBe("zuv");
  });

  it.each([
    ["BTCUSDT", "binancef", "zuv", "btc/usd"],
    ["1000PEPEUSDT", "binance", "zuv", "1000pepeusdt"],
    ["BTCUSD_PERP", "binancef", "zuv", "btcusd_perp"],
    ["BTCUSDT", "binancef", "streaming", "BTCUSDT"],
    ["BTCUSDT", "zuv", "streaming", "BTCUSDT"],
  ])("converts %s from %s to %s as %s", (symbol, from, to, want) => {
    expect(convertSymbolForConnector(symbol, from, to)).toBe(want);
  });
});

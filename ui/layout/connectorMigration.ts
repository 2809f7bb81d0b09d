// Chart tabs never stay on a connector that is switched off: before the layout
// shows them they move to the first enabled connector.

import type { AppConfig, TabConfig } from "../config/schema";
import { nonEmptyText } from "../platform/values";

export const DEFAULT_CONNECTOR = "streaming";

/** Older tabs name Binance connectors; their symbols take the Zuv pair form. */
export function convertSymbolForConnector(symbol: string, from: string, to: string): string {
  if (!from.startsWith("binance") || to !== "zuv") return symbol;
  if (/^[A-Z]+USDT$/.test(symbol)) return `${symbol.slice(0, -4).toLowerCase()}/usd`;
  return symbol.toLowerCase();
}

function connectorOf(tab: TabConfig): string {
  return nonEmptyText(tab.connectorId) ?? DEFAULT_CONNECTOR;
}

/**
 * The configuration with every chart tab on a disabled connector moved to the
 * first enabled one (`enabled` in registry order); the same object when nothing
 * moves or nothing is enabled.
 */
export function migrateTabConnectors(config: AppConfig, enabled: readonly string[]): AppConfig {
  const target = enabled[0];
  if (target === undefined) return config;
  let moved = false;
  const tabs = config.tabs.map((tab) => {
    if (tab.type !== "chart") return tab;
    const from = connectorOf(tab);
    if (enabled.includes(from)) return tab;
    moved = true;
    const { exchange: _dropped, ...rest } = tab;
    return { ...rest, connectorId: target, symbol: convertSymbolForConnector(tab.symbol, from, target) };
  });
  return moved ? { ...config, tabs } : config;
}

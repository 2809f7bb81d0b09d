// The symbol search's rules: which symbols pass the typed text and the chosen
// category, how matches rank, how the list groups by connector, the lists of all
// active connectors' markets, and the recent and favourite symbols.

import type { AppConfig, FavoriteSymbol, RecentSymbol, TabConfig } from "../config/schema";
import type { ConnectorSymbol } from "../connectors/descriptors";

export type SymbolEntry = ConnectorSymbol;
export type Category = "all" | "favorites" | "recent" | "crypto" | "forex" | "stocks";
export const CATEGORIES: readonly Category[] = ["all", "favorites", "recent", "crypto", "forex", "stocks"];
export const MAX_RECENTS = 20;

export const symbolKey = (connectorId: string, ticker: string) => `${connectorId}:${ticker}`;

export function categoryAccepts(category: string, entryCategory: string | undefined): boolean {
  const c = (entryCategory ?? "").toLowerCase();
  switch (category) {
    case "crypto":
      return c.includes("crypto") || c === "";
    case "forex":
      return c.includes("forex") || c.includes("fx");
    case "stocks":
      return c.includes("stock") || c.includes("equity");
    default:
      return true;
  }
}

/** The ticker holds the text, or its letters in the same order. */
export function queryMatches(query: string, ticker: string): boolean {
  const q = query.toLowerCase();
  const s = ticker.toLowerCase();
  if (q === "" || s.includes(q)) return true;
  let at = 0;
  for (const ch of q) {
    const found = s.indexOf(ch, at);
    if (found < 0) return false;
    at = found + 1;
  }
  return true;
}

export function scoreTicker(query: string, ticker: string): number {
  const q = query.toLowerCase();
  const s = ticker.toLowerCase();
  if (q === "") return 0;
  if (s === q) return 100;
  if (s.startsWith(q)) return 90 - s.length;
  const at = s.indexOf(q);
  if (at >= 0) return 70 - at;
  return 10;
}

const byTicker = (a: SymbolEntry, b: SymbolEntry) => a.ticker.localeCompare(b.ticker);

export interface ListFilter {
  query: string;
  category: Category;
  /** Empty: every exchange. */
  exchange: string;
  favorites: readonly FavoriteSymbol[];
  recents: readonly RecentSymbol[];
}

export const exchangeOf = (e: SymbolEntry) => e.exchange ?? e.exchangeId ?? "";

/** The entries shown for a filter, in display order before grouping. */
export function shownEntries(source: readonly SymbolEntry[], f: ListFilter): SymbolEntry[] {
  const favs = new Set(f.favorites.map((x) => symbolKey(x.connectorId, x.ticker)));
  let list: SymbolEntry[];
  if (f.category === "favorites") {
    list = source.filter((e) => favs.has(symbolKey(e.connectorId, e.ticker)));
  } else if (f.category === "recent") {
    const when = new Map(f.recents.map((r) => [symbolKey(r.connectorId, r.ticker), r.ts] as const));
    list = source
      .filter((e) => when.has(symbolKey(e.connectorId, e.ticker)))
      .sort((a, b) => (when.get(symbolKey(b.connectorId, b.ticker)) ?? 0) - (when.get(symbolKey(a.connectorId, a.ticker)) ?? 0));
  } else {
    list = source.filter((e) => categoryAccepts(f.category, e.category));
  }
  if (f.exchange !== "") list = list.filter((e) => exchangeOf(e) === f.exchange);
  const q = f.query.trim();
  if (q !== "") {
    return list
      .filter((e) => queryMatches(q, e.ticker))
      .map((e) => ({ e, s: scoreTicker(q, e.ticker) }))
      .sort((a, b) => b.s - a.s || byTicker(a.e, b.e))
      .map((x) => x.e);
  }
  if (f.category === "recent") return list;
  const starred = (e: SymbolEntry) => (favs.has(symbolKey(e.connectorId, e.ticker)) ? 0 : 1);
  return list.slice().sort((a, b) => starred(a) - starred(b) || byTicker(a, b));
}

export interface SymbolGroup {
  connectorId: string;
  entries: SymbolEntry[];
}

/** Groups by connector in the order of each group's first entry; rows in display order follow. */
export function groupByConnector(list: readonly SymbolEntry[]): SymbolGroup[] {
  const groups: SymbolGroup[] = [];
  for (const e of list) {
    let g = groups.find((x) => x.connectorId === e.connectorId);
    if (!g) groups.push((g = { connectorId: e.connectorId, entries: [] }));
    g.entries.push(e);
  }
  return groups;
}

/** The distinct exchanges of the source, in locale order. */
export function exchangesOf(source: readonly SymbolEntry[]): string[] {
  return [...new Set(source.map(exchangeOf).filter((x) => x !== ""))].sort((a, b) => a.localeCompare(b));
}

export function withRecent(recents: readonly RecentSymbol[], ticker: string, connectorId: string, now = Date.now()): RecentSymbol[] {
  const rest = recents.filter((r) => !(r.ticker === ticker && r.connectorId === connectorId));
  return [{ ticker, connectorId, ts: now }, ...rest].slice(0, MAX_RECENTS);
}

export function toggledFavorite(favorites: readonly FavoriteSymbol[], ticker: string, connectorId: string): FavoriteSymbol[] {
  const has = favorites.some((f) => f.ticker === ticker && f.connectorId === connectorId);
  return has
    ? favorites.filter((f) => !(f.ticker === ticker && f.connectorId === connectorId))
    : [...favorites, { ticker, connectorId }];
}

/** The active connectors' ids, sorted and joined: the key of the fetched lists. */
export const activeSetKey = (ids: readonly string[]) => [...ids].sort().join(",");

export function toSymbolEntry(raw: Record<string, unknown>, connectorId: string): SymbolEntry {
  const entry: SymbolEntry = {
    ticker: String(raw.exchange_ticker),
    connectorId,
    displayName: String(raw.exchange_ticker),
    baseTick: Number(raw.tick_size),
    category: "crypto-futures",
  };
  if (raw.exchange !== undefined && raw.exchange !== null) entry.exchange = String(raw.exchange);
  if (raw.exchange_id !== undefined && raw.exchange_id !== null) entry.exchangeId = String(raw.exchange_id);
  return entry;
}

export interface FetchedLists {
  entries: SymbolEntry[];
  /** True when at least one connector answered with a list. */
  delivered: boolean;
}

/** Every active connector's full list, one after another; a failing connector is skipped. */
export async function fetchAllSymbols(
  connectorIds: readonly string[],
  call: (connector: string) => Promise<unknown>,
): Promise<FetchedLists> {
  const entries: SymbolEntry[] = [];
  let delivered = false;
  for (const id of connectorIds) {
    try {
      const list = await call(id);
      if (!Array.isArray(list)) continue;
      delivered = true;
      for (const raw of list) if (raw && typeof raw === "object") entries.push(toSymbolEntry(raw as Record<string, unknown>, id));
    } catch (e) {
      console.warn("[SymbolSearch] fetch_symbols_all failed for " + id + ":", e);
    }
  }
  return { entries, delivered };
}

export interface SymbolChoice {
  ticker: string;
  connectorId: string;
  exchangeId?: string;
  exchange?: string;
}

/**
 * The configuration after a tab chose a symbol: the tab takes ticker, connector and
 * exchange id (its saved view cleared when ticker or exchange change) and the symbol
 * heads the recent list. The same object when the tab is gone.
 */
export function withSymbolChosen(config: AppConfig, tabId: string, choice: SymbolChoice, now = Date.now()): AppConfig {
  const tab = config.tabs.find((t) => t.id === tabId);
  if (!tab) return config;
  const recentSymbols = withRecent(config.recentSymbols ?? [], choice.ticker, choice.connectorId, now);
  const next: TabConfig = { ...tab, symbol: choice.ticker, connectorId: choice.connectorId };
  if (choice.exchangeId !== undefined) next.exchange = choice.exchangeId;
  else delete next.exchange;
  if (choice.ticker !== tab.symbol || choice.exchangeId !== tab.exchange) delete next.chartVisibleRange;
  return { ...config, tabs: config.tabs.map((t) => (t.id === tabId ? next : t)), recentSymbols };
}

export function withFavoriteToggled(config: AppConfig, ticker: string, connectorId: string): AppConfig {
  return { ...config, favoriteSymbols: toggledFavorite(config.favoriteSymbols ?? [], ticker, connectorId) };
}

// Display names of the exchange ids the market-data service uses.

const NAMES: readonly [name: string, ids: readonly string[]][] = [
  ["Binance Futures", ["binancef"]],
  ["Binance Spot", ["binance", "binances"]],
  ["Binance Inverse", ["binancecm", "binancef-inverse", "binance-inverse"]],
  ["Bybit Futures", ["bybitl", "bybitf"]],
  ["Bybit Spot", ["bybits", "bybit-spot"]],
  ["Bybit", ["bybit"]],
  ["Bybit Inverse", ["bybitcm", "bybit-inverse", "bybitf-inverse"]],
  ["OKX Futures", ["okxf", "okx-swap", "okx-futures"]],
  ["OKX", ["okx"]],
  ["OKX Spot", ["okxs", "okx-spot"]],
  ["OKX Inverse", ["okxcm", "okx-inverse"]],
  ["Deribit", ["deribit"]],
  ["Deribit Futures", ["deribitf"]],
  ["Deribit Inverse", ["deribitf-inverse", "deribit-inverse"]],
  ["BitMEX", ["bitmexf", "bitmex"]],
  ["BitMEX Spot", ["bitmexs"]],
  ["BitMEX Inverse", ["bitmexf-inverse", "bitmex-inverse"]],
  ["Bitfinex Spot", ["bitfinex"]],
  ["Bitfinex Futures", ["bitfinexf"]],
  ["Coinbase Spot", ["coinbase"]],
  ["Coinbase Prime", ["coinbaseprime"]],
  ["Coinbase Futures", ["coinbasef", "coinbase-futures"]],
  ["Kraken Futures", ["krakenf"]],
  ["Kraken Spot", ["kraken"]],
  ["HTX Futures", ["huobif", "htxf"]],
  ["HTX Spot", ["huobi", "htx"]],
  ["HTX Inverse", ["huobicm", "huobi-inverse", "htx-inverse"]],
  ["Gate.io Futures", ["gatef"]],
  ["Gate.io Spot", ["gate"]],
  ["KuCoin Futures", ["kucoinf"]],
  ["KuCoin Spot", ["kucoin"]],
  ["MEXC Futures", ["mexcf"]],
  ["MEXC Spot", ["mexc"]],
  ["Bitget Futures", ["bitgetf"]],
  ["Bitget Spot", ["bitget"]],
  ["Bitget Inverse", ["bitgetcm", "bitget-inverse"]],
  ["Hyperliquid", ["hyperliquid", "hyperliquid-xyz"]],
  ["Lighter", ["lighterf", "lighter"]],
  ["Phemex Futures", ["phemexf"]],
  ["Phemex Spot", ["phemex"]],
  ["WOO X Futures", ["woof"]],
  ["WOO X", ["woo", "woox"]],
  ["Crypto.com", ["crypto.com", "cryptocom"]],
  ["Crypto.com Futures", ["cryptocomf"]],
];

/** Exchange id (lower case) to display name. */
export const exchangeNames: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(NAMES.flatMap(([name, ids]) => ids.map((id) => [id, name]))),
);

/** The display name of an exchange id; an unknown id with its first letter upper-cased. */
export function exchangeDisplayName(id?: string | null): string {
  if (!id) return "Binance Futures";
  const lower = id.toLowerCase();
  if (Object.prototype.hasOwnProperty.call(exchangeNames, lower)) return exchangeNames[lower];
  return id.charAt(0).toUpperCase() + id.slice(1);
}

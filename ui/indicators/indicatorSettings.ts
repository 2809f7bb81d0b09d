// The indicator defaults and the normaliser that every stored tab's indicator
// settings pass through.

import type { IndicatorSettingsMap } from "../config/schema";
import { isObject } from "../platform/values";

// The 51 indicator keys, in the order every normalised map holds them.
export const INDICATOR_KEYS = [
  "sma", "ema", "vwap", "bb", "sessionLevels", "fvg", "deltaDivergence", "cvdDivergence", "cvd", "deltaVolume",
  "rsi", "rsiDivergence", "macd", "liquidations", "openInterest", "netLongsShorts", "netLongs", "netShorts",
  "fundingRate", "liquidationMap", "liqLevels", "activeBuySellVolume", "unfinishedBusiness", "orderflowsDivergence",
  "barStatistics", "tradeCounter", "volumeRatio", "participationRatio", "transferOfContracts", "marketOrderAvgSize",
  "tradeCountRatio", "anchoredCvd", "anchoredOi", "longShortRatio", "whaleRetailDelta", "enhancedLiquidations",
  "volumeProfile", "tpoProfile", "stackedImbalance", "multipleHVN", "absorptionAlpha", "tradesFilter", "clouds",
  "obImbalance", "heatmap", "obDepthOverlay", "diamondAlerts", "marketStructure", "orderBlocks", "volumeBars",
  "domOnChart",
] as const;

const MAX_CLOUD_LAYERS = 5;

export function defaultIndicatorSettings(): IndicatorSettingsMap {
  const out: IndicatorSettingsMap = {};
  for (const k of INDICATOR_KEYS) out[k] = { enabled: false };
  return out;
}

export function normalizeIndicatorSettings(stored: unknown): IndicatorSettingsMap {
  const out = defaultIndicatorSettings();
  if (!isObject(stored)) return out;
  for (const k of Object.keys(out)) {
    const v = stored[k];
    if (isObject(v) && ("enabled" in v || "opacity" in v)) out[k] = { ...out[k], ...v };
  }
  const clouds = out.clouds;
  if (isObject(clouds) && Array.isArray(clouds.layers) && clouds.layers.length > MAX_CLOUD_LAYERS) {
    out.clouds = { ...clouds, layers: clouds.layers.slice(0, MAX_CLOUD_LAYERS) };
  }
  return out;
}

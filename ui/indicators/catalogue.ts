// The indicator catalogue (what the lists offer, under which key, name and
// category), the cloud layer record with its colour presets, and the keys of the
// settings map.

export interface IndicatorCategory {
  key: string;
  labelKey: string;
}

export interface IndicatorCatalogueEntry {
  key: string;
  label: string;
  labelKey: string;
  category: string;
}

export const indicatorCategories: readonly IndicatorCategory[] = Object.freeze(
  ["classic", "orderflow", "metrics", "smc", "profiles"].map((key) => Object.freeze({ key, labelKey: `ind.cat.${key}` })),
);

const ENTRIES: [string, string, string][] = [
  ["sma", "SMA", "classic"],
  ["ema", "EMA", "classic"],
  ["vwap", "VWAP", "classic"],
  ["bb", "Bollinger Bands", "classic"],
  ["rsi", "RSI", "classic"],
  ["rsiDivergence", "RSI Divergence", "classic"],
  ["macd", "MACD", "classic"],
  ["sessionLevels", "Session Levels", "classic"],
  ["volumeBars", "Volume", "classic"],
  ["absorptionAlpha", "Absorption Alpha", "orderflow"],
  ["deltaDivergence", "Delta Divergence", "orderflow"],
  ["cvdDivergence", "CVD Divergence", "orderflow"],
  ["orderflowsDivergence", "Orderflows Divergence", "orderflow"],
  ["stackedImbalance", "Stacked Imbalance", "orderflow"],
  ["unfinishedBusiness", "Unfinished Business", "orderflow"],
  ["barStatistics", "Bar Statistics", "orderflow"],
  ["tradeCounter", "Trade Counter", "orderflow"],
  ["obImbalance", "OB Imbalance", "orderflow"],
  ["obDepthOverlay", "OB Depth Overlay", "orderflow"],
  ["diamondAlerts", "Diamond Alerts", "orderflow"],
  ["tradesFilter", "Trades Filter", "orderflow"],
  ["clouds", "Clouds", "orderflow"],
  ["domOnChart", "DOM on Chart", "orderflow"],
  ["cvd", "CVD", "metrics"],
  ["deltaVolume", "Delta Volume", "metrics"],
  ["liquidations", "Liquidations", "metrics"],
  ["openInterest", "Open Interest", "metrics"],
  ["netLongs", "Net Longs", "metrics"],
  ["netShorts", "Net Shorts", "metrics"],
  ["netLongsShorts", "Net Longs/Shorts", "metrics"],
  ["fundingRate", "Funding Rate", "metrics"],
  ["activeBuySellVolume", "Active Buy/Sell Volume", "metrics"],
  ["liqLevels", "Liquidation Levels", "metrics"],
  ["volumeRatio", "Volume Ratio", "metrics"],
  ["tradeCountRatio", "Trade Count Ratio", "metrics"],
  ["marketOrderAvgSize", "Avg Order Size", "metrics"],
  ["participationRatio", "Participation Ratio", "metrics"],
  ["transferOfContracts", "Transfer of Contracts", "metrics"],
  ["anchoredCvd", "Anchored CVD", "metrics"],
  ["anchoredOi", "Anchored OI", "metrics"],
  ["longShortRatio", "Long/Short Ratio", "metrics"],
  ["whaleRetailDelta", "Whale vs Retail", "metrics"],
  ["enhancedLiquidations", "Enhanced Liquidations", "metrics"],
  ["fvg", "FVG", "smc"],
  ["marketStructure", "Market Structure", "smc"],
  ["orderBlocks", "Order Blocks", "smc"],
  ["volumeProfile", "Volume Profile Session", "profiles"],
  ["multipleHVN", "Multiple HVN", "profiles"],
];

export const indicatorCatalogue: readonly IndicatorCatalogueEntry[] = Object.freeze(
  ENTRIES.map(([key, label, category]) => Object.freeze({ key, label, labelKey: `indLabel.${key}`, category })),
);

/** The catalogue grouped by category, categories and entries each in their order. */
export function catalogueByCategory(): { category: IndicatorCategory; entries: IndicatorCatalogueEntry[] }[] {
  return indicatorCategories.map((category) => ({
    category,
    entries: indicatorCatalogue.filter((e) => e.category === category.key),
  }));
}

// The 51 keys of a settings map, in the order every normalised map holds them.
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

export type IndicatorKey = (typeof INDICATOR_KEYS)[number];

/** One filter over the cluster levels of the bars, with its own look. */
export type CloudLayer = Record<string, unknown>;

const DEFAULT_CLOUD_LAYER = Object.freeze({
  name: "", layerEnabled: true, dataType: "volume", minimum: 500, priceRange: 1, priceRangeDir: "all",
  barDirection: "any", priceLocation: "any", singleSelection: false, useTimeFilter: false, startTime: "00:00",
  endTime: "00:00", lookbackDays: 0, objectType: "circle", objectStyle: "3d", objectMinSize: 5,
  objectMaxSize: 20, objectGlowIntensity: 0, objectBackColor: "#3b82f6", objectBorderColor: "#ffffff",
  selectionColor: "#eab308", showValues: true, minValueForLabel: 0, minFontSize: 8, maxFontSize: 12,
  labelColor: "#ffffff", showCloudLine: false, cloudLineColor: "#eab308", cloudLineStyle: "solid",
  cloudLineVisual: "neon", cloudLineWidth: 1, cloudLineEnableGlow: false, cloudLineGlowIntensity: 50,
  cloudLineGlowLayers: 2, cloudLineMaxTouches: 1,
});

export const MAX_CLOUD_LAYERS = 5;

/** A fresh copy of the default cloud layer. */
export function defaultCloudLayerRecord(): CloudLayer {
  return { ...DEFAULT_CLOUD_LAYER };
}

export const defaultCloudLayer: Readonly<CloudLayer> = DEFAULT_CLOUD_LAYER;

export interface CloudLayerPreset {
  backColor: string;
  borderColor: string;
  lineColor: string;
}

export const cloudLayerPresets: readonly CloudLayerPreset[] = Object.freeze(
  [
    ["#3b82f6", "#ffffff", "#eab308"],
    ["#ef4444", "#fca5a5", "#f97316"],
    ["#22c55e", "#bbf7d0", "#84cc16"],
    ["#a855f7", "#e9d5ff", "#c084fc"],
    ["#f59e0b", "#fef3c7", "#eab308"],
  ].map(([backColor, borderColor, lineColor]) => Object.freeze({ backColor, borderColor, lineColor })),
);

/** The layer added to a clouds record that holds `count` layers, or none when it is full. */
export function newCloudLayer(count: number): CloudLayer | undefined {
  if (count >= MAX_CLOUD_LAYERS) return undefined;
  const p = cloudLayerPresets[((count % 5) + 5) % 5];
  return { ...DEFAULT_CLOUD_LAYER, name: "", objectBackColor: p.backColor, objectBorderColor: p.borderColor, cloudLineColor: p.lineColor };
}

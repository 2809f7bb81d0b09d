// What the footprint needs to know about a display preset: how its cells are
// laid out, whether they are coloured by delta, and whether they count trades.

export type DisplayMode = "volume" | "both" | "bid-ask" | "delta";
export type ClusterMode = "volume" | "both" | "delta";

export interface PresetCells {
  id: string;
  displayMode: DisplayMode;
  cellStyle: "plain" | "profile";
  colorByDelta: boolean;
  combinedWith?: "trades" | "delta";
  imbalance?: boolean;
}

const TABLE: Record<string, Omit<PresetCells, "id">> = {
  candles: { displayMode: "volume", cellStyle: "plain", colorByDelta: false },
  heatmap: { displayMode: "volume", cellStyle: "plain", colorByDelta: false },
  volume: { displayMode: "volume", cellStyle: "plain", colorByDelta: false },
  "volume-profile": { displayMode: "volume", cellStyle: "profile", colorByDelta: false },
  "delta-colored-volume": { displayMode: "volume", cellStyle: "plain", colorByDelta: true },
  "delta-colored-volume-profile": { displayMode: "volume", cellStyle: "profile", colorByDelta: true },
  "volume-trade": { displayMode: "both", cellStyle: "plain", colorByDelta: false, combinedWith: "trades" },
  "volume-trade-profile": { displayMode: "both", cellStyle: "profile", colorByDelta: false, combinedWith: "trades" },
  "volume-delta": { displayMode: "both", cellStyle: "plain", colorByDelta: false, combinedWith: "delta" },
  "volume-delta-profile": { displayMode: "both", cellStyle: "profile", colorByDelta: false, combinedWith: "delta" },
  trades: { displayMode: "volume", cellStyle: "plain", colorByDelta: false },
  "trades-profile": { displayMode: "volume", cellStyle: "profile", colorByDelta: false },
  "delta-colored-trades": { displayMode: "volume", cellStyle: "plain", colorByDelta: true },
  "delta-colored-trades-profile": { displayMode: "volume", cellStyle: "profile", colorByDelta: true },
  "bid-ask": { displayMode: "bid-ask", cellStyle: "plain", colorByDelta: false },
  "bid-ask-profile": { displayMode: "bid-ask", cellStyle: "profile", colorByDelta: false },
  "bid-ask-delta-profile": { displayMode: "bid-ask", cellStyle: "profile", colorByDelta: true },
  "bid-ask-imbalance": { displayMode: "bid-ask", cellStyle: "plain", colorByDelta: false, imbalance: true },
  delta: { displayMode: "delta", cellStyle: "plain", colorByDelta: true },
  "delta-profile": { displayMode: "delta", cellStyle: "profile", colorByDelta: true },
};

// The preset list of the configuration spells the two volume-and-trades presets in the plural.
const ALIASES: Record<string, string> = {
  "volume-trades": "volume-trade",
  "volume-trades-profile": "volume-trade-profile",
  "bid-ask-ladder": "bid-ask",
  "bid-ask-volume-profile": "bid-ask-profile",
};

const TRADE_COUNT = new Set(["trades", "trades-profile", "delta-colored-trades", "delta-colored-trades-profile"]);

/** The cell features of a preset id; unknown ids fall back to "bid-ask". */
export function presetCells(id: string | undefined): PresetCells {
  const key = id && TABLE[id] ? id : id && ALIASES[id] ? ALIASES[id] : "bid-ask";
  return { id: key, ...TABLE[key] };
}

export function isTradeCountPreset(id: string): boolean {
  return TRADE_COUNT.has(id);
}

/** The cluster mode a preset implies: "both" for split presets, "delta" for bid-ask and delta ones. */
export function clusterModeFor(id: string): ClusterMode {
  const key = TABLE[id] ? id : ALIASES[id];
  if (!key) return "delta";
  const m = TABLE[key].displayMode;
  if (m === "bid-ask" || m === "delta") return "delta";
  return m === "both" ? "both" : "volume";
}

// The least the configuration store needs of the chart, indicator and drawing
// subsystems until their own modules land: the chart preset ids and the preset
// store reader, the indicator defaults and normaliser, the drawing defaults.
// Each belongs in its subsystem's home once that exists; keep the names.

import { isObject, readKey, type Json } from "./storage";

export const CHART_PRESET_IDS = [
  "candles",
  "heatmap",
  "volume",
  "volume-profile",
  "delta-colored-volume",
  "delta-colored-volume-profile",
  "volume-trades",
  "volume-trades-profile",
  "volume-delta",
  "volume-delta-profile",
  "trades",
  "trades-profile",
  "delta-colored-trades",
  "delta-colored-trades-profile",
  "bid-ask",
  "bid-ask-profile",
  "bid-ask-delta-profile",
  "bid-ask-imbalance",
  "delta",
  "delta-profile",
] as const;

const PRESET_RENAMES: Record<string, string> = {
  "bid-ask-ladder": "bid-ask",
  "bid-ask-volume-profile": "bid-ask-profile",
  "liquidation-heatmap": "heatmap",
};

export function normalizePresetId(id: unknown, fallback: string): string {
  if (typeof id !== "string") return fallback;
  if ((CHART_PRESET_IDS as readonly string[]).includes(id)) return id;
  return PRESET_RENAMES[id] ?? fallback;
}

export interface ChartPresetStore {
  presetId: string;
  themeId: string;
  presets: Record<string, Json>;
}

/** Reads the chart preset store under `chartConfig`; never fails. */
export function readChartPresetStore(): ChartPresetStore {
  const empty: ChartPresetStore = { presetId: "candles", themeId: "dark", presets: {} };
  const text = readKey("chartConfig");
  if (!text) return empty;
  try {
    const v = JSON.parse(text);
    if (!isObject(v)) return empty;
    return {
      presetId: typeof v.presetId === "string" ? v.presetId : "candles",
      themeId: typeof v.themeId === "string" ? v.themeId : "dark",
      presets: isObject(v.presets) ? (v.presets as Record<string, Json>) : {},
    };
  } catch {
    return empty;
  }
}

/** The default chart visual configuration parts that visual templates fall back to. */
export function defaultVisualParts(): { clusterValues: Json; crosshair: Json; candleStyle: Json } {
  return {
    clusterValues: {},
    crosshair: { show: true, color: "", markerColor: "", markerTextColor: "", thickness: 1, lineType: "solid" },
    candleStyle: {},
  };
}

const INDICATOR_KEYS = ["sma", "ema", "vwap", "bb", "volumeProfile", "domOnChart"];

export function defaultIndicatorSettings(): Record<string, Json> {
  const out: Record<string, Json> = {};
  for (const k of INDICATOR_KEYS) out[k] = { enabled: false };
  return out;
}

export function normalizeIndicatorSettings(stored: unknown): Record<string, Json> {
  const out = defaultIndicatorSettings();
  if (!isObject(stored)) return out;
  for (const k of Object.keys(out)) {
    const v = stored[k];
    if (isObject(v) && ("enabled" in v || "opacity" in v)) out[k] = { ...out[k], ...v };
  }
  return out;
}

export function defaultDrawingSettings(): Json {
  return {
    enabled: false,
    magnet: true,
    magnetRadiusPx: 40,
    lockObjects: false,
    hideObjects: false,
    keepDrawing: false,
    tool: "cursor",
    color: "#f59e0b",
    width: 1.5,
    fillColor: "#60a5fa",
    fillOpacity: 0.2,
    strokeOpacity: 1,
    showFavoritesPanel: true,
  };
}

// Chart display presets as the configuration store sees them: the preset ids with
// the renames of older records, the preset store reader under `chartConfig`, and
// the default visual parts that visual templates fall back to.

import { readKey } from "../../platform/storage";
import { isObject, type Json } from "../../platform/values";
import type { ChartPresetStore, VisualParts } from "../../config/tabRules";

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

export type { ChartPresetStore };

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
export function defaultVisualParts(): VisualParts {
  return {
    clusterValues: {},
    crosshair: { show: true, color: "", markerColor: "", markerTextColor: "", thickness: 1, lineType: "solid" },
    candleStyle: {},
  };
}

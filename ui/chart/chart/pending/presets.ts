// Preset ids and the tab's visual configuration as the chart host reads them,
// until the preset store offers them: the resolved preset, its cluster mode and a
// visual configuration with every part present.

import { normalizePresetId } from "../../presets/chartPresets";
import { isObject, type Json } from "./services";

export function resolvePresetId(id: unknown, fallback = "candles"): string {
  return normalizePresetId(id, fallback);
}

export const isCandlesPreset = (id: unknown) => id === "candles";
export const isHeatmapPreset = (id: unknown) => id === "heatmap";

const DELTA_MODES = new Set(["bid-ask", "bid-ask-profile", "bid-ask-delta-profile", "bid-ask-imbalance", "delta", "delta-profile"]);
const BOTH_MODES = new Set(["volume-trade", "volume-trade-profile", "volume-trades", "volume-trades-profile", "volume-delta", "volume-delta-profile"]);

export function clusterModeForPreset(id: string): "volume" | "both" | "delta" {
  if (DELTA_MODES.has(id)) return "delta";
  if (BOTH_MODES.has(id)) return "both";
  const known = ["candles", "heatmap", "volume", "volume-profile", "delta-colored-volume", "delta-colored-volume-profile", "trades", "trades-profile", "delta-colored-trades", "delta-colored-trades-profile"];
  return known.includes(id) ? "volume" : "delta";
}

export interface CrosshairSettings {
  show: boolean;
  color: string;
  markerColor: string;
  markerTextColor: string;
  thickness: number;
  lineType: string;
}

export interface CandleStyle {
  cornerRadius: number;
  bodyOpacity: number;
  borderWidth: number;
  glowIntensity: number;
}

export interface ChartVisualConfig {
  themeId: string;
  tickSize: number;
  crosshair: CrosshairSettings;
  clusterValues: Json;
  valueFilters: Json[];
  candleStyle: CandleStyle;
  colorOverrides: Record<string, string | null | undefined>;
  domVisual: Json;
}

const over = <T extends object>(base: T, stored: unknown): T => (isObject(stored) ? { ...base, ...(stored as Partial<T>) } : { ...base });

export function normalizeChartVisualConfig(stored: unknown): ChartVisualConfig {
  const s = isObject(stored) ? stored : {};
  return {
    themeId: typeof s.themeId === "string" ? s.themeId : "",
    tickSize: typeof s.tickSize === "number" ? s.tickSize : 150,
    crosshair: over<CrosshairSettings>({ show: true, color: "", markerColor: "", markerTextColor: "", thickness: 1, lineType: "solid" }, s.crosshair),
    clusterValues: over<Json>({ minValue: 0, minBarWidth: 22 }, s.clusterValues),
    valueFilters: Array.isArray(s.valueFilters) ? (s.valueFilters as Json[]) : [],
    candleStyle: over<CandleStyle>({ cornerRadius: 1, bodyOpacity: 0.88, borderWidth: 1, glowIntensity: 0.28 }, s.candleStyle),
    colorOverrides: over<Record<string, string>>({}, s.colorOverrides),
    domVisual: over<Json>({}, s.domVisual),
  };
}

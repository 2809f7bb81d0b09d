// The normaliser that every stored tab's indicator settings pass through: any stored
// value (also one written by an older version, or none) becomes a complete map of
// the 51 keys in their order, each record merged over its default.

import type { IndicatorSettingsMap } from "../config/schema";
import { isObject, type Json } from "../platform/values";
import { defaultCloudLayerRecord, INDICATOR_KEYS, MAX_CLOUD_LAYERS } from "./catalogue";
import { DEFAULT_OB_IMBALANCE_DEPTHS, defaultIndicatorSettings } from "./defaults";

export { defaultIndicatorSettings } from "./defaults";
export { INDICATOR_KEYS } from "./catalogue";

// Fields of a flat (single-filter) clouds record copied into its one layer when present.
const FLAT_CLOUD_FIELDS = [
  "dataType", "priceRange", "priceRangeDir", "barDirection", "priceLocation", "singleSelection", "useTimeFilter",
  "startTime", "endTime", "lookbackDays", "objectType", "objectStyle", "objectMinSize", "objectMaxSize",
  "objectGlowIntensity", "objectBackColor", "objectBorderColor", "selectionColor", "showValues", "minValueForLabel",
  "minFontSize", "maxFontSize", "labelColor", "showCloudLine", "cloudLineColor", "cloudLineStyle", "cloudLineVisual",
  "cloudLineWidth", "cloudLineEnableGlow", "cloudLineGlowIntensity", "cloudLineGlowLayers", "cloudLineMaxTouches",
];
// Optional bounds of a flat clouds record, taken as they are (absent when absent).
const FLAT_CLOUD_BOUNDS = ["minimum", "maximum", "minDelta", "bidAskImbalance", "rangeFromHigh", "rangeFromLow", "maxAvgTrade", "minAvgTrade"];

// The book-imbalance depths a record may hold: at most this many distinct percentages of at most 100.
const MAX_OB_DEPTHS = 7;
const MAX_OB_DEPTH_PCT = 100;

/** The `volumeProfile` record that an older `vpsv` record stands for. */
function volumeProfileFromLegacy(v: Json): Json {
  const pick = <T>(key: string, dflt: T) => (v[key] !== undefined ? v[key] : dflt);
  const bull = pick("bullishColor", "#ef4444");
  return {
    enabled: pick("enabled", false), periodType: "D1", customBarsCount: 50, maxPeriodsBack: 20,
    valueAreaPct: pick("valueAreaPct", 68), priceLevelGrouping: 1, showValueArea: pick("showValueArea", true),
    showPOC: pick("showPOC", true), onlyPOC: false, showVAHLines: true, profileColor: "#9ca3af", profileOpacity: 50,
    profileWidthPixels: 300, autoWidth: true, autoWidthPercent: 15, showOnRightSide: false, colorScheme: "heatmap",
    valueAreaColor: "#6b7280", valueAreaBackgroundOpacity: 100, valueAreaOutsideOpacity: 50, pocLineColor: bull,
    pocLineWidth: 1, pocLineStyle: "solid", pocLineTransparency: 0, showPOCLabel: true, showPOCPrice: true,
    extendNakedPOC: pick("showNakedExtension", false), pocLabelPosition: "right", pocLabelVerticalPosition: "above",
    pocLabelColor: bull, pocLabelFontSize: 11, vahValLineColor: "#ffffff", vahValLineWidth: 1, vahValLineStyle: "dot",
    vahValLineTransparency: 50, showVAHVALLabels: true, showVAHPrice: true, showVALPrice: true,
    vahValLabelPosition: "right", vahValLabelVerticalPosition: "above", vahValLabelColor: "#ffffff",
    vahValLabelFontSize: 10, showPattern: true, patternLabelColor: "#eab308", patternLabelFontSize: 12,
    patternLabelOffset: 8, showValues: false, valuesColor: "#ffffff", valuesFontSize: 9,
  };
}

/** The one layer of a flat clouds record of an earlier version. */
function layerFromFlatClouds(s: Json): Json {
  const layer: Json = { ...defaultCloudLayerRecord(), name: "", layerEnabled: true };
  for (const f of FLAT_CLOUD_FIELDS) if (s[f] !== undefined) layer[f] = s[f];
  for (const f of FLAT_CLOUD_BOUNDS) {
    if (s[f] !== undefined) layer[f] = s[f];
    else delete layer[f];
  }
  return layer;
}

/** Finite, positive, distinct depths of at most 100 percent, at most seven of them. */
function repairDepths(v: unknown): number[] {
  if (!Array.isArray(v)) return [...DEFAULT_OB_IMBALANCE_DEPTHS];
  const out: number[] = [];
  for (const d of v) {
    if (typeof d !== "number" || !Number.isFinite(d) || d <= 0 || d > MAX_OB_DEPTH_PCT || out.includes(d)) continue;
    out.push(d);
    if (out.length === MAX_OB_DEPTHS) break;
  }
  return out;
}

function fixRecord(key: string, merged: Json, stored: unknown, dflt: Json): Json {
  if ("alertRules" in merged && !Array.isArray(merged.alertRules)) {
    if (Array.isArray(dflt.alertRules)) merged.alertRules = (dflt.alertRules as Json[]).map((r) => ({ ...r }));
    else delete merged.alertRules;
  }
  switch (key) {
    case "stackedImbalance":
      if (merged.lookbackDays === undefined || merged.lookbackDays === null) merged.lookbackDays = 0;
      break;
    case "absorptionAlpha":
      if (typeof merged.minDeltaThreshold === "number" && merged.minDeltaThreshold < 100) merged.minDeltaThreshold = 100;
      break;
    case "obImbalance":
      if (!Array.isArray(merged.depths) || merged.depths !== dflt.depths) merged.depths = repairDepths(merged.depths);
      break;
    case "obDepthOverlay":
      if (!Array.isArray(merged.bands)) merged.bands = dflt.bands;
      break;
    case "clouds": {
      let out = merged;
      if (isObject(stored) && !Array.isArray(stored.layers)) {
        out = { enabled: stored.enabled !== undefined ? stored.enabled : false, layers: [layerFromFlatClouds(stored)] };
        if (stored.alertRules !== undefined) out.alertRules = Array.isArray(stored.alertRules) ? stored.alertRules : [];
      }
      const layers = out.layers as unknown[];
      out.layers = layers
        .slice(0, MAX_CLOUD_LAYERS)
        .map((l) => ({ ...defaultCloudLayerRecord(), ...(isObject(l) ? l : {}) }));
      return out;
    }
  }
  return merged;
}

/** Any stored value → a complete settings map of the 51 keys, in their order. */
export function normalizeIndicatorSettings(stored: unknown): IndicatorSettingsMap {
  const out = defaultIndicatorSettings();
  if (!isObject(stored)) return out;
  const source: Json = { ...stored };
  if (isObject(source.vpsv) && source.volumeProfile === undefined) source.volumeProfile = volumeProfileFromLegacy(source.vpsv);
  for (const key of INDICATOR_KEYS) {
    const s = source[key];
    if (!isObject(s) || !("enabled" in s || "opacity" in s)) continue;
    const dflt = out[key] as Json;
    out[key] = fixRecord(key, { ...dflt, ...s }, s, dflt);
  }
  return out;
}

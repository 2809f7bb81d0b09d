// What the configuration store takes from the features that own parts of a tab: the
// indicator defaults and normaliser, the drawing defaults, the chart preset ids and
// the chart preset store. The features sit above the store, so the application root
// hands these in once at start (installTabRules) before the first record is read.

import type { IndicatorSettingsMap, StoredObject } from "./schema";

/** The chart preset store under `chartConfig`, as the fallback record reads it. */
export interface ChartPresetStore {
  presetId: string;
  themeId: string;
  /** Preset id to that preset's chart visual configuration. */
  presets: Record<string, StoredObject>;
}

/** The default parts of a chart visual configuration that visual templates fall back to. */
export interface VisualParts {
  clusterValues: StoredObject;
  crosshair: StoredObject;
  candleStyle: StoredObject;
}

export interface TabRules {
  /** A fresh copy of the indicator defaults, one record per indicator key. */
  defaultIndicatorSettings(): IndicatorSettingsMap;
  /** A stored tab's indicator settings made complete; never fails. */
  normalizeIndicatorSettings(stored: unknown): IndicatorSettingsMap;
  /** A fresh copy of the drawing layer's defaults. */
  defaultDrawingSettings(): StoredObject;
  /** A chart display preset id, with the renames of older records; `fallback` for anything else. */
  normalizePresetId(id: unknown, fallback: string): string;
  /** Reads the chart preset store; never fails. */
  readChartPresetStore(): ChartPresetStore;
  defaultVisualParts(): VisualParts;
}

let installed: TabRules | null = null;

export function installTabRules(rules: TabRules): void {
  installed = rules;
}

export function tabRules(): TabRules {
  if (!installed) throw new Error("the tab rules are not installed: the application root installs them at start");
  return installed;
}

// The parts of a tab record that the features own, as the configuration store takes
// them: the root installs them once, before the first record is read (main.tsx, and
// the unit tests' set-up).

import { defaultChartVisualConfig, loadChartPresetStore, resolvePresetId } from "../chart/presets/chartPresets";
import type { TabRules } from "../config/tabRules";
import { defaultDrawingSettings } from "../drawing/drawingSettings";
import { defaultIndicatorSettings, normalizeIndicatorSettings } from "../indicators/indicatorSettings";

export const featureTabRules: TabRules = {
  defaultIndicatorSettings,
  normalizeIndicatorSettings,
  defaultDrawingSettings,
  normalizePresetId: resolvePresetId,
  readChartPresetStore: loadChartPresetStore,
  defaultVisualParts() {
    const d = defaultChartVisualConfig();
    return { clusterValues: { ...d.clusterValues }, crosshair: { ...d.crosshair }, candleStyle: { ...d.candleStyle } };
  },
};

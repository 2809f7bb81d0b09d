// The parts of a tab record that the features own, as the configuration store takes
// them: the root installs them once, before the first record is read (main.tsx, and
// the unit tests' set-up).

import { defaultVisualParts, normalizePresetId, readChartPresetStore } from "../chart/presets/chartPresets";
import type { TabRules } from "../config/tabRules";
import { defaultDrawingSettings } from "../drawing/drawingSettings";
import { defaultIndicatorSettings, normalizeIndicatorSettings } from "../indicators/indicatorSettings";

export const featureTabRules: TabRules = {
  defaultIndicatorSettings,
  normalizeIndicatorSettings,
  defaultDrawingSettings,
  normalizePresetId,
  readChartPresetStore,
  defaultVisualParts,
};

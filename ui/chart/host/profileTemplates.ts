// Tab templates of profiles tabs: the record saved from a tab, and the fields a
// tab takes when one is applied.

import { normalizeChartVisualConfig } from "../presets/chartPresets";
import { isObject, type TabConfig } from "../chart/services";
import type { TabTemplate } from "../../config/schema";
import { randomChars } from "../../platform/values";

const copy = <T>(v: T): T => (v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T));

/** The template a profiles tab is saved as. */
export function profilesTemplateFromTab(tab: TabConfig, name: string, now = Date.now()): TabTemplate {
  const tpo = isObject(tab.tpoSettings) ? copy(tab.tpoSettings) : {};
  if (typeof tpo.themeId !== "string" || tpo.themeId === "") tpo.themeId = "dark";
  return {
    id: `tt-${now}-${randomChars(36, 6)}`,
    name: name.trim(),
    type: "profiles-tab",
    presetId: typeof tab.presetId === "string" ? tab.presetId : "volume-profile",
    presetConfig: copy(normalizeChartVisualConfig(tab.presetConfig)) as unknown as TabTemplate["presetConfig"],
    indicatorSettings: copy((isObject(tab.indicatorSettings) ? tab.indicatorSettings : {}) as TabTemplate["indicatorSettings"]),
    drawingSettings: isObject(tab.drawingSettings) ? copy(tab.drawingSettings) : undefined,
    tpoSettings: tpo,
  };
}

/** The fields a tab takes from a template, or null when it is missing or of another kind. */
export function profilesTemplatePatch(templates: readonly TabTemplate[] | undefined, id: string): Partial<TabConfig> | null {
  const t = (templates ?? []).find((x) => x.id === id);
  if (!t || t.type !== "profiles-tab") return null;
  const patch: Partial<TabConfig> = { presetId: t.presetId, presetConfig: copy(t.presetConfig), indicatorSettings: copy(t.indicatorSettings) };
  if (t.drawingSettings) patch.drawingSettings = copy(t.drawingSettings);
  if (t.tpoSettings) patch.tpoSettings = copy(t.tpoSettings);
  return patch;
}

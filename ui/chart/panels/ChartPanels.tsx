// The routes of a chart tab's two panels, which store what they change: tab fields
// into the tab, templates and the apply-to-all rewrites into the configuration,
// always from its latest state. The settings panel opens beside the tab's body in
// its pane; the appearance panel opens from the tab's toolbar.

import { memo, useCallback, useMemo, useRef } from "react";
import type { AppConfig, TabConfig, TabTemplate } from "../../config/schema";
import { applyChartVisualPatch, normalizeChartVisualConfig, type ChartVisualConfig, type ChartVisualPatch } from "../presets/chartPresets";
import { ChartSettingsPanel } from "./ChartSettingsPanel";
import {
  applyVisualToTabs,
  newTabTemplate,
  newVisualTemplate,
  tabTemplatePatch,
  templateParts,
  themeChangePatch,
  visualParts,
  withPresetConfig,
} from "./panelModel";
import { recolorIndicatorSettings } from "./recolor";

const NONE: never[] = [];

/** Every request of the two panels for one tab, as stored changes of the configuration. */
export function useChartPanelRoutes(tab: TabConfig, themeId: string, onConfigUpdate: (change: (cfg: AppConfig) => AppConfig) => void) {
  const tabId = tab.id;
  const themeRef = useRef(themeId);
  themeRef.current = themeId;

  /** One change of this tab, computed from its latest stored record. */
  const patchTab = useCallback(
    (fn: (latest: TabConfig) => Partial<TabConfig> | null) =>
      onConfigUpdate((cfg) => {
        const cur = cfg.tabs.find((x) => x.id === tabId);
        const patch = cur ? fn(cur) : null;
        return patch ? { ...cfg, tabs: cfg.tabs.map((x) => (x === cur ? { ...cur, ...patch } : x)) } : cfg;
      }),
    [onConfigUpdate, tabId],
  );
  const patchVisual = useCallback(
    (fn: (v: ChartVisualConfig, latest: TabConfig) => Partial<ChartVisualConfig>) =>
      patchTab((cur) => ({ presetConfig: withPresetConfig(cur, fn(normalizeChartVisualConfig(cur.presetConfig), cur)) })),
    [patchTab],
  );
  const partsOf = (cur: TabConfig) => visualParts(normalizeChartVisualConfig(cur.presetConfig), themeRef.current);

  // ---- the settings panel's routes
  const settings = useMemo(
    () => ({
      onPresetChange: (id: string) => patchTab(() => ({ presetId: id })),
      onPresetConfigChange: (patch: ChartVisualPatch) => patchVisual((v) => applyChartVisualPatch(v, patch)),
      onTabChange: (partial: Partial<TabConfig>) => patchTab(() => partial),
      onSaveTabTemplate: (name: string) =>
        onConfigUpdate((cfg) => {
          const cur = cfg.tabs.find((x) => x.id === tabId);
          return cur ? { ...cfg, tabTemplates: [...(cfg.tabTemplates ?? []), newTabTemplate(cur, name)] } : cfg;
        }),
      onApplyTabTemplate: (id: string) => onConfigUpdate((cfg) => {
        const cur = cfg.tabs.find((x) => x.id === tabId);
        const patch = cur ? tabTemplatePatch(cfg.tabTemplates, id, cur) : null;
        return patch ? { ...cfg, tabs: cfg.tabs.map((x) => (x === cur ? { ...cur, ...patch } : x)) } : cfg;
      }),
      onDeleteTabTemplate: (id: string) => onConfigUpdate((cfg) => ({ ...cfg, tabTemplates: (cfg.tabTemplates ?? []).filter((x) => x.id !== id) })),
    }),
    [patchTab, patchVisual, onConfigUpdate, tabId],
  );

  // ---- the appearance panel's routes
  const look = useMemo(
    () => ({
      // a new theme also re-colours the indicators; one change carries both
      onThemeChange: (id: string) =>
        patchTab((cur) => ({
          presetConfig: withPresetConfig(cur, themeChangePatch(normalizeChartVisualConfig(cur.presetConfig), id)),
          indicatorSettings: recolorIndicatorSettings(cur.indicatorSettings as Record<string, unknown> | undefined, id) as TabConfig["indicatorSettings"],
        })),
      onColorOverridesChange: (patch: Record<string, string>) => patchVisual((v) => ({ colorOverrides: { ...v.colorOverrides, ...patch } })),
      onResetColorOverrides: () => patchVisual(() => ({ colorOverrides: {} })),
      onClusterValuesChange: (patch: object) => patchVisual((v) => ({ clusterValues: { ...v.clusterValues, ...patch } })),
      onCrosshairChange: (patch: object) => patchVisual((v) => ({ crosshair: { ...v.crosshair, ...patch } })),
      onCandleStyleChange: (patch: object) => patchVisual((v) => ({ candleStyle: { ...v.candleStyle, ...patch } })),
      onDomVisualChange: (patch: object) => patchVisual((v) => ({ domVisual: { ...v.domVisual, ...patch } })),
      onIndicatorSettingsChange: (s: Record<string, unknown>) => patchTab(() => ({ indicatorSettings: s as TabConfig["indicatorSettings"] })),
      onApplyToAllCharts: () =>
        onConfigUpdate((cfg) => {
          const cur = cfg.tabs.find((x) => x.id === tabId);
          return cur ? applyVisualToTabs(cfg, partsOf(cur)) : cfg;
        }),
      onSaveVisualTemplate: (name: string) =>
        onConfigUpdate((cfg) => {
          const cur = cfg.tabs.find((x) => x.id === tabId);
          return cur ? { ...cfg, visualTemplates: [...(cfg.visualTemplates ?? []), newVisualTemplate(name, partsOf(cur))] } : cfg;
        }),
      onApplyVisualTemplate: (id: string) =>
        onConfigUpdate((cfg) => {
          const vt = (cfg.visualTemplates ?? []).find((x) => x.id === id);
          return vt ? applyVisualToTabs(cfg, templateParts(vt), tabId) : cfg;
        }),
      onApplyVisualTemplateToAll: (id: string) =>
        onConfigUpdate((cfg) => {
          const vt = (cfg.visualTemplates ?? []).find((x) => x.id === id);
          return vt ? applyVisualToTabs(cfg, templateParts(vt)) : cfg;
        }),
      onDeleteVisualTemplate: (id: string) => onConfigUpdate((cfg) => ({ ...cfg, visualTemplates: (cfg.visualTemplates ?? []).filter((x) => x.id !== id) })),
    }),
    [patchTab, patchVisual, onConfigUpdate, tabId], // eslint-disable-line react-hooks/exhaustive-deps
  );

  return { settings, look, patchTab, patchVisual };
}

export type ChartPanelRoutes = ReturnType<typeof useChartPanelRoutes>;

export interface ChartSettingsSideProps {
  tab: TabConfig;
  themeId: string;
  tabTemplates?: readonly TabTemplate[];
  onConfigUpdate: (change: (cfg: AppConfig) => AppConfig) => void;
  onClose: () => void;
}

/** The chart settings panel of a tab, embedded in the tab's pane. */
export const ChartSettingsSide = memo(function ChartSettingsSide(p: ChartSettingsSideProps) {
  const { settings } = useChartPanelRoutes(p.tab, p.themeId, p.onConfigUpdate);
  const visual = useMemo(() => normalizeChartVisualConfig(p.tab.presetConfig), [p.tab.presetConfig]);
  const presetId = typeof p.tab.presetId === "string" ? p.tab.presetId : "candles";
  return (
    <ChartSettingsPanel
      open
      onClose={p.onClose}
      tab={p.tab}
      embedded
      presetId={presetId}
      presetConfig={visual}
      tabTemplates={p.tabTemplates ?? NONE}
      {...settings}
    />
  );
});

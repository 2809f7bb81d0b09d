// The two panels of a chart tab, with the two small buttons that open them and the
// routes that store what they change: tab fields into the tab, templates and the
// apply-to-all rewrites into the configuration, always from its latest state.

import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ChartBarBig, Palette, SlidersHorizontal } from "lucide-react";
import type { AppConfig, TabConfig, TabTemplate, VisualTemplate } from "../../config/schema";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { applyChartVisualPatch, normalizeChartVisualConfig, type ChartVisualConfig, type ChartVisualPatch } from "../presets/chartPresets";
import { ChartAppearancePanel } from "./ChartAppearancePanel";
import { ChartSettingsPanel } from "./ChartSettingsPanel";
import { VolumeProfilePopover } from "./VolumeProfilePopover";
import {
  applyVisualToTabs,
  newTabTemplate,
  newVisualTemplate,
  tabTemplatePatch,
  templateParts,
  themeChangePatch,
  themeIndicatorPatch,
  visualParts,
  withPresetConfig,
} from "./panelModel";

export interface ChartPanelsProps {
  tab: TabConfig;
  appTheme: string;
  /** The tab's resolved chart theme. */
  themeId: string;
  tabTemplates?: readonly TabTemplate[];
  visualTemplates?: readonly VisualTemplate[];
  onConfigUpdate: (change: (cfg: AppConfig) => AppConfig) => void;
  settingsOpen: boolean;
  onOpenSettings: () => void;
  onCloseSettings: () => void;
}

const NONE: never[] = [];

function Panels(p: ChartPanelsProps) {
  const { t } = useI18n();
  const { tab, onConfigUpdate } = p;
  const tabId = tab.id;
  const visual = useMemo(() => normalizeChartVisualConfig(tab.presetConfig), [tab.presetConfig]);
  const themeRef = useRef(p.themeId);
  themeRef.current = p.themeId;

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
      onThemeChange: (id: string) =>
        patchTab((cur) => ({
          presetConfig: withPresetConfig(cur, themeChangePatch(normalizeChartVisualConfig(cur.presetConfig), id)),
          ...themeIndicatorPatch(cur, id),
        })),
      onColorOverridesChange: (patch: Record<string, string>) => patchVisual((v) => ({ colorOverrides: { ...v.colorOverrides, ...patch } })),
      onResetColorOverrides: () => patchVisual(() => ({ colorOverrides: {} })),
      onClusterValuesChange: (patch: object) => patchVisual((v) => ({ clusterValues: { ...v.clusterValues, ...patch } })),
      onCrosshairChange: (patch: object) => patchVisual((v) => ({ crosshair: { ...v.crosshair, ...patch } })),
      onCandleStyleChange: (patch: object) => patchVisual((v) => ({ candleStyle: { ...v.candleStyle, ...patch } })),
      onDomVisualChange: (patch: object) => patchVisual((v) => ({ domVisual: { ...v.domVisual, ...patch } })),
      onIndicatorSettingsChange: (s: Record<string, unknown>) => patchTab(() => ({ indicatorSettings: s as TabConfig["indicatorSettings"] })),
      onVolumeProfileChange: (next: Record<string, unknown>) =>
        patchTab((cur) => {
          const stored = cur.indicatorSettings?.volumeProfile;
          return { indicatorSettings: { ...cur.indicatorSettings, volumeProfile: { ...(stored && typeof stored === "object" ? stored : {}), ...next } } };
        }),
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

  // ---- the appearance popover closes on a press outside it or on Escape
  const [lookOpen, setLookOpen] = useState(false);
  const [vpOpen, setVpOpen] = useState(false);
  const inside = useRef(false);
  useEffect(() => {
    if (!lookOpen && !vpOpen) return;
    const onDown = () => {
      if (!inside.current) {
        setLookOpen(false);
        setVpOpen(false);
      }
      inside.current = false;
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        setLookOpen(false);
        setVpOpen(false);
      }
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [lookOpen, vpOpen]);

  const button = "flex h-6 w-6 cursor-pointer items-center justify-center rounded bg-black/30 text-[var(--text-dim)] hover:bg-white/10 hover:text-[var(--text)]";
  const presetId = typeof tab.presetId === "string" ? tab.presetId : "candles";
  return (
    <>
      <div className="chart-panel-buttons absolute flex gap-1" style={{ top: 6, right: 72, zIndex: 40 }} onMouseDown={() => (inside.current = true)}>
        <button type="button" className={`open-chart-settings ${button}`} title={t("toolbar.settings")} aria-label={t("toolbar.settings")} onClick={p.onOpenSettings}>
          <SlidersHorizontal size={13} />
        </button>
        <button type="button" className={`open-chart-appearance ${button}`} title={t("toolbar.chartAppearance")} aria-label={t("toolbar.chartAppearance")} onClick={() => { setVpOpen(false); setLookOpen((o) => !o); }}>
          <Palette size={13} />
        </button>
        <button type="button" className={`open-volume-profile-settings ${button}`} title={t("indLabel.volumeProfile")} aria-label={t("indLabel.volumeProfile")} onClick={() => { setLookOpen(false); setVpOpen((o) => !o); }}>
          <ChartBarBig size={13} />
        </button>
        {vpOpen && <VolumeProfilePopover record={tab.indicatorSettings?.volumeProfile as Record<string, unknown> | undefined} themeId={p.themeId} onChange={look.onVolumeProfileChange} />}
        {lookOpen && (
          <ChartAppearancePanel
            presetId={presetId}
            appTheme={p.appTheme}
            themeId={p.themeId}
            colorOverrides={visual.colorOverrides}
            clusterValues={visual.clusterValues}
            crosshair={visual.crosshair}
            candleStyle={visual.candleStyle}
            domVisual={visual.domVisual}
            visualTemplates={p.visualTemplates ?? NONE}
            indicatorSettings={tab.indicatorSettings as Record<string, unknown> | undefined}
            {...look}
          />
        )}
      </div>
      <ChartSettingsPanel
        open={p.settingsOpen}
        onClose={p.onCloseSettings}
        tab={tab}
        embedded
        presetId={presetId}
        presetConfig={visual}
        tabTemplates={p.tabTemplates ?? NONE}
        {...settings}
      />
    </>
  );
}

export const ChartPanels = memo(Panels);

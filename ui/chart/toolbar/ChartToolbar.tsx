// The toolbar of a chart tab, shown in its pane's toolbar row: symbol, interval,
// preset and tick, the indicator menu, the panels it opens (settings, indicators,
// drawing, alerts), zoom lock, colour-only mode, the order-book toggle, refresh and
// the appearance popover. It stores nothing: every request goes out through a prop.

import { defaultDrawingSettings } from "../../drawing/drawingSettings";
import { DrawingToolsPalette } from "../../drawing/DrawingToolsPalette";
import type { DrawingSettings } from "../../drawing/types";
import { memo, useEffect, useRef, useState } from "react";
import { Bell, BookOpen, Lock, LockOpen, Palette, RefreshCw, SlidersHorizontal, SquareDashed, Layers } from "lucide-react";
import type { VisualTemplate } from "../../config/schema";
import { catalogueByCategory } from "../../indicators/catalogue";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { Select } from "../../platform/widgets/Select";
import { ChartAppearancePanel, type ChartAppearancePanelProps } from "../panels/ChartAppearancePanel";
import { CHART_PRESETS, type CandleStyle, type ClusterValueSettings, type CrosshairSettings, type DomVisual } from "../presets/chartPresets";
import { indicatorMenuToggle } from "./toolbarModel";
import { ToolbarButton, TOOLBAR_BUTTON_CLASS } from "../../platform/widgets/ToolbarButton";

type Settings = Record<string, unknown>;

export interface ChartToolbarProps {
  inline?: boolean;
  compact?: boolean;
  appTheme: string;
  symbol: string;
  interval: string;
  onSymbolChange: (symbol: string) => void;
  onIntervalChange: (interval: string) => void;
  onOpenSymbolSearch?: () => void;
  presetId: string;
  onPresetChange: (id: string) => void;
  tickSize: number;
  minTickFromApi: number;
  onTickSizeChange: (tick: number) => void;
  zoomLocked: boolean;
  onToggleZoomLock: () => void;
  colorOnlyMode: boolean;
  onToggleColorOnlyMode: () => void;
  indicatorSettings?: Settings;
  onIndicatorSettingsChange: (s: Settings) => void;
  symbols: readonly string[];
  intervals: readonly string[];
  drawingSettings?: Settings;
  onDrawingSettingsChange: (s: Settings) => void;
  /** Absent while the panel is not available. */
  onDrawingPanelOpen?: () => void;
  onIndicatorsOpen?: () => void;
  onAlertsOpen: () => void;
  domVisible: boolean;
  /** Absent for a tab that shows no order book (the heatmap preset). */
  onDomToggle?: () => void;
  onSettingsOpen: () => void;
  themeId: string;
  colorOverrides: Record<string, string>;
  clusterValues: ClusterValueSettings;
  crosshair: CrosshairSettings;
  candleStyle: CandleStyle;
  domVisual: DomVisual;
  onThemeChange: (id: string) => void;
  onColorOverridesChange: ChartAppearancePanelProps["onColorOverridesChange"];
  onResetColorOverrides: () => void;
  onClusterValuesChange: ChartAppearancePanelProps["onClusterValuesChange"];
  onCrosshairChange: ChartAppearancePanelProps["onCrosshairChange"];
  onCandleStyleChange: ChartAppearancePanelProps["onCandleStyleChange"];
  onDomVisualChange: ChartAppearancePanelProps["onDomVisualChange"];
  onApplyAppearanceToAll: () => void;
  visualTemplates: readonly VisualTemplate[];
  onSaveVisualTemplate: (name: string) => void;
  onApplyVisualTemplate: (id: string) => void;
  onApplyVisualTemplateToAll: (id: string) => void;
  onDeleteVisualTemplate: (id: string) => void;
  onRefresh: () => void;
  refreshing: boolean;
  capabilities?: readonly string[];
}



/** A popover that closes on a press outside its anchor or on Escape. */
function usePopover() {
  const [open, setOpen] = useState(false);
  const inside = useRef(false);
  useEffect(() => {
    if (!open) return;
    const onDown = () => {
      if (!inside.current) setOpen(false);
      inside.current = false;
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
  return { open, setOpen, markInside: () => (inside.current = true) };
}

function IndicatorMenu(p: Pick<ChartToolbarProps, "indicatorSettings" | "onIndicatorSettingsChange" | "onIndicatorsOpen">) {
  const { t } = useI18n();
  const pop = usePopover();
  return (
    <span className="relative" onMouseDown={pop.markInside}>
      <ToolbarButton className="indicators-menu" title={t("toolbar.indicatorsList")} active={pop.open} onClick={() => pop.setOpen((o) => !o)}>
        <Layers size={13} />
        <span>{t("toolbar.indicators")}</span>
      </ToolbarButton>
      {pop.open && (
        <div
          className="indicator-menu-list absolute left-0 top-full z-50 mt-1 max-h-[60vh] w-64 overflow-y-auto rounded border border-[var(--border)] bg-[var(--surface-elevated,var(--surface))] py-1 text-[12px] shadow-xl"
          role="menu"
        >
          {catalogueByCategory().map(({ category, entries }) =>
            entries.length === 0 ? null : (
              <div key={category.key}>
                <div className="px-3 pb-0.5 pt-1.5 text-[10px] uppercase tracking-wide text-[var(--text-dim)]">{t(category.labelKey)}</div>
                {entries.map((e) => {
                  const rec = p.indicatorSettings?.[e.key] as { enabled?: unknown } | undefined;
                  const on = rec?.enabled === true;
                  return (
                    <button
                      key={e.key}
                      type="button"
                      role="menuitemcheckbox"
                      aria-checked={on}
                      data-indicator-key={e.key}
                      className="flex w-full cursor-pointer items-center gap-2 px-3 py-1 text-left text-[var(--text)] hover:bg-white/10"
                      onClick={() => {
                        const next = indicatorMenuToggle(p.indicatorSettings, e.key);
                        if (next) p.onIndicatorSettingsChange(next);
                      }}
                    >
                      <span className="w-3 text-center">{on ? "✓" : "○"}</span>
                      <span className="truncate">{t(e.labelKey) === e.labelKey ? e.label : t(e.labelKey)}</span>
                    </button>
                  );
                })}
              </div>
            ),
          )}
          {p.onIndicatorsOpen && (
            <button
              type="button"
              className="full-indicator-settings mt-1 block w-full cursor-pointer border-t border-[var(--border)] px-3 py-1.5 text-left text-[var(--accent)] hover:bg-white/10"
              onClick={() => {
                pop.setOpen(false);
                p.onIndicatorsOpen?.();
              }}
            >
              {t("toolbar.fullIndicatorSettings")}
            </button>
          )}
        </div>
      )}
    </span>
  );
}

function TickField({ value, onChange }: { value: number; onChange: (v: number) => void }) {
  const { t } = useI18n();
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  const commit = () => {
    const n = Number(text);
    if (Number.isFinite(n) && n > 0) {
      if (n !== value) onChange(n);
    } else setText(String(value));
  };
  return (
    <label className="flex items-center gap-1 text-[11px] text-[var(--text-dim)]" title={t("toolbar.tick")}>
      <span>{t("toolbar.tick")}</span>
      <input
        name="toolbarTickSize"
        className="toolbar-tick-size h-6 w-12 rounded panel-input px-1 text-[11px]"
        value={text}
        inputMode="decimal"
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.target as HTMLInputElement).blur();
        }}
      />
    </label>
  );
}

export const ChartToolbar = memo(function ChartToolbar(p: ChartToolbarProps) {
  const { t } = useI18n();
  const look = usePopover();
  const presetOptions = CHART_PRESETS.map((x) => ({ value: x.id, label: t(x.labelKey) === x.labelKey ? x.label : t(x.labelKey) }));
  const intervalOptions = p.intervals.map((x) => ({ value: x, label: x }));
  return (
    <div className="chart-toolbar flex min-w-0 items-center gap-1 overflow-visible" data-compact={p.compact ? true : undefined}>
      <button
        type="button"
        className="symbol-button cursor-pointer rounded px-2 py-0.5 text-[12px] font-medium text-[var(--text)] hover:bg-white/10"
        title={t("symbolSearch.title")}
        onClick={p.onOpenSymbolSearch}
      >
        {p.symbol}
      </button>
      <Select className="toolbar-interval-select w-[64px]" compact value={p.interval} onChange={(v) => v !== p.interval && p.onIntervalChange(v)} options={intervalOptions} />
      <Select className="toolbar-preset-select w-[150px]" compact maxHeight={320} menuMinWidth={220} value={p.presetId} onChange={(v) => v !== p.presetId && p.onPresetChange(v)} options={presetOptions} />
      {p.presetId !== "candles" && <TickField value={p.tickSize} onChange={p.onTickSizeChange} />}
      <IndicatorMenu indicatorSettings={p.indicatorSettings} onIndicatorSettingsChange={p.onIndicatorSettingsChange} onIndicatorsOpen={p.onIndicatorsOpen} />
      {p.onDrawingPanelOpen && (
        <DrawingToolsPalette
          drawingSettings={{ ...defaultDrawingSettings(), ...(p.drawingSettings ?? {}) } as DrawingSettings}
          onDrawingSettingsChange={p.onDrawingSettingsChange as (s: DrawingSettings) => void}
          onDrawingPanelOpen={p.onDrawingPanelOpen}
          buttonClassName={`${TOOLBAR_BUTTON_CLASS} text-[var(--text-dim)]`}
          activeButtonClassName={`${TOOLBAR_BUTTON_CLASS} text-[var(--accent)]`}
        />
      )}
      <ToolbarButton className="open-alerts" title={t("toolbar.alerts")} onClick={p.onAlertsOpen}>
        <Bell size={13} />
      </ToolbarButton>
      <ToolbarButton className="zoom-lock" title={p.zoomLocked ? t("toolbar.zoomUnlock") : t("toolbar.zoomLocked")} active={p.zoomLocked} onClick={p.onToggleZoomLock}>
        {p.zoomLocked ? <Lock size={13} /> : <LockOpen size={13} />}
      </ToolbarButton>
      {p.presetId !== "candles" && (
        <ToolbarButton className="color-only" title={p.colorOnlyMode ? t("toolbar.colorOnlyOn") : t("toolbar.colorOnlyOff")} active={p.colorOnlyMode} onClick={p.onToggleColorOnlyMode}>
          <SquareDashed size={13} />
        </ToolbarButton>
      )}
      {p.onDomToggle && (
        <ToolbarButton className="toggle-dom" title={p.domVisible ? t("toolbar.hideDom") : t("toolbar.showDom")} active={p.domVisible} onClick={p.onDomToggle}>
          <BookOpen size={13} />
        </ToolbarButton>
      )}
      <ToolbarButton className="refresh-tab" title={t("toolbar.refresh")} active={p.refreshing} onClick={p.onRefresh}>
        <RefreshCw size={13} />
      </ToolbarButton>
      <ToolbarButton className="open-chart-settings" title={t("toolbar.settings")} onClick={p.onSettingsOpen}>
        <SlidersHorizontal size={13} />
      </ToolbarButton>
      <span onMouseDown={look.markInside}>
        <ToolbarButton className="open-chart-appearance" title={t("toolbar.chartAppearance")} active={look.open} onClick={() => look.setOpen((o) => !o)}>
          <Palette size={13} />
        </ToolbarButton>
        {look.open && (
          <ChartAppearancePanel
            presetId={p.presetId}
            appTheme={p.appTheme}
            themeId={p.themeId}
            colorOverrides={p.colorOverrides}
            clusterValues={p.clusterValues}
            crosshair={p.crosshair}
            candleStyle={p.candleStyle}
            domVisual={p.domVisual}
            visualTemplates={p.visualTemplates}
            indicatorSettings={p.indicatorSettings}
            onThemeChange={p.onThemeChange}
            onColorOverridesChange={p.onColorOverridesChange}
            onResetColorOverrides={p.onResetColorOverrides}
            onClusterValuesChange={p.onClusterValuesChange}
            onCrosshairChange={p.onCrosshairChange}
            onCandleStyleChange={p.onCandleStyleChange}
            onDomVisualChange={p.onDomVisualChange}
            onIndicatorSettingsChange={p.onIndicatorSettingsChange}
            onApplyToAllCharts={p.onApplyAppearanceToAll}
            onSaveVisualTemplate={p.onSaveVisualTemplate}
            onApplyVisualTemplate={p.onApplyVisualTemplate}
            onApplyVisualTemplateToAll={p.onApplyVisualTemplateToAll}
            onDeleteVisualTemplate={p.onDeleteVisualTemplate}
            onClose={() => look.setOpen(false)}
          />
        )}
      </span>
    </div>
  );
});

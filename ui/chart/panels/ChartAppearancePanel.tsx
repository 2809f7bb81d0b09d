// The appearance popover of one chart tab: theme, colour overrides, text effects,
// crosshair, order-book colours, the heatmap's colour scheme and the appearance
// templates. It stores nothing itself: every change goes out through a callback.

import { memo, useState } from "react";
import type { VisualTemplate } from "../../config/schema";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { chartThemeOptions, getChartTheme } from "../../platform/themes/chartThemes";
import { Select } from "../../platform/widgets/Select";
import { SettingsSection } from "../../platform/widgets/SettingsSection";
import { CheckRow } from "../../platform/widgets/controls";
import { accentButtonClass, settingsButtonSmallClass, settingsInputClass } from "../../platform/widgets/classes";
import type { CandleStyle, ClusterValueSettings, CrosshairSettings, DomVisual } from "../presets/chartPresets";
import { HEATMAP_SCHEMES } from "../heatmap/heatmapModel";
import { ColorRow, NumberField, Row } from "./fields";
import { appearanceEntry as A, COLOR_ROW_LABELS, presetColorRows, shownColor } from "./panelModel";

type Settings = Record<string, unknown>;

export interface ChartAppearancePanelProps {
  presetId: string;
  appTheme: string;
  themeId: string;
  colorOverrides: Record<string, string>;
  clusterValues: ClusterValueSettings;
  crosshair: CrosshairSettings;
  candleStyle: CandleStyle;
  domVisual: DomVisual;
  visualTemplates: readonly VisualTemplate[];
  indicatorSettings?: Settings;
  onThemeChange: (id: string) => void;
  onColorOverridesChange: (patch: Record<string, string>) => void;
  onResetColorOverrides: () => void;
  onClusterValuesChange: (patch: Partial<ClusterValueSettings>) => void;
  onCrosshairChange: (patch: Partial<CrosshairSettings>) => void;
  onCandleStyleChange: (patch: Partial<CandleStyle>) => void;
  onDomVisualChange: (patch: Partial<DomVisual>) => void;
  onIndicatorSettingsChange?: (settings: Settings) => void;
  onApplyToAllCharts: () => void;
  onSaveVisualTemplate: (name: string) => void;
  onApplyVisualTemplate: (id: string) => void;
  onApplyVisualTemplateToAll: (id: string) => void;
  onDeleteVisualTemplate: (id: string) => void;
  onClose?: () => void;
}

const blank = (c: unknown): c is "" | undefined => typeof c !== "string" || c.trim() === "";
const pick = (...cs: unknown[]) => (cs.find((c) => !blank(c)) as string | undefined) ?? "";

function Slider({ value, min, max, step, onChange, percent, name }: { value: number; min: number; max: number; step: number; onChange: (t: string) => void; percent?: boolean; name: string }) {
  return (
    <div className="flex items-center gap-2">
      <input type="range" name={name} style={{ width: 180 }} min={min} max={max} step={step} value={value} onChange={(e) => onChange(e.target.value)} />
      <span className="w-10 text-right text-[11px] text-[var(--text-dim)]">{percent ? `${Math.round(value * 100)}%` : value}</span>
    </div>
  );
}

function Panel(p: ChartAppearancePanelProps) {
  const { t } = useI18n();
  const [name, setName] = useState("");
  const [selected, setSelected] = useState("");
  const theme = getChartTheme(p.themeId)?.colors as unknown as Record<string, string> | undefined;
  const cv = p.clusterValues;
  const ch = p.crosshair;
  const cs = p.candleStyle;
  const dom = p.domVisual;
  const hasOverrides = Object.keys(p.colorOverrides ?? {}).length > 0;
  const heat = (p.indicatorSettings?.heatmap ?? {}) as { colorScheme?: string; opacity?: number };
  const setHeat = (patch: Record<string, unknown>) => p.onIndicatorSettingsChange?.({ ...(p.indicatorSettings ?? {}), heatmap: { ...heat, ...patch } });
  const keyRow = (key: string, label: string) => (
    <ColorRow key={key} name={`color-${key}`} label={t(label)} value={shownColor(key, p.colorOverrides, theme)} onChange={(c) => p.onColorOverridesChange({ [key]: c })} />
  );
  const bg = pick(theme?.background);

  return (
    <div
      className="chart-appearance-panel glass-panel absolute overflow-y-auto rounded-lg border border-[var(--border)] bg-[var(--surface-elevated,var(--surface))] p-3 text-[var(--text)] shadow-xl"
      style={{ zIndex: 50, width: 760, maxWidth: "92vw", maxHeight: "78vh", right: 0, top: "calc(100% + 4px)", animation: "popIn 120ms ease-out" }}
      role="dialog"
      aria-label={t("appearance.title")}
    >
      <div className="mb-3 flex items-center justify-between gap-2">
        <h2 className="text-[14px] font-semibold">{t("appearance.title")}</h2>
        <div className="flex gap-2">
          <button type="button" className={`apply-all ${settingsButtonSmallClass}`} onClick={p.onApplyToAllCharts}>
            {t("appearance.applyAll")}
          </button>
          {hasOverrides && (
            <button type="button" className={`reset-overrides ${settingsButtonSmallClass}`} onClick={p.onResetColorOverrides}>
              {t("appearance.reset")}
            </button>
          )}
        </div>
      </div>
      <div className="grid grid-cols-1 gap-3 lg:grid-cols-2">
        <SettingsSection title={t("appearance.templates")} className="lg:col-span-2">
          <div className="flex gap-2">
            <input type="text" name="visualTemplateName" className={`${settingsInputClass} flex-1`} placeholder={t("appearance.templateNamePlaceholder")} value={name} onChange={(e) => setName(e.target.value)} />
            <button
              type="button"
              className={`save-visual-template ${accentButtonClass}`}
              onClick={() => {
                const n = name.trim();
                if (!n) return;
                p.onSaveVisualTemplate(n);
                setName("");
              }}
            >
              {t("appearance.save")}
            </button>
          </div>
          <div className="flex flex-wrap items-center gap-2">
            <Select className="visual-template-select min-w-[170px]" maxHeight={220} value={selected} onChange={setSelected} options={[{ value: "", label: t("appearance.selectTemplate") }, ...p.visualTemplates.map((x) => ({ value: x.id, label: x.name }))]} />
            <button type="button" className={`apply-visual-template ${settingsButtonSmallClass}`} disabled={!selected} onClick={() => p.onApplyVisualTemplate(selected)}>
              {t("appearance.apply")}
            </button>
            <button type="button" className={`apply-visual-template-all ${settingsButtonSmallClass}`} disabled={!selected} onClick={() => p.onApplyVisualTemplateToAll(selected)}>
              {t("appearance.applyToAll")}
            </button>
            <button
              type="button"
              className={`delete-visual-template ${settingsButtonSmallClass} hover:text-red-400`}
              disabled={!selected}
              onClick={() => {
                p.onDeleteVisualTemplate(selected);
                setSelected("");
              }}
            >
              {t("appearance.delete")}
            </button>
          </div>
        </SettingsSection>

        <SettingsSection title={t("appearance.theme")}>
          <Row label={t("appearance.chartTheme")}>
            <Select className="chart-theme-select min-w-[170px]" maxHeight={300} value={p.themeId} onChange={p.onThemeChange} options={chartThemeOptions(p.appTheme, t)} />
          </Row>
        </SettingsSection>

        {p.presetId === "heatmap" && p.indicatorSettings && p.onIndicatorSettingsChange && (
          <SettingsSection title={t("appearance.heatmap")}>
            <Row label={t("appearance.colorScheme")}>
              <Select
                className="heatmap-scheme w-full"
                value={typeof heat.colorScheme === "string" ? heat.colorScheme : "viridis"}
                onChange={(x) => setHeat({ colorScheme: x })}
                options={HEATMAP_SCHEMES.map((s) => ({ value: s, label: s[0].toUpperCase() + s.slice(1) }))}
              />
            </Row>
            <Row label={t("appearance.opacityPct")}>
              <NumberField
                name="heatmapOpacity"
                value={typeof heat.opacity === "number" ? Math.round(heat.opacity * 100) : 50}
                min={0}
                max={100}
                step={5}
                onChange={(x) => {
                  const o = A.heatmapOpacity(x);
                  if (o !== undefined) setHeat({ opacity: o });
                }}
              />
            </Row>
            <p className="text-[11px] text-[var(--text-dim)]">{t("appearance.heatmapHint")}</p>
          </SettingsSection>
        )}

        {p.presetId !== "candles" && p.presetId !== "heatmap" && (
          <SettingsSection title={t("appearance.text")}>
            <CheckRow name="textShadow" label={t("appearance.textShadow")} checked={cv.textShadowEnabled === true} onChange={(on) => p.onClusterValuesChange({ textShadowEnabled: on })} />
            {cv.textShadowEnabled && (
              <>
                <ColorRow name="textShadowColor" label={t("appearance.shadowColor")} value={pick(cv.textShadowColor, "#00000099")} onChange={(c) => p.onClusterValuesChange({ textShadowColor: c })} />
                <Row label={t("appearance.shadowBlur")}>
                  <NumberField name="textShadowBlur" value={cv.textShadowBlur ?? 1} min={0} max={8} step={0.5} onChange={(x) => p.onClusterValuesChange({ textShadowBlur: A.shadowBlur(x) })} />
                </Row>
              </>
            )}
            <CheckRow name="textStroke" label={t("appearance.textStroke")} checked={cv.textStrokeEnabled === true} onChange={(on) => p.onClusterValuesChange({ textStrokeEnabled: on })} />
            {cv.textStrokeEnabled && (
              <>
                <ColorRow name="textStrokeColor" label={t("appearance.strokeColor")} value={pick(cv.textStrokeColor, "#000000")} onChange={(c) => p.onClusterValuesChange({ textStrokeColor: c })} />
                <Row label={t("appearance.strokeWidth")}>
                  <NumberField name="textStrokeWidth" value={cv.textStrokeWidth ?? 1} min={0.5} max={3} step={0.5} onChange={(x) => p.onClusterValuesChange({ textStrokeWidth: A.strokeWidth(x) })} />
                </Row>
              </>
            )}
          </SettingsSection>
        )}

        <SettingsSection title={t("appearance.crosshair")}>
          <CheckRow name="showCrosshair" label={t("appearance.showCrosshair")} checked={ch.show !== false} onChange={(on) => p.onCrosshairChange({ show: on })} />
          <ColorRow name="crosshairColor" label={t("appearance.crosshairColor")} value={pick(ch.color, theme?.text, "#e8e8ed")} onChange={(c) => p.onCrosshairChange({ color: c })} />
          <ColorRow name="markerColor" label={t("appearance.scaleMarkers")} value={pick(ch.markerColor, theme?.candleUpBg, "#22c55e")} onChange={(c) => p.onCrosshairChange({ markerColor: c })} />
          <ColorRow name="markerTextColor" label={t("appearance.markerText")} value={pick(ch.markerTextColor, theme?.scaleText, theme?.text, "#e8e8ed")} onChange={(c) => p.onCrosshairChange({ markerTextColor: c })} />
          <Row label={t("appearance.lineType")}>
            <Select
              className="min-w-[100px]"
              maxHeight={180}
              value={ch.lineType ?? "solid"}
              onChange={(x) => p.onCrosshairChange({ lineType: x as CrosshairSettings["lineType"] })}
              options={[
                { value: "solid", label: t("appearance.solid") },
                { value: "dash", label: t("appearance.dash") },
                { value: "dot", label: t("appearance.dot") },
              ]}
            />
          </Row>
          <Row label={t("appearance.thickness")}>
            <NumberField name="crosshairThickness" value={ch.thickness ?? 1} min={1} max={4} onChange={(x) => p.onCrosshairChange({ thickness: A.thickness(x) })} />
          </Row>
        </SettingsSection>

        <SettingsSection title={t("appearance.domSection")}>
          <ColorRow name="domBid" label={t("appearance.domBidLabel")} value={pick(dom.bidColor, theme?.candleUpBg, "#22c55e")} onChange={(c) => p.onDomVisualChange({ bidColor: c })} />
          <ColorRow name="domAsk" label={t("appearance.domAskLabel")} value={pick(dom.askColor, theme?.candleDownBg, "#ef4444")} onChange={(c) => p.onDomVisualChange({ askColor: c })} />
          <ColorRow name="domBg" label={t("appearance.domBg")} value={pick(dom.backgroundColor, theme?.background, "#111111")} onChange={(c) => p.onDomVisualChange({ backgroundColor: c })} />
          <ColorRow name="domText" label={t("appearance.domText")} value={pick(dom.textColor, theme?.text, "#e8e8ed")} onChange={(c) => p.onDomVisualChange({ textColor: c })} />
          <ColorRow name="domTextDim" label={t("appearance.domTextDim")} value={pick(dom.textDimColor, theme?.scaleText, theme?.text, "#888888")} onChange={(c) => p.onDomVisualChange({ textDimColor: c })} />
          <ColorRow name="domBorders" label={t("appearance.domBorders")} value={pick(dom.borderColor, theme?.scaleDivider, theme?.grid, "#333333")} onChange={(c) => p.onDomVisualChange({ borderColor: c })} />
          <ColorRow name="domAccent" label={t("appearance.domAccent")} value={pick(dom.accentColor, "#3b82f6")} onChange={(c) => p.onDomVisualChange({ accentColor: c })} />
          <CheckRow
            name="domGradient"
            label={t("appearance.gradient")}
            checked={dom.gradientEnabled === true}
            onChange={(on) => p.onDomVisualChange(on ? { gradientEnabled: true, gradientColor2: pick(dom.gradientColor2, bg, "#FFFFFF") } : { gradientEnabled: false })}
          />
          {dom.gradientEnabled && (
            <>
              <ColorRow name="domGradient2" label={t("appearance.gradientColor2")} value={pick(dom.gradientColor2, bg, "#111111")} onChange={(c) => p.onDomVisualChange({ gradientColor2: c })} />
              <CheckRow name="domNoOpacity" label={t("appearance.noOpacity")} checked={dom.disableOpacityInGradient === true} onChange={(on) => p.onDomVisualChange({ disableOpacityInGradient: on })} />
            </>
          )}
        </SettingsSection>

        <SettingsSection title={t("appearance.chartBase")} className="lg:col-span-2">
          <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
            {keyRow("background", "appearance.chartBg")}
            {keyRow("grid", "appearance.grid")}
            {keyRow("scale", "appearance.scaleBg")}
            {keyRow("scaleText", "appearance.scaleText")}
            {keyRow("scaleDivider", "appearance.scaleDivider")}
            {keyRow("text", "appearance.clusterText")}
          </div>
        </SettingsSection>

        <SettingsSection title={t("appearance.candlesGeneral")} className="lg:col-span-2">
          <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
            {keyRow("candleUpBg", "appearance.candleUp")}
            {keyRow("candleUpBorder", "appearance.upBorder")}
            {keyRow("candleUpShadow", "appearance.upShadow")}
            {keyRow("candleDownBg", "appearance.candleDown")}
            {keyRow("candleDownBorder", "appearance.downBorder")}
            {keyRow("candleDownShadow", "appearance.downShadow")}
            <Row label={t("appearance.bodyOpacity")}>
              <Slider name="bodyOpacity" value={cs.bodyOpacity ?? 0} min={0} max={1} step={0.05} percent onChange={(x) => p.onCandleStyleChange({ bodyOpacity: A.bodyOpacity(x) })} />
            </Row>
            <Row label={t("appearance.candleCornerRadius")}>
              <Slider name="candleCornerRadius" value={Math.min(10, Math.max(1, cs.cornerRadius ?? 1))} min={1} max={10} step={1} onChange={(x) => p.onCandleStyleChange({ cornerRadius: A.candleCornerRadius(x) })} />
            </Row>
            <Row label={t("appearance.borderWidth")}>
              <NumberField name="candleBorderWidth" value={cs.borderWidth ?? 0} min={0} max={4} step={0.25} onChange={(x) => p.onCandleStyleChange({ borderWidth: A.candleBorderWidth(x) })} />
            </Row>
            <Row label={t("appearance.glow")}>
              <Slider name="glowIntensity" value={cs.glowIntensity ?? 0} min={0} max={1} step={0.05} percent onChange={(x) => p.onCandleStyleChange({ glowIntensity: A.glow(x) })} />
            </Row>
          </div>
        </SettingsSection>

        <SettingsSection title={t("appearance.chartTypeColors")} className="lg:col-span-2">
          {p.presetId !== "candles" && (
            <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
              <CheckRow name="gradingNoOpacity" label={t("appearance.gradingNoOpacity")} checked={cv.disableOpacityInGradient === true} onChange={(on) => p.onClusterValuesChange({ disableOpacityInGradient: on })} />
              <CheckRow
                name="clusterGradient"
                label={t("appearance.clusterGradient")}
                checked={cv.clusterGradientEnabled === true}
                onChange={(on) => p.onClusterValuesChange(on ? { clusterGradientEnabled: true, clusterGradientColor2: pick(cv.clusterGradientColor2, bg, "#FFFFFF") } : { clusterGradientEnabled: false })}
              />
              <ColorRow name="pocFrameColor" label={t("appearance.pocFrameColor")} value={pick(cv.pocFrameColor, "#f59e0b")} onChange={(c) => p.onClusterValuesChange({ pocFrameColor: c })} />
              {cv.clusterGradientEnabled && (
                <ColorRow name="clusterGradient2" label={t("appearance.gradientColor2")} value={pick(cv.clusterGradientColor2, bg, "#FFFFFF")} onChange={(c) => p.onClusterValuesChange({ clusterGradientColor2: c })} />
              )}
              <CheckRow name="filterGradient" label={t("appearance.filterGradient")} checked={cv.filterGradientEnabled === true} onChange={(on) => p.onClusterValuesChange({ filterGradientEnabled: on })} />
              <Row label={t("appearance.clusterCornerRadius")}>
                <Slider name="clusterCornerRadius" value={Math.min(10, Math.max(1, cv.cornerRadius ?? 1))} min={1} max={10} step={1} onChange={(x) => p.onClusterValuesChange({ cornerRadius: A.clusterCornerRadius(x) })} />
              </Row>
            </div>
          )}
          <div className="preset-color-rows mt-2 grid grid-cols-1 gap-2 overflow-y-auto md:grid-cols-2" style={{ maxHeight: 300 }}>
            {presetColorRows(p.presetId).map((k) => keyRow(k, COLOR_ROW_LABELS[k]))}
          </div>
        </SettingsSection>
      </div>
    </div>
  );
}

export const ChartAppearancePanel = memo(Panel);

// The settings form of one volume profile record. It owns no data: every edit hands
// the whole record, with the change applied, to the host.

import { useState, type ReactNode } from "react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { ColorPicker } from "../../platform/widgets/ColorPicker";
import { Select } from "../../platform/widgets/Select";
import { SettingsSection } from "../../platform/widgets/SettingsSection";
import { settingsInputSmallClass, settingsLabelClass } from "../../platform/widgets/classes";
import { readNumberText, shownColor, shownValue, withChange } from "./formModel";

export interface VolumeProfileSettingsFormProps {
  /** The record (an empty one when there is none). */
  settings: Record<string, unknown>;
  /** Receives the full new record. */
  onChange: (next: Record<string, unknown>) => void;
  /** Replaces the period section with a short parameter section (drawing hosts). */
  hidePeriodSection?: boolean;
  /** The colours of the host's chart theme. */
  themeColors?: Record<string, unknown> | null;
}

/**
 * A number input that keeps the typed text while it has the focus; on leaving it (or
 * on Enter) a finite number, raised to `min`, is handed on, anything else is undone.
 */
export function NumberField({ value, onCommit, min, step = 1, name, className = "w-16" }: { value: number; onCommit: (n: number) => void; min?: number; step?: number; name?: string; className?: string }) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const n = readNumberText(draft, min);
    setDraft(null);
    if (n !== undefined) onCommit(n);
  };
  return (
    <input
      type="text"
      inputMode="decimal"
      name={name}
      data-step={step}
      className={`${settingsInputSmallClass} ${className}`}
      value={draft ?? String(value)}
      onFocus={() => setDraft(String(value))}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") (e.target as HTMLInputElement).blur();
      }}
    />
  );
}

const PERIODS = [
  ["M1", "1m"], ["M5", "5m"], ["M15", "15m"], ["M30", "30m"], ["H1", "1h"], ["H4", "4h"], ["D1", "1d"], ["W1", "1w"], ["MN", "1M"], ["CustomBars", "Custom"],
].map(([value, label]) => ({ value, label }));
const SCHEMES = [
  ["solid", "Solid"], ["blue", "Blue"], ["green", "Green"], ["orange", "Orange"], ["red", "Red"], ["purple", "Purple"], ["cyan", "Cyan"], ["yellow", "Yellow"],
  ["heatmap", "Heatmap"], ["heatmapFire", "Heatmap Fire"], ["heatmapPlasma", "Heatmap Plasma"],
].map(([value, label]) => ({ value, label }));
const LINE_STYLES = [["solid", "Solid"], ["dash", "Dash"], ["dot", "Dot"]].map(([value, label]) => ({ value, label }));
const SHORT_LINE_STYLES = [["solid", "-"], ["dash", "--"], ["dot", ".."]].map(([value, label]) => ({ value, label }));
const FILTER_ROWS = [
  ["pocFilter", "pocFilterColor", "#ef4444"],
  ["filter1", "filter1Color", "#3b82f6"],
  ["filter2", "filter2Color", "#a855f7"],
  ["filter3", "filter3Color", "#22c55e"],
  ["filter4", "filter4Color", "#8b5cf6"],
] as const;

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3">
      <span className={settingsLabelClass}>{label}</span>
      <div className="flex items-center gap-1.5">{children}</div>
    </div>
  );
}

export function VolumeProfileSettingsForm({ settings, onChange, hidePeriodSection = false, themeColors }: VolumeProfileSettingsFormProps) {
  const { t } = useI18n();
  const rec = settings ?? {};
  const set = (patch: Record<string, unknown>) => onChange(withChange(rec, patch));
  const v = <T,>(key: string, fallback: T) => shownValue(rec, key, fallback);

  const check = (key: string, label: string, fallback: boolean) => (
    <label key={key} className="flex items-center gap-2 cursor-pointer text-[12px] text-[var(--text)]">
      <input type="checkbox" name={key} checked={v<unknown>(key, fallback) === true} onChange={(e) => set({ [key]: e.target.checked })} />
      <span>{t(label)}</span>
    </label>
  );
  const numberField = (key: string, fallback: number, opts: { min?: number; step?: number } = {}) => (
    <NumberField name={key} value={Number(v(key, fallback))} min={opts.min} step={opts.step} onCommit={(n) => set({ [key]: n })} />
  );
  const numberRow = (key: string, label: string, fallback: number, opts: { min?: number; step?: number } = {}) => (
    <Row key={key} label={t(label)}>{numberField(key, fallback, opts)}</Row>
  );
  const color = (key: string, title?: string, fallback?: string) => (
    <span data-key={key} className="inline-flex">
      <ColorPicker value={shownColor(rec, key, themeColors, fallback)} title={title} className="rounded border border-[var(--border)] cursor-pointer w-8 h-6" onValueChange={(c) => set({ [key]: c })} />
    </span>
  );
  const select = (key: string, options: { value: string; label: string }[], fallback: string) => (
    <span data-key={key} className="inline-flex">
      <Select compact className="min-w-[90px]" value={String(v(key, fallback))} options={options} onChange={(x) => set({ [key]: x })} />
    </span>
  );

  const periodType = String(v("periodType", "D1"));
  const autoWidth = v<unknown>("autoWidth", false) === true;
  const border = v<unknown>("showBarBorder", false) === true;
  const values = v<unknown>("showValues", false) === true;
  const filters = v<unknown>("enableFilters", false) === true;
  const back = rec.profileBackColor;
  const backShown = typeof back === "string" && back !== "" && back !== "transparent" ? back : "#000000";
  const positions = [
    { value: "left", label: t("vpSettings.left") },
    { value: "right", label: t("vpSettings.right") },
    { value: "center", label: t("vpSettings.center") },
  ];

  return (
    <div className="vp-settings-form flex flex-col gap-3 p-3 min-w-[260px] max-h-[70vh] overflow-y-auto">
      {!hidePeriodSection ? (
        <SettingsSection title={t("vpSettings.period")}>
          <Row label={t("vpSettings.type")}>{select("periodType", PERIODS, "D1")}</Row>
          {periodType === "CustomBars" && numberRow("customBarsCount", "vpSettings.bars", 50)}
          {numberRow("maxPeriodsBack", "vpSettings.maxPeriods", 20)}
          {(periodType === "D1" || periodType === "W1" || periodType === "MN") && numberRow("sessionStartUtcHour", "vpSettings.sessionStart", 0)}
          {numberRow("valueAreaPct", "vpSettings.valueArea", 70)}
          {numberRow("priceLevelGrouping", "vpSettings.ticksPerRow", 1)}
        </SettingsSection>
      ) : (
        <SettingsSection title={t("vpSettings.params")}>
          {numberRow("valueAreaPct", "vpSettings.valueArea", 70)}
          {numberRow("priceLevelGrouping", "vpSettings.ticksPerRow", 1)}
        </SettingsSection>
      )}

      <SettingsSection title={t("vpSettings.profile")}>
        {check("autoWidth", "vpSettings.autoWidth", false)}
        {!autoWidth && numberRow("profileWidthPixels", "vpSettings.widthPx", 80)}
        {autoWidth && numberRow("autoWidthPercent", "vpSettings.widthPercent", 15, { step: 0.1 })}
        {numberRow("profileOpacity", "vpSettings.opacity", 56)}
        {numberRow("barCornerRadius", "vpSettings.rounding", 8)}
        {check("showBarBorder", "vpSettings.barBorder", false)}
        {border && <Row label={t("vpSettings.borderColor")}>{color("barBorderColor")}</Row>}
        {border && numberRow("barBorderWidth", "vpSettings.borderWidth", 1)}
        <Row label={t("vpSettings.scheme")}>{select("colorScheme", SCHEMES, "heatmap")}</Row>
        <div className="grid grid-cols-2 gap-2">
          <span className={settingsLabelClass}>{t("vpSettings.profileColor")}</span>
          <span className={settingsLabelClass}>{t("vpSettings.bgColor")}</span>
          {color("profileColor")}
          <span data-key="profileBackColor" className="inline-flex">
            <ColorPicker value={backShown} title={t("vpSettings.bgTitle")} className="rounded border border-[var(--border)] cursor-pointer w-8 h-6" onValueChange={(c) => set({ profileBackColor: c })} />
          </span>
        </div>
      </SettingsSection>

      <SettingsSection title="Value Area">
        {check("showValueArea", "vpSettings.showVa", true)}
        {numberRow("valueAreaBackgroundOpacity", "vpSettings.vaBgOpacity", 100)}
        {numberRow("valueAreaOutsideOpacity", "vpSettings.outsideVaOpacity", 56)}
        <Row label={t("vpSettings.vaColor")}>{color("valueAreaColor")}</Row>
      </SettingsSection>

      <SettingsSection title="POC">
        {check("showPOC", "vpSettings.showPoc", true)}
        {check("onlyPOC", "vpSettings.pocOnly", false)}
        {check("hideProfile", "vpSettings.hideProfile", false)}
        {check("showPOCLabel", "vpSettings.pocLabel", true)}
        {check("showPOCPrice", "vpSettings.pocPrice", false)}
        {check("extendNakedPOC", "vpSettings.nakedPoc", false)}
        <Row label={t("vpSettings.lineStyle")}>{select("pocLineStyle", LINE_STYLES, "solid")}</Row>
        <Row label={t("vpSettings.thicknessOpacity")}>
          {numberField("pocLineWidth", 2)}
          {numberField("pocLineTransparency", 0)}
        </Row>
        <Row label={t("vpSettings.labelPosition")}>{select("pocLabelPosition", positions, "left")}</Row>
        {numberRow("pocLabelFontSize", "vpSettings.pocLabelSize", 11)}
        <Row label={t("vpSettings.pocColor")}>
          {color("pocLineColor")}
          {color("pocLabelColor", t("vpSettings.labels"))}
        </Row>
      </SettingsSection>

      <SettingsSection title="VAH/VAL">
        {check("showVAHLines", "vpSettings.vahValLines", true)}
        {check("showVAHVALLabels", "vpSettings.labels", true)}
        {check("showVAHPrice", "vpSettings.vahPrice", false)}
        {check("showVALPrice", "vpSettings.valPrice", false)}
        <Row label={t("vpSettings.styleThickOpacity")}>
          {select("vahValLineStyle", SHORT_LINE_STYLES, "solid")}
          {numberField("vahValLineWidth", 1)}
          {numberField("vahValLineTransparency", 50)}
        </Row>
        {numberRow("vahValLabelFontSize", "vpSettings.vahValLabelSize", 10)}
        <Row label={t("vpSettings.vahValColor")}>
          {color("vahValLineColor")}
          {color("vahValLabelColor", t("vpSettings.labels"))}
        </Row>
      </SettingsSection>

      <SettingsSection title={t("vpSettings.patterns")}>
        {check("showPattern", "vpSettings.showPattern", true)}
        {numberRow("patternLabelFontSize", "vpSettings.patternLabelSize", 12)}
        {numberRow("patternLabelOffset", "vpSettings.patternOffset", 8, { min: 0 })}
        <Row label={t("vpSettings.patternColor")}>{color("patternLabelColor")}</Row>
      </SettingsSection>

      <SettingsSection title={t("vpSettings.barValues")}>
        {check("showValues", "vpSettings.showVolume", false)}
        {values && check("autoFontSize", "vpSettings.autoFontSize", false)}
        {values && check("valuesOnlyWithFilters", "vpSettings.filtersOnly", false)}
        {values && numberRow("valuesFontSize", "vpSettings.fontSize", 10)}
        {values && <Row label={t("vpSettings.color")}>{color("valuesColor")}</Row>}
      </SettingsSection>

      <SettingsSection title={t("vpSettings.volumeFilters")}>
        {check("enableFilters", "vpSettings.enableFilters", false)}
        {filters && check("extendFilterLines", "vpSettings.extendLines", false)}
        {filters && <Row label={t("vpSettings.filterLineStyle")}>{select("filterLineStyle", LINE_STYLES, "solid")}</Row>}
        {filters && (
          <div className="grid grid-cols-2 gap-2">
            {FILTER_ROWS.map(([key, colorKey, fallback]) => [
              <Row key={key} label={t(`vpSettings.${key}`)}>{numberField(key, 0)}</Row>,
              <Row key={colorKey} label={t("vpSettings.color")}>{color(colorKey, undefined, fallback)}</Row>,
            ])}
          </div>
        )}
      </SettingsSection>

      <SettingsSection title={t("vpSettings.misc")}>
        {check("showOnRightSide", "vpSettings.profileRight", false)}
        {check("profileOnlyWithFilters", "vpSettings.profileFiltersOnly", false)}
      </SettingsSection>
    </div>
  );
}

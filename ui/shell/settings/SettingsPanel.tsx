import { useEffect, useState } from "react";
import { useEscapeClose } from "../../platform/widgets/useEscapeClose";
import { X } from "lucide-react";
import { DEFAULT_FONT_STACK, type AppConfig, type Watermark, type WatermarkPosition } from "../../config/schema";
import type { Lang } from "../../platform/i18n/translate";
import type { AppThemeId } from "../../platform/themes/appThemes";
import { useConnectorContext } from "../../connectors/ConnectorProvider";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { settingsButtonClass, settingsLabelClass } from "../../platform/widgets/classes";
import { ColorPicker } from "../../platform/widgets/ColorPicker";
import { Select } from "../../platform/widgets/Select";
import { SettingsSection } from "../../platform/widgets/SettingsSection";
import { TelegramSettingsSection } from "../../alerts/TelegramSettingsSection";
import { CalendarSettingsSection } from "../../calendar/CalendarSettingsSection";
import type { PersistentCacheStats } from "../../chart/data/pointCache";
import { CheckRow, FieldRow, NumberRow, TextRow } from "../../platform/widgets/controls";
import { nonNegativeNumber } from "../../platform/widgets/numberText";
import {
  INTERVALS,
  LANGUAGES,
  WATERMARK_POSITIONS,
  cacheStatsText,
  chartFontSizeOf,
  fontOptions,
  opacityFromPercent,
  opacityPercent,
  persistentCacheOn,
  runCacheClear,
  shownCacheStats,
  themeOptions,
  watermarkFontSizeOf,
  watermarkOf,
  withField,
  withWatermarkKey,
} from "./settingsModel";

interface SectionProps {
  config: AppConfig;
  onChange: (next: AppConfig) => void;
}

export interface SettingsPanelProps extends SectionProps {
  open: boolean;
  onClose: () => void;
}

function WatermarkSection({ config, onChange }: SectionProps) {
  const { t } = useI18n();
  const w = watermarkOf(config);
  const set = <K extends keyof Watermark>(key: K, value: Watermark[K]) => onChange(withWatermarkKey(config, key, value));
  const flags = ["showSymbol", "showInterval", "showExchange", "showDate"] as const;
  return (
    <SettingsSection title={t("watermark.title")}>
      <CheckRow label={t("watermark.enabled")} checked={w.enabled === true} onChange={(on) => set("enabled", on)} />
      {w.enabled === true && (
        <>
          {flags.map((f) => (
            <CheckRow key={f} label={t(`watermark.${f}`)} checked={w[f] === true} onChange={(on) => set(f, on)} />
          ))}
          <FieldRow label={t("watermark.position")}>
            <Select
              className="w-36"
              value={typeof w.position === "string" ? w.position : "center"}
              options={WATERMARK_POSITIONS.map((p) => ({ value: p.value, label: t(p.labelKey) }))}
              onChange={(v) => set("position", v as WatermarkPosition)}
            />
          </FieldRow>
          <FieldRow label={t("watermark.opacity")}>
            <span className="flex items-center gap-2">
              <input
                type="range"
                min={1}
                max={30}
                step={1}
                value={opacityPercent(w.opacity)}
                onChange={(e) => set("opacity", opacityFromPercent(Number(e.target.value)))}
              />
              <span className="w-10 text-right text-[12px]">{opacityPercent(w.opacity)}%</span>
            </span>
          </FieldRow>
          <FieldRow label={t("watermark.color")}>
            <ColorPicker value={typeof w.color === "string" ? w.color : "#ffffff"} onValueChange={(v) => set("color", v)} />
          </FieldRow>
          <NumberRow
            name="watermarkFontSize"
            label={t("watermark.fontSize")}
            min={12}
            max={200}
            value={typeof w.fontSize === "number" ? w.fontSize : 48}
            onChange={(text) => set("fontSize", watermarkFontSizeOf(text))}
          />
          <TextRow
            label={t("watermark.customText")}
            value={typeof w.customText === "string" ? w.customText : ""}
            placeholder={t("watermark.customTextPlaceholder")}
            onChange={(v) => set("customText", v)}
          />
        </>
      )}
    </SettingsSection>
  );
}

function CacheSection({ config, onChange }: SectionProps) {
  const { t, lang } = useI18n();
  const [stats, setStats] = useState<PersistentCacheStats | null>(null);
  const [clearing, setClearing] = useState(false);
  const on = persistentCacheOn(config);
  useEffect(() => {
    let live = true;
    if (!on) setStats(null);
    else void shownCacheStats(true).then((s) => live && setStats(s));
    return () => {
      live = false;
    };
  }, [on]);
  return (
    <SettingsSection title={t("settings.cache")}>
      <CheckRow label={t("settings.cachePersistent")} checked={on} onChange={(v) => onChange(withField(config, "persistentCache", v))} />
      <p className="text-[11px] text-[var(--text-dim)]">{t("settings.cacheDescription")}</p>
      {on && stats && (
        <div id="cache-stats" className="text-[12px] text-[var(--text)]">
          {cacheStatsText(stats, t, lang)}
        </div>
      )}
      <button id="cache-clear" type="button" className={settingsButtonClass} disabled={clearing} onClick={() => void runCacheClear({ setClearing, setStats })}>
        {clearing ? t("settings.cacheClearing") : t("settings.cacheClear")}
      </button>
    </SettingsSection>
  );
}

export function SettingsPanel({ open, onClose, config, onChange }: SettingsPanelProps) {
  const { t } = useI18n();
  const { symbolValues } = useConnectorContext();
  useEscapeClose(open, onClose, "window");
  if (!open) return null;

  const set = <K extends keyof AppConfig>(key: K, value: AppConfig[K]) => onChange(withField(config, key, value));
  const str = (v: unknown, fallback: string) => (typeof v === "string" && v ? v : fallback);
  return (
    <div id="settings-panel" className="fixed inset-0 z-[1000] flex justify-end">
      <div className="absolute inset-0 bg-black/50" onClick={onClose} />
      <aside className="animate-slide-in-right relative h-full w-full max-w-[28rem] overflow-y-auto bg-[var(--panel-bg)] text-[var(--text)] shadow-xl">
        <header className="sticky top-0 z-10 flex items-center justify-between border-b border-[var(--panel-border)] bg-inherit px-4 py-3">
          <h2 className="text-sm font-semibold">{t("settings.title")}</h2>
          <button type="button" aria-label={t("settings.close")} className="cursor-pointer p-1 text-[var(--text-dim)] hover:text-[var(--text)]" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        <div className="space-y-4 p-4">
          <SettingsSection title={t("settings.chart")}>
            <p className="text-[11px] text-[var(--text-dim)]">{t("settings.crosshairHint")}</p>
            <CheckRow label={t("settings.showFractionalData")} checked={config.showFractionalData === true} onChange={(on) => set("showFractionalData", on)} />
            <NumberRow
              name="chartFontSize"
              label={t("settings.chartFontSize")}
              min={8}
              max={24}
              value={typeof config.chartFontSize === "number" ? config.chartFontSize : 12}
              onChange={(text) => set("chartFontSize", chartFontSizeOf(text))}
            />
          </SettingsSection>
          <WatermarkSection config={config} onChange={onChange} />
          <SettingsSection title={t("settings.alerts")}>
            <CheckRow label={t("settings.alertSounds")} checked={config.alertSounds !== false} onChange={(on) => set("alertSounds", on)} />
          </SettingsSection>
          <TelegramSettingsSection config={config} onChange={onChange} />
          <CalendarSettingsSection config={config} onChange={onChange} />
          <SettingsSection title={t("settings.autosave")}>
            <NumberRow
              name="autoSaveIntervalSec"
              label={t("settings.autosaveInterval")}
              min={0}
              max={3600}
              value={typeof config.autoSaveIntervalSec === "number" ? config.autoSaveIntervalSec : 60}
              onChange={(text) => set("autoSaveIntervalSec", nonNegativeNumber(text))}
            />
          </SettingsSection>
          <SettingsSection title={t("settings.interface")}>
            <FieldRow label={t("settings.appTheme")}>
              <Select className="w-40" value={str(config.appTheme, "dark")} options={themeOptions(t)} onChange={(v) => set("appTheme", v as AppThemeId)} />
            </FieldRow>
            <FieldRow label={t("settings.appFont")}>
              <Select
                className="w-40"
                maxHeight={220}
                value={str(config.appFontFamily, DEFAULT_FONT_STACK)}
                options={fontOptions(t)}
                onChange={(v) => set("appFontFamily", v)}
              />
            </FieldRow>
            <FieldRow label={t("settings.language")}>
              <Select
                className="w-40"
                value={str(config.language, "ru")}
                options={LANGUAGES.map((l) => ({ value: l.value, label: t(l.labelKey) }))}
                onChange={(v) => set("language", v as Lang)}
              />
            </FieldRow>
            <div className="space-y-0.5 pt-1">
              <div className={settingsLabelClass}>{t("settings.hotkeys")}</div>
              <div className="text-[11px] text-[var(--text-dim)]">{t("settings.hotkeysDrawing")}</div>
              <div className="text-[11px] text-[var(--text-dim)]">{t("settings.hotkeyEscape")}</div>
            </div>
          </SettingsSection>
          <SettingsSection title={t("settings.newTabs")}>
            <FieldRow label={t("settings.defaultSymbol")}>
              <Select
                className="w-40"
                value={str(config.defaultSymbol, "BTCUSDT")}
                options={symbolValues.map((s) => ({ value: s, label: s }))}
                onChange={(v) => set("defaultSymbol", v)}
              />
            </FieldRow>
            <FieldRow label={t("settings.defaultInterval")}>
              <Select
                className="w-40"
                value={str(config.defaultInterval, "15m")}
                options={INTERVALS.map((i) => ({ value: i, label: i }))}
                onChange={(v) => set("defaultInterval", v)}
              />
            </FieldRow>
          </SettingsSection>
          <CacheSection config={config} onChange={onChange} />
        </div>
      </aside>
    </div>
  );
}

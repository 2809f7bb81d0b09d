import type { AppConfig, CalendarImpact, CalendarSettings } from "../config/schema";
import { secretOf } from "../config/secrets";
import { useI18n } from "../platform/i18n/I18nProvider";
import { Select } from "../platform/widgets/Select";
import { SettingsSection } from "../platform/widgets/SettingsSection";
import { CheckRow, FieldRow, NumberRow, TextRow } from "../platform/widgets/controls";
import { nonNegativeNumber } from "../platform/widgets/numberText";
import { withCalendarKey } from "./calendarSettings";

const IMPACTS: readonly { value: CalendarImpact; label: string }[] = [
  { value: "High", label: "settings.calendarImpactHigh" },
  { value: "Medium", label: "settings.calendarImpactMedium" },
  { value: "Low", label: "settings.calendarImpactLow" },
];

export function CalendarSettingsSection({ config, onChange }: { config: AppConfig; onChange: (next: AppConfig) => void }) {
  const { t } = useI18n();
  const c: CalendarSettings = config.calendarSettings ?? {};
  const set = <K extends keyof CalendarSettings>(key: K, value: CalendarSettings[K]) => onChange(withCalendarKey(config, key, value));
  return (
    <SettingsSection title={t("settings.calendar")}>
      <CheckRow label={t("settings.calendarEnabled")} checked={c.enabled === true} onChange={(on) => set("enabled", on)} />
      {c.enabled === true && (
        <>
          <CheckRow label={t("settings.calendarShowOnChart")} checked={c.showOnChart !== false} onChange={(on) => set("showOnChart", on)} />
          <FieldRow label={t("settings.calendarMinImpact")}>
            <Select
              className="w-32"
              value={typeof c.minImpact === "string" ? c.minImpact : "High"}
              options={IMPACTS.map((i) => ({ value: i.value, label: t(i.label) }))}
              onChange={(v) => set("minImpact", v as CalendarImpact)}
            />
          </FieldRow>
          <NumberRow
            label={t("settings.calendarAlertMinutes")}
            min={0}
            max={60}
            value={typeof c.alertMinutesBefore === "number" ? c.alertMinutesBefore : 5}
            onChange={(text) => set("alertMinutesBefore", nonNegativeNumber(text))}
          />
          <TextRow
            name="jblankedApiKey"
            label={t("settings.calendarApiKey")}
            password
            commitOnBlur
            value={secretOf(config, "jblankedApiKey") ?? ""}
            placeholder={t("settings.calendarApiKeyPlaceholder")}
            onChange={(v) => set("jblankedApiKey", v)}
          />
          <p className="text-[11px] text-[var(--text-dim)]">{t("settings.calendarInfo")}</p>
        </>
      )}
    </SettingsSection>
  );
}

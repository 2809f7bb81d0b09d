import { useState } from "react";
import { errorText, invoke } from "../platform/bridge/bridge";
import type { AppConfig, TelegramFilterKey } from "../config/schema";
import { secretOf } from "../config/secrets";
import { useI18n } from "../platform/i18n/I18nProvider";
import { settingsButtonClass, settingsLabelClass } from "../platform/widgets/classes";
import { SettingsSection } from "../platform/widgets/SettingsSection";
import { CheckRow, TextRow } from "../platform/widgets/controls";
import { withTelegramFilterKey } from "./telegramAlerts";

type Result = { ok: true } | { ok: false; error: string } | null;

const FILTERS = [
  { key: "priceAlerts", label: "settings.telegramPrice" },
  { key: "indicatorAlerts", label: "settings.telegramIndicators" },
  { key: "calendarAlerts", label: "settings.telegramCalendar" },
] as const satisfies readonly { key: TelegramFilterKey; label: string }[];

export function TelegramSettingsSection({ config, onChange }: { config: AppConfig; onChange: (next: AppConfig) => void }) {
  const { t } = useI18n();
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<Result>(null);
  const token = secretOf(config, "telegramBotToken") ?? "";
  const chatId = typeof config.telegramChatId === "string" ? config.telegramChatId : "";
  const filter = config.telegramFilter ?? {};

  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      await invoke("test_telegram_connection", { token, chatId });
      setResult({ ok: true });
    } catch (e) {
      setResult({ ok: false, error: errorText(e) });
    } finally {
      setTesting(false);
    }
  };

  return (
    <SettingsSection title={t("settings.telegram")}>
      <CheckRow name="telegramEnabled" label={t("settings.telegramEnabled")} checked={config.telegramEnabled === true} onChange={(on) => onChange({ ...config, telegramEnabled: on })} />
      {config.telegramEnabled === true && (
        <>
          <TextRow
            name="telegramBotToken"
            label={t("settings.telegramBotToken")}
            password
            value={token}
            placeholder="123456789:ABCdefGHIjklMNOpqrsTUVwxyz"
            onChange={(v) => onChange({ ...config, telegramBotToken: v })}
          />
          <TextRow name="telegramChatId" label={t("settings.telegramChatId")} value={chatId} placeholder="-1001234567890" onChange={(v) => onChange({ ...config, telegramChatId: v })} />
          <div className="flex items-center gap-2">
            <button
              id="telegram-test"
              type="button"
              className={`${settingsButtonClass} ${testing ? "opacity-50" : ""}`}
              disabled={testing || !token || !chatId}
              onClick={() => void test()}
            >
              {testing ? t("settings.telegramSending") : t("settings.telegramTest")}
            </button>
            {result?.ok === true && <span id="telegram-test-ok" className="text-[12px] text-green-500">{t("settings.telegramSuccess")}</span>}
            {result?.ok === false && (
              <span id="telegram-test-error" className="text-[12px] text-red-500" title={result.error}>
                {t("settings.telegramError")}
              </span>
            )}
          </div>
          <div className={settingsLabelClass}>{t("settings.telegramFilter")}</div>
          {FILTERS.map((f) => (
            <CheckRow key={f.key} label={t(f.label)} checked={filter[f.key] !== false} onChange={(on) => onChange(withTelegramFilterKey(config, f.key, on))} />
          ))}
        </>
      )}
    </SettingsSection>
  );
}

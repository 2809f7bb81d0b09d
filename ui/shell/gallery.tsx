// A page that shows every shared widget under one application theme and language
// (?theme=ID&lang=ru|en); the end-to-end tests drive and photograph it.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { Settings, X } from "lucide-react";
import "../platform/styles/index.css";
import { invoke } from "../platform/bridge/bridge";
import { I18nProvider, useI18n } from "../platform/i18n/I18nProvider";
import { AlertToastStack, type AlertToastItem } from "../platform/notices/AlertToast";
import { APP_THEME_IDS, DEFAULT_APP_FONT_FAMILY, appThemeLabel, normalizeAppTheme } from "../platform/themes/appThemes";
import { ColorPicker } from "../platform/widgets/ColorPicker";
import { Select } from "../platform/widgets/Select";
import { SettingsSection } from "../platform/widgets/SettingsSection";
import { settingsButtonClass, settingsButtonSmallClass, settingsInputClass, settingsInputSmallClass, settingsLabelClass } from "../platform/widgets/classes";

const params = new URLSearchParams(location.search);
const theme = normalizeAppTheme(params.get("theme"));
const lang = params.get("lang") === "en" ? "en" : "ru";
document.documentElement.setAttribute("data-theme", theme);
document.documentElement.style.setProperty("--app-font-family", DEFAULT_APP_FONT_FAMILY);

let toastSeq = 0;

function Gallery() {
  const { t } = useI18n();
  const [interval, setInterval] = useState("5m");
  const [color, setColor] = useState("#1E90FF80");
  const [checked, setChecked] = useState(true);
  const [toasts, setToasts] = useState<AlertToastItem[]>([]);
  const [backendError, setBackendError] = useState("");
  const themeOptions = APP_THEME_IDS.map((id) => ({ value: id, label: appThemeLabel(id, t) }));

  const addToast = () => {
    const toastId = `toast-${++toastSeq}`;
    setToasts((list) => [
      ...list,
      { id: "a1", toastId, symbol: "BTCUSDT", condition: "cross", price: 64250.5, enabled: true, triggeredAt: Date.now() },
    ]);
  };

  return (
    <div className="flex-1 overflow-auto p-4" style={{ fontFamily: "var(--app-font-family)" }}>
      <div className="grid max-w-[900px] grid-cols-2 gap-4">
        <SettingsSection title={t("settings.interface")}>
          <label className="flex items-center justify-between gap-3">
            <span className={settingsLabelClass}>{t("settings.appTheme")}</span>
            <div className="w-56">
              <Select value={theme} onChange={(v) => (location.search = `?theme=${v}&lang=${lang}`)} options={themeOptions} />
            </div>
          </label>
          <label className="flex items-center justify-between gap-3">
            <span className={settingsLabelClass}>{t("settings.defaultInterval")}</span>
            <div className="w-40" data-testid="interval-select">
              <Select
                value={interval}
                onChange={setInterval}
                options={["1m", "5m", "15m", "1h", "4h", "1d"].map((v) => ({ value: v, label: v }))}
              />
            </div>
          </label>
          <div data-testid="interval-value" className="tabular-nums">
            {interval}
          </div>
          <label className="flex items-center gap-2">
            <input type="checkbox" className="panel-checkbox" checked={checked} onChange={(e) => setChecked(e.target.checked)} />
            <span>{t("settings.showFractionalData")}</span>
          </label>
          <label className="flex items-center justify-between gap-3">
            <span className={settingsLabelClass}>{t("settings.chartFontSize")}</span>
            <input className={`${settingsInputClass} w-20`} defaultValue="12" />
          </label>
          <label className="flex items-center justify-between gap-3">
            <span className={settingsLabelClass}>{t("settings.autosaveInterval")}</span>
            <input className={`${settingsInputSmallClass} w-16`} defaultValue="60" />
          </label>
        </SettingsSection>

        <SettingsSection title={t("watermark.title")}>
          <label className="flex items-center justify-between gap-3">
            <span className={settingsLabelClass}>{t("watermark.color")}</span>
            <ColorPicker value={color} onValueChange={setColor} title={t("watermark.color")} />
          </label>
          <div data-testid="color-value" className="tabular-nums">
            {color}
          </div>
          <div className="flex flex-wrap gap-2">
            <button type="button" className={settingsButtonClass} onClick={() => addToast()}>
              {t("settings.telegramTest")}
            </button>
            <button type="button" className={settingsButtonSmallClass}>
              {t("settings.cacheClear")}
            </button>
            <button type="button" className="toolbar-icon-btn flex h-7 w-7 items-center justify-center">
              <Settings size={14} />
            </button>
            <button type="button" className="toolbar-icon-btn toolbar-icon-btn--active flex h-7 w-7 items-center justify-center">
              <Settings size={14} />
            </button>
            <button type="button" className="app-icon-btn flex h-7 w-7 items-center justify-center">
              <X size={14} />
            </button>
          </div>
          <div className="flex items-center gap-3 text-[var(--text-dim)]">
            <span className="connection-dot-online inline-block h-2 w-2 rounded-full" /> {t("layout.connected")}
            <span className="connection-dot-offline inline-block h-2 w-2 rounded-full" /> {t("layout.disconnected")}
          </div>
        </SettingsSection>

        <div className="panel-glass rounded-[var(--radius-lg)] p-2">
          <button type="button" className="menu-item">{t("layout.copyTab")}</button>
          <button type="button" className="menu-item">{t("layout.closeTab")}</button>
          <button type="button" className="menu-item">{t("layout.screenshot")}</button>
        </div>

        <SettingsSection title={t("chartError.title")}>
          <button
            type="button"
            data-testid="backend-error-btn"
            className={settingsButtonClass}
            onClick={() => invoke("<img src=x onerror=alert(1)>").catch((e) => setBackendError(String(e)))}
          >
            {t("chartError.tryReload")}
          </button>
          <div className="w-40" data-testid="compact-select">
            <Select compact value={interval} onChange={setInterval} options={["1m", "5m", "15m", "1h", "4h", "1d", "1w", "1M"].map((v) => ({ value: v, label: v }))} />
          </div>
          <div data-testid="backend-error" className="break-all text-[var(--red)]">
            {backendError}
          </div>
        </SettingsSection>
      </div>
      <AlertToastStack toasts={toasts} onDismiss={(id) => setToasts((list) => list.filter((x) => x.toastId !== id))} />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <I18nProvider lang={lang}>
    <Gallery />
  </I18nProvider>,
);

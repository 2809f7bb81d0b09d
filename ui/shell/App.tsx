import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { formatAlertPrice } from "../alerts/alertFormat";
import { playAlertSound } from "../alerts/alertSounds";
import type { AlertHost } from "../alerts/host";
import { sendTelegramAlert } from "../alerts/telegramAlerts";
import { useAlertHub, type AlertHubEntries } from "../alerts/useAlertHub";
import type { NotificationEntry } from "../alerts/notifications";
import { useCalendarAlerts } from "../calendar/useCalendarAlerts";
import { indicatorAlertDefsByKey } from "../indicators/alertDefs";
import { invoke } from "../platform/bridge/bridge";
import { demoConfig, isDemoStart } from "./demo";
import { startAccountSession } from "../config/account";
import { flushConfigSave, importOrdvaneConfigFromJson, loadConfig, saveConfigDebounced } from "../config/persist";
import { CONFIG_KEY, type AppConfig } from "../config/schema";
import { hydrateSecrets, storeChangedSecrets, withKnownSecrets, withSecretsOf } from "../config/secrets";
import { readKey } from "../platform/storage";
import { syncWorkspaces } from "../config/workspaces";
import { ConnectorProvider } from "../connectors/ConnectorProvider";
import type { ConnectorConfig } from "../connectors/descriptors";
import { I18nProvider } from "../platform/i18n/I18nProvider";
import { makeTranslate } from "../platform/i18n/translate";
import { AlertToastStack, type AlertToastItem } from "../platform/notices/AlertToast";
import {
  acceptConfigChange,
  applyThemeAndFont,
  PricePublisher,
  withCoherentThemes,
  withStyleTemplateDeleted,
  withStyleTemplateSaved,
} from "./rootModel";
import { setPersistentCache } from "../chart/data/pointCache";
import { SettingsPanel } from "./settings/SettingsPanel";
import { Startup } from "./startup/Startup";
import { preloadItems, type PreloadItem } from "./startup/startupModel";
import { PreloadProvider, usePreload } from "./startup/usePreload";
import { UpdateNotification } from "./update/UpdateNotification";
import { createPanelStore } from "../layout/panelStore";
import { WorkingAreaProvider, type WorkingArea } from "../layout/WorkingArea";
import { tabBodies } from "./tabBodies";

type Backend = { state: "waiting" } | { state: "ok"; answer: string } | { state: "failed"; error: string };

const WORKSPACE_SYNC_DELAY_MS = 5000;
const WORKSPACE_SYNC_PERIOD_MS = 300_000;
const REFRESH_MARK_MS = 1200;
const NO_PRELOAD: PreloadItem[] = [];

// The working area and everything it pulls in load only once the start-up screen is done.
const TabbedLayout = lazy(() => import("../layout/TabbedLayout").then((m) => ({ default: m.TabbedLayout })));

type TabId = string;

/** The backend's answer to the start-up ping, shown as one status line. */
function BackendStatus({ backend }: { backend: Backend }) {
  return (
    <div id="backend-status" data-state={backend.state} className="text-center text-xs text-[var(--text-dim)]">
      {backend.state === "waiting" && "Connecting to the backend…"}
      {backend.state === "ok" && `Backend answered: ${backend.answer}`}
      {backend.state === "failed" && `Backend did not answer: ${backend.error}`}
    </div>
  );
}

export interface AppProps {
  /** Receives the alert hub's entries; the alert test page raises alerts through them. */
  onAlertEntries?: (entries: AlertHubEntries) => void;
}

// The application root: owns the live configuration, shows the start-up screen and
// then the working area, and saves every change.
export function App({ onAlertEntries }: AppProps = {}) {
  const [backend, setBackend] = useState<Backend>({ state: "waiting" });
  const [demo] = useState(() => isDemoStart());
  const [config, setConfigState] = useState<AppConfig>(() => (demo ? demoConfig(loadConfig()) : loadConfig()));
  const [started, setStarted] = useState(demo);
  const [version, setVersion] = useState("0.1.0");
  const [globalSettingsOpen, setGlobalSettingsOpen] = useState(false);
  const [accountOrigin, setAccountOrigin] = useState("");
  const [layoutKey, setLayoutKey] = useState(0);
  const [panels] = useState(createPanelStore);
  const [refreshByTab, setRefreshByTab] = useState<Record<TabId, number>>({});
  const [refreshingTabId, setRefreshingTabId] = useState<TabId | null>(null);
  const [alertToasts, setAlertToasts] = useState<AlertToastItem[]>([]);
  const [notificationLog, setNotificationLog] = useState<NotificationEntry[]>([]);
  const [lastPriceBySymbol, setLastPriceBySymbol] = useState<Record<string, number>>({});
  const [prices] = useState(() => new PricePublisher(setLastPriceBySymbol));
  const configRef = useRef(config);
  configRef.current = config;

  const setAndSave = useCallback((next: AppConfig) => {
    configRef.current = next;
    setConfigState(next);
    storeChangedSecrets(next);
    saveConfigDebounced(next);
  }, []);

  // what the alert hub and the calendar alerts borrow from the root
  const lang = typeof config.language === "string" ? config.language : "ru";
  const alertHost = useMemo<AlertHost>(
    () => ({
      configRef,
      updateConfig: (edit) => {
        const current = configRef.current;
        const next = edit(current);
        if (next !== current) setAndSave(next);
      },
      appendToast: (toast) => setAlertToasts((list) => [...list, toast]),
      appendNotification: (entry) => setNotificationLog((log) => [...log, entry]),
      playAlertSound,
      t: makeTranslate(lang),
      formatAlertPrice,
    }),
    [setAndSave, lang],
  );
  const economicEvents = useCalendarAlerts(alertHost, sendTelegramAlert);
  const latestPrices = useMemo(() => ({ get current() { return prices.latest; } }), [prices]);
  const alertEntries = useAlertHub(alertHost, latestPrices, indicatorAlertDefsByKey);
  const { onIndicatorAlert, onDrawingAlert } = alertEntries;
  useEffect(() => {
    onAlertEntries?.(alertEntries);
  }, [onAlertEntries, alertEntries]);

  useEffect(() => {
    if (demo) document.getElementById("splash")?.remove();
  }, [demo]);

  useEffect(() => {
    invoke<string>("ping").then(
      (answer) => setBackend({ state: "ok", answer: String(answer) }),
      (error) => {
        console.error("[App] ping failed:", error);
        setBackend({ state: "failed", error: String(error) });
      },
    );
    void startAccountSession().then(setAccountOrigin);
    invoke<unknown>("plugin:app|version").then(
      (v) => typeof v === "string" && v && setVersion(v),
      () => {},
    );
    void hydrateSecrets(configRef.current, (c) => {
      // the record may have changed meanwhile: lay only the secrets over the newest one
      const next = withSecretsOf(configRef.current, c);
      configRef.current = next;
      setConfigState(next);
    });
    if (readKey(CONFIG_KEY) === null) {
      fetch("./default-config.json")
        .then((r) => (r.ok ? r.text() : null))
        .then((text) => {
          const imported = text ? importOrdvaneConfigFromJson(text) : null;
          // the secrets may already be filled from the store: the bundled record keeps them,
          // or the save would take their absence for the user emptying the fields
          if (imported) setAndSave(withKnownSecrets({ ...imported, layoutMode: "dockable" }));
        })
        .catch(() => {});
    }
  }, [setAndSave]);

  useEffect(() => {
    applyThemeAndFont(document.documentElement, config);
  }, [config.appTheme, config.appFontFamily]); // eslint-disable-line react-hooks/exhaustive-deps

  // Chart themes follow the application theme; a workspace just selected is shown
  // first with its chart themes as stored.
  const skipThemeCheck = useRef(false);
  useEffect(() => {
    if (skipThemeCheck.current) {
      skipThemeCheck.current = false;
      return;
    }
    const next = withCoherentThemes(configRef.current);
    if (next) setAndSave(next);
  }, [config.appTheme, config.themeId, config.tabs, setAndSave]);

  const items = useMemo(() => preloadItems(config), [config.tabs, config.connectors]); // eslint-disable-line react-hooks/exhaustive-deps
  const preload = usePreload(started ? items : NO_PRELOAD);

  const persistentCache = config.persistentCache !== false;
  useEffect(() => setPersistentCache(persistentCache), [persistentCache]);

  const period = typeof config.autoSaveIntervalSec === "number" ? config.autoSaveIntervalSec : 60;
  useEffect(() => {
    if (!(period > 0)) return;
    const timer = setInterval(() => saveConfigDebounced(configRef.current), period * 1000);
    return () => clearInterval(timer);
  }, [period]);

  const startedRef = useRef(started);
  startedRef.current = started;
  useEffect(() => {
    const onSave = (e: Event) => {
      const next = withStyleTemplateSaved(configRef.current, (e as CustomEvent).detail);
      if (next) setAndSave(next);
    };
    const onDelete = (e: Event) => {
      const next = withStyleTemplateDeleted(configRef.current, (e as CustomEvent).detail);
      if (next) setAndSave(next);
    };
    const onUnload = () => {
      flushConfigSave();
      if (startedRef.current) void syncWorkspaces().catch(() => {});
    };
    window.addEventListener("saveDrawingStyleTemplate", onSave);
    window.addEventListener("deleteDrawingStyleTemplate", onDelete);
    window.addEventListener("beforeunload", onUnload);
    return () => {
      window.removeEventListener("saveDrawingStyleTemplate", onSave);
      window.removeEventListener("deleteDrawingStyleTemplate", onDelete);
      window.removeEventListener("beforeunload", onUnload);
    };
  }, [setAndSave]);

  useEffect(() => {
    if (!started) return;
    const sync = () => void syncWorkspaces().catch(() => {});
    const first = setTimeout(sync, WORKSPACE_SYNC_DELAY_MS);
    const every = setInterval(sync, WORKSPACE_SYNC_PERIOD_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [started]);

  useEffect(() => () => prices.stop(), [prices]);

  const onConnectorsChange = useCallback(
    (connectors: ConnectorConfig[]) => setAndSave({ ...configRef.current, connectors }),
    [setAndSave],
  );
  const onConfigChange = useCallback((next: AppConfig) => setAndSave(acceptConfigChange(next)), [setAndSave]);
  const latestConfig = useCallback(() => configRef.current, []);
  const closeSettings = useCallback(() => setGlobalSettingsOpen(false), []);
  const onWorkspaceSelect = useCallback(
    (next: AppConfig) => {
      skipThemeCheck.current = true;
      setAndSave(acceptConfigChange({ ...next, connectors: next.connectors ?? configRef.current.connectors }));
      setLayoutKey((k) => k + 1);
    },
    [setAndSave],
  );
  const openGlobalSettings = useCallback(() => setGlobalSettingsOpen(true), []);
  const onRefresh = useCallback((tabId: TabId) => {
    setRefreshingTabId(tabId);
    setRefreshByTab((m) => ({ ...m, [tabId]: (m[tabId] ?? 0) + 1 }));
    setTimeout(() => setRefreshingTabId((cur) => (cur === tabId ? null : cur)), REFRESH_MARK_MS);
  }, []);
  const onDismissToast = useCallback((toastId: string) => setAlertToasts((list) => list.filter((a) => a.toastId !== toastId)), []);
  const onPriceUpdate = useCallback((symbol: string, price: number) => prices.report(symbol, price), [prices]);
  const workingArea = useMemo<WorkingArea>(
    () => ({
      panels,
      openGlobalSettings,
      refreshByTab,
      refreshingTabId,
      onRefresh,
      onPriceUpdate,
      onIndicatorAlert,
      onDrawingAlert,
      alertToasts,
      onDismissToast,
      lastPriceBySymbol,
      notificationLog,
      economicEvents,
    }),
    [
      panels,
      openGlobalSettings,
      refreshByTab,
      refreshingTabId,
      onRefresh,
      onPriceUpdate,
      onIndicatorAlert,
      onDrawingAlert,
      alertToasts,
      onDismissToast,
      lastPriceBySymbol,
      notificationLog,
      economicEvents,
    ],
  );

  return (
    <I18nProvider lang={lang}>
      <ConnectorProvider
        savedConfigs={config.connectors}
        onConfigsChange={onConnectorsChange}
        skipAutoConnect={!started}
      >
        {!started ? (
          <Startup onComplete={() => setStarted(true)} onWorkspaceSelect={onWorkspaceSelect} footer={<BackendStatus backend={backend} />} />
        ) : (
          <PreloadProvider value={preload}>
            <Suspense fallback={<div className="h-full w-full bg-[var(--bg)]" />}>
              <div
                id="working-area"
                className="relative flex h-full flex-col bg-[var(--bg)] text-[var(--text)]"
                style={{ fontFamily: "var(--app-font-family)", animation: "fadeIn 0.25s ease-out" }}
              >
                <WorkingAreaProvider value={workingArea}>
                  <TabbedLayout key={layoutKey} config={config} onConfigChange={onConfigChange} bodies={tabBodies} latestConfig={latestConfig} />
                </WorkingAreaProvider>
                {globalSettingsOpen && <SettingsPanel open onClose={closeSettings} config={config} onChange={onConfigChange} />}
                <AlertToastStack toasts={alertToasts.filter((a) => a.tabId === undefined)} onDismiss={onDismissToast} />
                <UpdateNotification serverUrl={accountOrigin} currentVersion={version} />
              </div>
            </Suspense>
          </PreloadProvider>
        )}
      </ConnectorProvider>
    </I18nProvider>
  );
}

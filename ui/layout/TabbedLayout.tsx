// The working area: a bar with the configuration's tabs and the application
// settings entry above the pane of the chosen tab. Chart tabs on a connector that
// is switched off move to the first enabled connector before they are shown, and
// the window follows the layout lock.

import { useEffect, useMemo, useRef, useState } from "react";
import { Settings } from "lucide-react";
import type { AppConfig, TabConfig } from "../config/schema";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import { invoke } from "../platform/bridge/bridge";
import { NotificationsTab } from "../alerts/NotificationsTab";
import { useI18n } from "../platform/i18n/I18nProvider";
import { PaneAlertToastStack } from "../platform/notices/AlertToast";
import { isObject } from "../platform/values";
import { migrateTabConnectors } from "./connectorMigration";
import { useWorkingArea } from "./WorkingArea";
import { StreamProvider } from "../chart/stream/StreamProvider";
import { buildStreamSubLists, type StreamSubLists } from "../chart/stream/subLists";
import { ChartTabPanes } from "../chart/host/pending/ChartTabPanes";

type TabId = string;

/** The chart theme a tab's appearance chose, if any. */
function tabThemeId(tab: TabConfig): string | undefined {
  const id = isObject(tab.presetConfig) ? tab.presetConfig.themeId : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

/** The configuration and its change entry; everything else comes from the working area (useWorkingArea). */
export interface TabbedLayoutProps {
  config: AppConfig;
  onConfigChange: (next: AppConfig) => void;
}

export function TabbedLayout({ config, onConfigChange }: TabbedLayoutProps) {
  const { t } = useI18n();
  const area = useWorkingArea();
  const { openGlobalSettings, alertToasts, onDismissToast, notificationLog } = area;
  const { connectors } = useConnectorContext();
  const enabledKey = connectors.filter((c) => c.config.enabled).map((c) => c.descriptor.id).join("\n");
  const shown = useMemo(() => migrateTabConnectors(config, enabledKey ? enabledKey.split("\n") : []), [config, enabledKey]);
  useEffect(() => {
    if (shown !== config) onConfigChange(shown);
  }, [shown, config, onConfigChange]);

  const locked = config.layoutLocked === true;
  useEffect(() => {
    // a window that cannot be resized here (serve mode) is no fault
    invoke("plugin:window|set_resizable", { value: !locked }).catch(() => {});
  }, [locked]);

  const tabs = shown.tabs;
  const [chosen, setChosen] = useState<TabId | null>(null);
  const activeId = tabs.some((tab) => tab.id === chosen) ? chosen : (tabs[0]?.id ?? null);
  const activeTab = tabs.find((tab) => tab.id === activeId);
  // the pane's stack shows the toasts of every tab it holds, on top or not
  const paneToasts = alertToasts.filter((a) => a.tabId !== undefined && tabs.some((tab) => tab.id === a.tabId));
  const enabledIds = enabledKey ? enabledKey.split("\n") : [];
  const streams = useStableLists(buildStreamSubLists(tabs, { zuv: enabledIds.includes("zuv"), streaming: enabledIds.includes("streaming") }));

  return (
    <StreamProvider {...streams}>
    <div id="tabbed-layout" className="flex min-h-0 flex-1 flex-col">
      <div className="flex items-center gap-1 border-b border-[var(--border)] bg-[var(--surface)] px-2 py-1">
        <div id="layout-tabs" role="tablist" className="flex min-w-0 flex-1 gap-1 overflow-x-auto">
          {tabs.map((tab) => {
            const active = tab.id === activeId;
            return (
              <button
                key={tab.id}
                type="button"
                role="tab"
                data-tab-id={tab.id}
                data-active={active}
                aria-selected={active}
                className="shrink-0 cursor-pointer rounded px-3 py-1 text-[12px]"
                style={{
                  background: active ? "var(--surface-elevated)" : "transparent",
                  color: active ? "var(--text)" : "var(--text-dim)",
                  boxShadow: active ? "inset 0 -2px 0 var(--accent)" : undefined,
                }}
                onClick={() => setChosen(tab.id)}
              >
                {typeof tab.label === "string" ? tab.label : ""}
              </button>
            );
          })}
        </div>
        <button
          id="open-settings"
          type="button"
          aria-label={t("layout.appSettings")}
          title={t("layout.appSettings")}
          className="cursor-pointer p-1.5 text-[var(--text-dim)] hover:text-[var(--text)]"
          onClick={openGlobalSettings}
        >
          <Settings size={16} />
        </button>
      </div>
      <div id="layout-pane" data-tab-id={activeId ?? ""} className="relative min-h-0 flex-1 bg-[var(--bg)]">
        <ChartTabPanes
          config={shown}
          activeId={activeId}
          onConfigChange={onConfigChange}
          refreshByTab={area.refreshByTab}
          onRefresh={area.onRefresh}
          onPriceUpdate={area.onPriceUpdate}
          onIndicatorAlert={area.onIndicatorAlert as (event: Record<string, unknown>) => void}
          onDrawingAlert={area.onDrawingAlert as (shape: unknown, tabId: string) => void}
          economicEvents={area.economicEvents as unknown[]}
        />
        {activeTab?.type === "notifications-tab" && (
          <NotificationsTab
            tab={activeTab}
            allTabs={tabs}
            notificationLog={notificationLog}
            appTheme={typeof config.appTheme === "string" ? config.appTheme : ""}
            themeId={tabThemeId(activeTab)}
          />
        )}
        <PaneAlertToastStack toasts={paneToasts} onDismiss={onDismissToast} />
      </div>
    </div>
    </StreamProvider>
  );
}

/** The lists of the last render while their text is unchanged, so that a render that changes no subscription sends none. */
function useStableLists(next: StreamSubLists): StreamSubLists {
  const text = JSON.stringify(next);
  const held = useRef({ text, lists: next });
  if (held.current.text !== text) held.current = { text, lists: next };
  return held.current.lists;
}

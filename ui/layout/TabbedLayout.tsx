// The workspace screen: the top bar (data-stream status, feedback and documentation
// links, layout lock, application settings, the add-tab menu) above the dock
// layout, all inside the stream context with the subscriptions the tabs need.
// Chart tabs on a connector that is switched off move to the first enabled one
// before anything is shown, and the window's resizability follows the lock.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Bug, BookOpen, Lock, LockOpen, Plus, Settings } from "lucide-react";
import type { AppConfig, TabConfig } from "../config/schema";
import { createTab } from "../config/tabs";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import type { ConnectorCapabilities } from "../connectors/descriptors";
import { useI18n } from "../platform/i18n/I18nProvider";
import { appWindow, openExternal } from "../platform/window";
import { StreamProvider, useStreamContext } from "../chart/stream/StreamProvider";
import { StreamStatusOverlay } from "../chart/stream/StreamStatusOverlay";
import { buildStreamSubLists } from "../chart/stream/subLists";
import { subsListText } from "../chart/stream/keys";
import { migrateTabConnectors } from "./connectorMigration";
import { createPane, syncDockTree } from "./dockTree";
import { DockableLayout, type ConfigStore } from "./DockableLayout";
import type { TabBodies } from "./TabBody";
import { useWorkingArea } from "./WorkingArea";

export const FEEDBACK_URL: string = import.meta.env.VITE_ORDVANE_FEEDBACK_URL || "https://forms.zuv.io/ordvane-feedback";
export const DOCS_URL: string = import.meta.env.VITE_ORDVANE_DOCS_URL || "https://docs.zuv.io/ordvane";

export interface TabbedLayoutProps {
  config: AppConfig;
  onConfigChange: (next: AppConfig) => void;
  /** The body component of each tab kind; kinds without one show a placeholder. */
  bodies?: TabBodies;
  /**
   * The newest configuration, which other writers (the alert hub) may have changed since this
   * layout last rendered: edits start from it, so that they do not undo those changes.
   */
  latestConfig?: () => AppConfig;
}

const NO_BODIES: TabBodies = {};

type CapabilityKey = keyof ConnectorCapabilities;
const MENU: { id: string; label: string; needs?: CapabilityKey; kind: string; preset?: string }[] = [
  { id: "chart", label: "layout.chart", needs: "candles", kind: "chart" },
  { id: "indicator-widget", label: "layout.indicatorWidget", needs: "candles", kind: "indicator-widget-tab" },
  { id: "liquidation-maps", label: "layout.liquidationMaps", kind: "liquidation-maps-tab" },
  { id: "tpo", label: "layout.tpo", needs: "candles", kind: "profiles-tab" },
  { id: "heatmap", label: "layout.heatmap", needs: "heatmap", kind: "chart", preset: "heatmap" },
  { id: "notifications", label: "layout.notifications", kind: "notifications-tab" },
  { id: "economic-calendar", label: "layout.econCalendar", kind: "economic-calendar-tab" },
];

function DataStreamIndicator({ zuvEnabled, streamingEnabled }: { zuvEnabled: boolean; streamingEnabled: boolean }) {
  const { t } = useI18n();
  const stream = useStreamContext();
  const online = (zuvEnabled && stream?.connected === true) || (streamingEnabled && stream?.streamingConnected === true);
  return (
    <div id="data-stream" className="flex items-center gap-1.5 text-[12px] text-[var(--text-dim)]" title={online ? t("layout.connected") : t("layout.disconnected")} data-online={online}>
      <span>{t("layout.dataStream")}</span>
      <span className={`inline-block h-2 w-2 rounded-full ${online ? "connection-dot-online bg-green-500" : "connection-dot-offline bg-red-500"}`} />
    </div>
  );
}

const barButton = "flex h-7 cursor-pointer items-center justify-center rounded px-1.5 text-[var(--text-dim)] hover:bg-white/10 hover:text-[var(--text)]";

export function TabbedLayout({ config, onConfigChange, bodies = NO_BODIES, latestConfig }: TabbedLayoutProps) {
  const { t } = useI18n();
  const { openGlobalSettings } = useWorkingArea();
  const { connectors, activeConnectors } = useConnectorContext();
  const enabledIds = connectors.filter((c) => c.config.enabled).map((c) => c.descriptor.id);
  const enabledKey = enabledIds.join("\n");
  const shown = useMemo(() => migrateTabConnectors(config, enabledKey ? enabledKey.split("\n") : []), [config, enabledKey]);
  useEffect(() => {
    if (shown !== config) onConfigChange(shown);
  }, [shown, config, onConfigChange]);

  // one latest record for every handler of the workspace
  const latest = useRef(shown);
  latest.current = shown;
  const changeRef = useRef(onConfigChange);
  changeRef.current = onConfigChange;
  const rootRef = useRef(latestConfig);
  rootRef.current = latestConfig;
  const store = useMemo<ConfigStore>(
    () => ({
      latest: () => rootRef.current?.() ?? latest.current,
      commit: (next) => {
        latest.current = next;
        changeRef.current(next);
      },
    }),
    [],
  );

  const updateTab = useCallback(
    (tabId: string, patch: Partial<TabConfig>) => {
      const cfg = store.latest();
      const tab = cfg.tabs.find((x) => x.id === tabId);
      if (!tab) return;
      const next: TabConfig = { ...tab, ...patch };
      if ((patch.symbol !== undefined && patch.symbol !== tab.symbol) || (patch.interval !== undefined && patch.interval !== tab.interval))
        delete next.chartVisibleRange;
      store.commit({ ...cfg, tabs: cfg.tabs.map((x) => (x.id === tabId ? next : x)) });
    },
    [store],
  );

  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (e: MouseEvent) => {
      if (!menuRef.current?.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [menuOpen]);

  const addTab = useCallback(
    (kind = "chart", presetId?: string, templateId?: string) => {
      const cfg = store.latest();
      const tab = createTab(
        { defaultSymbol: cfg.defaultSymbol, defaultInterval: cfg.defaultInterval, defaultThemeId: cfg.themeId, type: kind, presetId, templateId },
        cfg.tabTemplates ?? [],
      );
      const tabs = [...cfg.tabs, tab];
      const base = cfg.dockRoot ?? createPane(cfg.tabs.map((x) => x.id));
      const dockRoot = syncDockTree(base, tabs.map((x) => x.id));
      store.commit({ ...cfg, layoutMode: "dockable", tabs, dockRoot });
      setMenuOpen(false);
    },
    [store],
  );

  const locked = shown.layoutLocked === true;
  useEffect(() => {
    appWindow.setResizable(!locked).catch(() => {});
  }, [locked]);
  const toggleLock = () => {
    const cfg = store.latest();
    store.commit({ ...cfg, layoutLocked: !(cfg.layoutLocked === true) });
  };

  const caps = useMemo(() => {
    const has = (k: CapabilityKey) => activeConnectors.some((c) => c.descriptor.capabilities[k]);
    return { candles: has("candles"), heatmap: has("heatmap") };
  }, [activeConnectors]);

  const zuvEnabled = connectors.find((c) => c.descriptor.id === "zuv")?.config.enabled === true;
  const streamingEnabled = connectors.find((c) => c.descriptor.id === "streaming")?.config.enabled === true;
  const lists = buildStreamSubLists(shown.tabs, { zuv: zuvEnabled, streaming: streamingEnabled });
  const keyOf = subsListText;
  const subsKey = [lists.subs, lists.volumesSubs, lists.streamingSubs, lists.streamingVolumesSubs].map(keyOf).join("|");
  // the lists change identity only when their entries do
  const stable = useMemo(() => lists, [subsKey]); // eslint-disable-line react-hooks/exhaustive-deps

  const templates = shown.tabTemplates ?? [];

  return (
    <StreamProvider subs={stable.subs} volumesSubs={stable.volumesSubs} streamingSubs={stable.streamingSubs} streamingVolumesSubs={stable.streamingVolumesSubs}>
      <div id="tabbed-layout" className="flex min-h-0 flex-1 flex-col">
        <div id="top-bar" className="relative z-[500] flex h-9 shrink-0 items-center gap-2 border-b border-[var(--border)] px-2 backdrop-blur" style={{ background: "color-mix(in srgb, var(--surface) 85%, transparent)" }}>
          <DataStreamIndicator zuvEnabled={zuvEnabled} streamingEnabled={streamingEnabled} />
          <button type="button" className={barButton} title={t("toolbar.bugReport")} aria-label={t("toolbar.bugReport")} onClick={() => void openExternal(FEEDBACK_URL)}>
            <Bug size={15} />
          </button>
          <button type="button" className={barButton} title={t("toolbar.helpDocs")} aria-label={t("toolbar.helpDocs")} onClick={() => void openExternal(DOCS_URL)}>
            <BookOpen size={15} />
          </button>
          <span className="flex-1" />
          <button
            id="layout-lock"
            type="button"
            className={barButton}
            data-locked={locked}
            style={locked ? { color: "var(--accent)" } : undefined}
            title={locked ? t("layout.unlockLayout") : t("layout.lockLayout")}
            aria-label={locked ? t("layout.unlockLayout") : t("layout.lockLayout")}
            onClick={toggleLock}
          >
            {locked ? <Lock size={15} /> : <LockOpen size={15} />}
          </button>
          <button id="open-settings" type="button" className={barButton} title={t("layout.appSettings")} aria-label={t("layout.appSettings")} onClick={openGlobalSettings}>
            <Settings size={15} />
          </button>
          <div className="relative" ref={menuRef}>
            <button id="add-tab" type="button" className={barButton} title={t("layout.addTab")} aria-label={t("layout.addTab")} aria-expanded={menuOpen} onClick={() => setMenuOpen((o) => !o)}>
              <Plus size={16} />
            </button>
            {menuOpen && (
              <div id="add-tab-menu" role="menu" className="absolute right-0 top-full mt-1 w-[12rem] rounded border border-[var(--border)] bg-[var(--surface-elevated)] py-1 text-[12px] shadow-xl">
                {MENU.map((m) => {
                  const enabled = m.needs === undefined || caps[m.needs as "candles" | "heatmap"];
                  return (
                    <button
                      key={m.id}
                      type="button"
                      role="menuitem"
                      data-add={m.id}
                      aria-disabled={!enabled}
                      title={enabled ? undefined : t("connector.notAvailable")}
                      className="block w-full px-3 py-1.5 text-left text-[var(--text)] hover:bg-white/10"
                      style={enabled ? { cursor: "pointer" } : { opacity: 0.35, cursor: "not-allowed" }}
                      onClick={() => enabled && addTab(m.kind, m.preset)}
                    >
                      {t(m.label)}
                    </button>
                  );
                })}
                {templates.length > 0 && (
                  <>
                    <div className="my-1 h-px bg-[var(--border)]" />
                    <div className="px-3 py-0.5 text-[10px] uppercase text-[var(--text-dim)]">{t("layout.fromTemplate")}</div>
                    {templates.map((tpl) => (
                      <button key={tpl.id} type="button" role="menuitem" data-template={tpl.id} className="block w-full cursor-pointer px-3 py-1.5 text-left text-[var(--text)] hover:bg-white/10" onClick={() => addTab(tpl.type, undefined, tpl.id)}>
                        {tpl.name}
                      </button>
                    ))}
                  </>
                )}
              </div>
            )}
          </div>
        </div>
        {shown.tabs.length === 0 ? (
          <div className="flex flex-1 items-center justify-center">
            <button id="add-chart" type="button" className="cursor-pointer rounded border border-[var(--border)] px-4 py-2 text-[13px] text-[var(--text)] hover:bg-white/10" onClick={() => addTab("chart")}>
              {t("layout.addChart")}
            </button>
          </div>
        ) : (
          <div className="relative min-h-[120px] flex-1 overflow-hidden">
            <DockableLayout config={shown} store={store} updateTab={updateTab} bodies={bodies} />
          </div>
        )}
      </div>
      <StreamStatusOverlay />
    </StreamProvider>
  );
}

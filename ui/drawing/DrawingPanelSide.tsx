// A chart tab's drawing panel outside the chart, which writes the tab and the configuration.
import { useCallback, useRef } from "react";
import type { AppConfig, TabConfig } from "../config/schema";
import { defaultDrawingSettings } from "./drawingSettings";
import { DrawingPanel } from "./DrawingPanel";
import type { StyleTemplate } from "./shapeOps";
import { syncDrawingsToSymbolTabs } from "./syncDrawings";
import type { DrawingSettings } from "./types";

type ConfigUpdate = (change: (cfg: AppConfig) => AppConfig) => void;

const settingsOf = (tab: TabConfig) => ({ ...(defaultDrawingSettings() as object), ...((tab.drawingSettings as object | undefined) ?? {}) }) as DrawingSettings;

/** Writes a patch into the tab in the newest configuration, and the tab's drawing settings. */
function useTabWriters(tabId: string, onConfigUpdate: ConfigUpdate) {
  const patchTab = useCallback(
    (patch: Partial<TabConfig>) => onConfigUpdate((cfg) => ({ ...cfg, tabs: cfg.tabs.map((x) => (x.id === tabId ? { ...x, ...patch } : x)) })),
    [onConfigUpdate, tabId],
  );
  const onSettings = useCallback((s: DrawingSettings) => patchTab({ drawingSettings: s as unknown as TabConfig["drawingSettings"] }), [patchTab]);
  return { patchTab, onSettings };
}

export interface DrawingPanelSideProps {
  tab: TabConfig;
  config: AppConfig;
  onConfigUpdate: ConfigUpdate;
  onClose: () => void;
}

/** The tab's drawing panel, embedded in its pane: defaults, templates, clearing and copying to the symbol's tabs. */
export function DrawingPanelSide({ tab, config, onConfigUpdate, onClose }: DrawingPanelSideProps) {
  const anchor = useRef<HTMLDivElement>(null);
  const tabId = tab.id;
  const { patchTab, onSettings } = useTabWriters(tabId, onConfigUpdate);
  const onSync = useCallback(
    (id: string) =>
      onConfigUpdate((cfg) => {
        const tabs = syncDrawingsToSymbolTabs(cfg.tabs, id);
        return tabs ? { ...cfg, tabs } : cfg;
      }),
    [onConfigUpdate],
  );
  const onTemplates = useCallback((list: StyleTemplate[]) => onConfigUpdate((cfg) => ({ ...cfg, drawingStyleTemplates: list as unknown as AppConfig["drawingStyleTemplates"] })), [onConfigUpdate]);
  const shapes = Array.isArray(tab.drawingShapes) ? tab.drawingShapes : [];
  return (
    <div ref={anchor} className="contents">
      <DrawingPanel
        open
        onClose={onClose}
        settings={settingsOf(tab)}
        onChange={onSettings}
        shapeCount={shapes.length}
        onClear={() => patchTab({ drawingShapes: [] })}
        styleTemplates={(config.drawingStyleTemplates as unknown[] | undefined) ?? []}
        onStyleTemplatesChange={onTemplates}
        allTabs={config.tabs}
        currentTabId={tabId}
        onSyncDrawings={onSync}
        embedded
        container={anchor.current?.closest<HTMLElement>("[data-pane-id]") ?? null}
      />
    </div>
  );
}

// A chart tab's drawing controls outside the chart: the drawing-tools button with its
// palette, and the tab's drawing panel, which writes the tab and the configuration.
import { useCallback, useRef } from "react";
import type { AppConfig, TabConfig } from "../config/schema";
import { defaultDrawingSettings } from "./drawingSettings";
import { DrawingPanel } from "./DrawingPanel";
import { DrawingToolsPalette } from "./DrawingToolsPalette";
import type { StyleTemplate } from "./shapeOps";
import { syncDrawingsToSymbolTabs } from "./syncDrawings";
import type { DrawingSettings } from "./types";

type ConfigUpdate = (change: (cfg: AppConfig) => AppConfig) => void;

const button = "flex h-6 w-6 cursor-pointer items-center justify-center rounded bg-black/30 text-[var(--text-dim)] hover:bg-white/10 hover:text-[var(--text)]";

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

export interface DrawingControlsProps {
  tab: TabConfig;
  onConfigUpdate: ConfigUpdate;
  onOpenPanel: () => void;
}

/** The drawing-tools button with its palette, over the chart's top right corner. */
export function DrawingControls({ tab, onConfigUpdate, onOpenPanel }: DrawingControlsProps) {
  const { onSettings } = useTabWriters(tab.id, onConfigUpdate);
  return (
    <div className="chart-drawing-buttons absolute flex gap-1" style={{ top: 6, right: 72, zIndex: 39 }}>
      <DrawingToolsPalette drawingSettings={settingsOf(tab)} onDrawingSettingsChange={onSettings} onDrawingPanelOpen={onOpenPanel} buttonClassName={button} activeButtonClassName={`${button} text-[var(--accent,#3b82f6)]`} />
    </div>
  );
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

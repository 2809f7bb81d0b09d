// What the dock layout shares with the content of its panes: the latest records,
// the commits, the drag in progress and the one rename, context menu and symbol
// search target of the whole layout.

import { createContext, useContext, type MouseEvent as ReactMouseEvent } from "react";
import type { AppConfig, CalendarSettings, DockNode, TabConfig } from "../config/schema";
import type { DropZone, ReorderSide } from "./dockTree";
import type { TabBodies } from "./TabBody";
import type { Span } from "./tabModel";

export interface DragView {
  tabId: string;
  ghost: { x: number; y: number };
  reorder: { tabId: string; side: ReorderSide } | null;
  hover: { paneId: string; zone: DropZone } | null;
}

export interface LayoutShared {
  config: AppConfig;
  tabs: ReadonlyMap<string, TabConfig>;
  bodies: TabBodies;
  locked: boolean;
  maximizedPaneId: string | null;
  shownOnce: ReadonlySet<string>;
  drag: DragView | null;
  rename: { tabId: string; text: string } | null;
  menu: { tabId: string; x: number; y: number } | null;
  calendarRefresh: number;
  minTicks: Readonly<Record<string, number>>;

  latestTree(): DockNode;
  commitTree(tree: DockNode): void;
  updateTab(tabId: string, patch: Partial<TabConfig>): void;
  /** Rewrites the whole configuration from its latest state (templates, changes to every tab). */
  updateConfig(change: (cfg: AppConfig) => AppConfig): void;
  activate(paneId: string, tabId: string): void;
  pressTab(e: ReactMouseEvent, tabId: string): void;
  isDragging(): boolean;
  setRename(r: { tabId: string; text: string } | null): void;
  commitRename(): void;
  setMenu(m: { tabId: string; x: number; y: number } | null): void;
  closeTab(tabId: string): void;
  copyTab(tabId: string): void;
  toggleMaximize(paneId: string): void;
  openSymbolSearch(tabId: string): void;
  spanOf(tab: TabConfig): Span;
  bumpCalendar(): void;
  /** Replaces the calendar settings record of the configuration. */
  setCalendarSettings(settings: CalendarSettings): void;
  setMinTick(tabId: string, multiplier: number): void;
  paneElement(paneId: string): HTMLElement | null;
}

export const LayoutContext = createContext<LayoutShared | null>(null);

export function useLayout(): LayoutShared {
  const v = useContext(LayoutContext);
  if (!v) throw new Error("useLayout must be used within DockableLayout");
  return v;
}

/** The element of the pane that hosts the caller; popovers inside a pane render into it. */
export const PaneElementContext = createContext<HTMLElement | null>(null);

export function usePaneElement(): HTMLElement | null {
  return useContext(PaneElementContext);
}

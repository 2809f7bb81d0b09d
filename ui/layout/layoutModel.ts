// The sizing rules of the dock layout: how wide each pane must be for its shown tab,
// how wide a whole tree must be, which child of a split takes spare width, what a
// splitter move makes of a split's shares and what the window must do to fit the
// tree. Also the move of tabs off connectors that stopped working.

import type { AppConfig, DockNode, DockSplit, TabConfig } from "../config/schema";
import { isPane } from "./dockTree";

export const SPLITTER_PX = 4;
export const MIN_WINDOW_HEIGHT = 500;
export const MIN_VERTICAL_SHARE = 0.1;
export const MISSING_CHILD_PX = 60;
export const NO_MONITOR_WIDTH = 9999;

const MIN_PANE_WIDTH: Record<string, number> = {
  chart: 1350,
  "chart-heatmap": 800,
  "indicator-widget-tab": 780,
  "economic-calendar-tab": 350,
  "notifications-tab": 430,
  "dom-tab": 430,
  "liquidation-maps-tab": 800,
  "profiles-tab": 750,
};
const OTHER_KIND_WIDTH = 800;

type TabsById = ReadonlyMap<string, TabConfig>;

export function tabsById(tabs: readonly TabConfig[]): Map<string, TabConfig> {
  return new Map(tabs.map((t) => [t.id, t]));
}

/** The kind of a pane's shown tab ("chart" when it cannot be found; heatmap charts apart). */
function paneKind(pane: Extract<DockNode, { type: "pane" }>, tabs: TabsById): string {
  const id = pane.activeTabId ?? pane.tabIds[0];
  const tab = id !== undefined ? tabs.get(id) : undefined;
  if (!tab) return "chart";
  return tab.type === "chart" && tab.presetId === "heatmap" ? "chart-heatmap" : tab.type;
}

export function minTreeWidth(node: DockNode, tabs: TabsById): number {
  if (isPane(node)) return MIN_PANE_WIDTH[paneKind(node, tabs)] ?? OTHER_KIND_WIDTH;
  const widths = node.children.map((c) => minTreeWidth(c, tabs));
  if (node.direction === "horizontal")
    return widths.reduce((a, b) => a + b, 0) + Math.max(0, node.children.length - 1) * SPLITTER_PX;
  return Math.max(1, ...widths);
}

function holdsChart(node: DockNode, tabs: TabsById): boolean {
  if (isPane(node)) return paneKind(node, tabs) === "chart";
  return node.children.some((c) => holdsChart(c, tabs));
}

/** The child that takes the spare width: a chart pane, else a split holding one, else the widest need. */
export function priorityChildIndex(split: DockSplit, tabs: TabsById): number {
  const direct = split.children.findIndex((c) => isPane(c) && paneKind(c, tabs) === "chart");
  if (direct >= 0) return direct;
  const nested = split.children.findIndex((c) => !isPane(c) && holdsChart(c, tabs));
  if (nested >= 0) return nested;
  let best = 0;
  let bestWidth = -1;
  split.children.forEach((c, i) => {
    const w = minTreeWidth(c, tabs);
    if (w > bestWidth) {
      best = i;
      bestWidth = w;
    }
  });
  return bestWidth <= 0 ? 0 : best;
}

/** A child's share of its split: its entry in `sizes`, 1/n when missing; and the shares' total (1 when 0). */
export function shareOf(split: DockSplit, i: number): number {
  const v = split.sizes[i];
  return typeof v === "number" && Number.isFinite(v) ? v : 1 / Math.max(1, split.children.length);
}

export function sharesTotal(split: DockSplit): number {
  let sum = 0;
  for (let i = 0; i < split.children.length; i++) sum += shareOf(split, i);
  return sum === 0 ? 1 : sum;
}

export interface HorizontalDrag {
  /** Start widths of every child, in pixels. */
  start: number[];
  available: number;
}

export function startHorizontalDrag(split: DockSplit, length: number): HorizontalDrag {
  const n = split.children.length;
  const available = length - (n - 1) * SPLITTER_PX;
  const total = sharesTotal(split);
  return { start: split.children.map((_, i) => (shareOf(split, i) / total) * available), available };
}

/**
 * New shares of a horizontal split when the splitter after child `i` has moved by
 * `d` pixels; null when the move would squeeze a child under its minimum width.
 */
export function horizontalDragShares(split: DockSplit, drag: HorizontalDrag, i: number, d: number, tabs: TabsById): number[] | null {
  const minOf = (k: number) => (split.children[k] ? minTreeWidth(split.children[k], tabs) : MISSING_CHILD_PX);
  const minL = minOf(i);
  const minR = minOf(i + 1);
  const pair = (drag.start[i] ?? 0) + (drag.start[i + 1] ?? 0);
  let left = (drag.start[i] ?? 0) + d;
  let right = (drag.start[i + 1] ?? 0) - d;
  if (left < minL) {
    left = minL;
    right = pair - left;
  }
  if (right < minR) {
    right = minR;
    left = pair - right;
  }
  if (left < minL || right < minR) return null;
  const widths = drag.start.slice();
  widths[i] = left;
  widths[i + 1] = right;
  const p = priorityChildIndex(split, tabs);
  if (p !== i && p !== i + 1 && split.children[p]) {
    const others = widths.reduce((a, w, k) => (k === p ? a : a + w), 0);
    if (drag.available - others < minTreeWidth(split.children[p], tabs)) return null;
  }
  const sum = widths.reduce((a, b) => a + b, 0);
  return widths.map((w) => w / (sum === 0 ? 1 : sum));
}

/** New shares of a vertical split for a pointer moved by `delta` of the split's height; null when the pair cannot move. */
export function verticalDragShares(sizes: readonly number[], i: number, delta: number): number[] | null {
  const a = sizes[i] ?? 0;
  const b = sizes[i + 1] ?? 0;
  const total = a + b;
  if (total < 2 * MIN_VERTICAL_SHARE) return null;
  const upper = Math.min(total - MIN_VERTICAL_SHARE, Math.max(MIN_VERTICAL_SHARE, a + delta));
  const next = sizes.slice();
  next[i] = upper;
  next[i + 1] = total - upper;
  return next;
}

/** Fixed pixel width of a non-priority child of a horizontal split, as CSS. */
export function childWidthCss(share: number, total: number, n: number, measured: number): string {
  const f = share / total;
  if (measured > 0) return `${Math.max(0, f * (measured - (n - 1) * SPLITTER_PX))}px`;
  return `calc(${(f * 100).toFixed(2)}% - ${(f * (n - 1) * SPLITTER_PX).toFixed(1)}px)`;
}

// ---------------------------------------------------------------------------
// The window

export interface WindowFacts {
  maximized: boolean;
  fullscreen: boolean;
  /** Logical pixels; null when no monitor is reported. */
  monitorWidth: number | null;
  /** Logical pixels. */
  outer: { width: number; height: number };
}

export type WindowStep =
  | { kind: "setMinSize"; width: number; height: number }
  | { kind: "maximize" }
  | { kind: "setSize"; width: number; height: number };

/** What the window must do so that a tree `treeWidth` wide fits. */
export function windowSteps(treeWidth: number, facts: WindowFacts): WindowStep[] {
  if (facts.maximized || facts.fullscreen) return [];
  const monitor = facts.monitorWidth ?? NO_MONITOR_WIDTH;
  const steps: WindowStep[] = [{ kind: "setMinSize", width: Math.min(treeWidth, monitor), height: MIN_WINDOW_HEIGHT }];
  const { width, height } = facts.outer;
  if (width < treeWidth || height < MIN_WINDOW_HEIGHT) {
    if (treeWidth >= monitor) steps.push({ kind: "maximize" });
    else steps.push({ kind: "setSize", width: Math.max(width, treeWidth), height: Math.max(height, MIN_WINDOW_HEIGHT) });
  }
  return steps;
}

// ---------------------------------------------------------------------------
// Tabs on connectors that stopped working

export interface ConnectorStatus {
  id: string;
  enabled: boolean;
  connected: boolean;
  /** Set when the connector's last connection check failed. */
  failed: boolean;
}

/**
 * Tabs whose connector is switched off or failed its connection check move to the
 * first active connector (registry order), losing their exchange and saved view.
 * A connector still connecting keeps its tabs. The same object when nothing moves.
 */
export function migrateOffInactive(config: AppConfig, connectors: readonly ConnectorStatus[], log = console.log): AppConfig {
  const active = connectors.filter((c) => c.enabled && c.connected);
  if (active.length === 0) return config;
  const target = active[0].id;
  const gone = (id: string) => {
    const c = connectors.find((x) => x.id === id);
    return !c || !c.enabled || (!c.connected && c.failed);
  };
  let moved = false;
  const tabs = config.tabs.map((tab) => {
    const from = tab.connectorId;
    if (!from || from === target || active.some((c) => c.id === from) || !gone(from)) return tab;
    moved = true;
    log(`[DockableLayout] migrate tab ${tab.id}: ${from} → ${target}`);
    const { exchange: _e, chartVisibleRange: _r, ...rest } = tab;
    return { ...rest, connectorId: target };
  });
  return moved ? { ...config, tabs } : config;
}

// The working area under the top bar: the dock tree drawn as nested splits and
// panes, splitters that resize within every pane's minimum width, one pane shown
// alone on request, and the dragging of tabs between panes. Each pane's content
// lives in a host element of its own that moves with the pane, so that tab bodies
// stay mounted while the tree is restructured around them or another pane is
// maximised. Every change of the tree is committed over the latest configuration.

import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { AppConfig, CalendarSettings, DockNode, DockPane, DockSplit, TabConfig } from "../config/schema";
import { useConnectorContext } from "../connectors/ConnectorProvider";
import { useI18n } from "../platform/i18n/I18nProvider";
import { appWindow } from "../platform/window";
import {
  activateTab,
  createPane,
  dropZoneAt,
  findPane,
  findPaneOfTab,
  insertTabAfter,
  isPane,
  listPanes,
  moveTabToZone,
  nodeAtPath,
  reorderTab,
  setSplitSizes,
  syncDockTree,
  type DropZone,
  type ReorderSide,
} from "./dockTree";
import { DropZoneOverlay } from "./DropZoneOverlay";
import { LayoutContext, type DragView, type LayoutShared } from "./layoutContext";
import {
  childWidthCss,
  horizontalDragShares,
  migrateOffInactive,
  minTreeWidth,
  priorityChildIndex,
  shareOf,
  sharesTotal,
  SPLITTER_PX,
  startHorizontalDrag,
  tabsById,
  verticalDragShares,
  windowSteps,
  type ConnectorStatus,
} from "./layoutModel";
import { PaneContent } from "./PaneContent";
import { SymbolSearchDialog } from "./SymbolSearchDialog";
import { withFavoriteToggled, withSymbolChosen, type SymbolChoice } from "./symbolSearch";
import type { TabBodies } from "./TabBody";
import { copyOfTab, ghostLabel, renamedLabel, SpanCache } from "./tabModel";
import { useAppThemeChange } from "./toolbars/appThemeChange";

const DRAG_START_PX = 5;

export interface ConfigStore {
  /** The configuration as last committed or received. */
  latest(): AppConfig;
  commit(next: AppConfig): void;
}

export interface DockableLayoutProps {
  config: AppConfig;
  store: ConfigStore;
  updateTab: (tabId: string, patch: Partial<TabConfig>) => void;
  bodies: TabBodies;
}

interface Press {
  x: number;
  y: number;
  tabId: string;
  active: boolean;
  applied: boolean;
  hover: { paneId: string; zone: DropZone } | null;
}

/** The chip of another tab of the dragged tab's pane under the point, with the side. */
function reorderTargetAt(x: number, y: number, paneEl: HTMLElement | null, draggedId: string): { tabId: string; side: ReorderSide } | null {
  if (!paneEl) return null;
  for (const chip of Array.from(paneEl.querySelectorAll<HTMLElement>("[data-tab-chip]"))) {
    const id = chip.dataset.tabChip;
    if (!id || id === draggedId) continue;
    const r = chip.getBoundingClientRect();
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return { tabId: id, side: x < r.left + r.width / 2 ? "before" : "after" };
  }
  return null;
}

function paneZoneAt(x: number, y: number): { paneId: string; zone: DropZone } | null {
  const el = document.elementFromPoint(x, y)?.closest<HTMLElement>("[data-pane-id]");
  const paneId = el?.dataset.paneId;
  if (!el || !paneId) return null;
  const r = el.getBoundingClientRect();
  const w = r.width === 0 ? 1 : r.width;
  const h = r.height === 0 ? 1 : r.height;
  return { paneId, zone: dropZoneAt((x - r.left) / w, (y - r.top) / h) };
}

export function DockableLayout({ config, store, updateTab, bodies }: DockableLayoutProps) {
  const { t } = useI18n();
  const { connectors } = useConnectorContext();
  const tabIdsKey = config.tabs.map((x) => x.id).join("\n");
  const tabIds = useMemo(() => (tabIdsKey === "" ? [] : tabIdsKey.split("\n")), [tabIdsKey]);
  const tabs = useMemo(() => tabsById(config.tabs), [config.tabs]);

  // the shown tree: the stored one reconciled with the tabs, else one derived from them
  const derived = useRef<DockNode | null>(null);
  const tree = useMemo(() => {
    if (config.dockRoot) return syncDockTree(config.dockRoot, tabIds);
    derived.current = syncDockTree(derived.current ?? createPane(tabIds), tabIds);
    return derived.current;
  }, [config.dockRoot, tabIds]);
  const latestTree = useRef(tree);
  latestTree.current = tree;

  const commitTree = useCallback(
    (next: DockNode, base?: AppConfig) => {
      latestTree.current = next;
      const cfg = base ?? store.latest();
      if (!cfg.dockRoot) derived.current = next;
      store.commit({ ...cfg, dockRoot: next });
    },
    [store],
  );

  // the derived tree is written once after mounting
  useEffect(() => {
    if (!store.latest().dockRoot) commitTree(latestTree.current);
  }, []); // eslint-disable-line react-hooks/exhaustive-deps

  const [maximized, setMaximized] = useState<string | null>(null);
  const maximizedShown = maximized !== null && findPane(tree, maximized) ? maximized : null;
  useEffect(() => {
    if (maximized !== null && !findPane(tree, maximized)) setMaximized(null);
  }, [tree, maximized]);

  // every tab that has been shown in a pane stays mounted
  const shownOnce = useRef(new Set<string>());
  for (const p of listPanes(tree)) {
    const shown = p.tabIds.find((id) => id === p.activeTabId && tabs.has(id)) ?? p.tabIds.find((id) => tabs.has(id));
    if (shown) shownOnce.current.add(shown);
  }

  // ---- pane hosts and elements
  const hosts = useRef(new Map<string, HTMLDivElement>());
  const paneEls = useRef(new Map<string, HTMLElement>());
  const paneRefs = useRef(new Map<string, (el: HTMLElement | null) => void>());
  const hostFor = (paneId: string) => {
    let h = hosts.current.get(paneId);
    if (!h) {
      h = document.createElement("div");
      h.style.display = "contents";
      h.dataset.paneHost = paneId;
      hosts.current.set(paneId, h);
    }
    return h;
  };
  const paneRef = (paneId: string) => {
    let f = paneRefs.current.get(paneId);
    if (!f) {
      let attached: HTMLElement | null = null;
      f = (el) => {
        if (el) {
          attached = el;
          paneEls.current.set(paneId, el);
          const h = hostFor(paneId);
          if (h.parentElement !== el) el.appendChild(h);
        } else {
          if (paneEls.current.get(paneId) === attached) paneEls.current.delete(paneId);
          attached = null;
        }
      };
      paneRefs.current.set(paneId, f);
    }
    return f;
  };
  const panes = listPanes(tree);
  useEffect(() => {
    const live = new Set(listPanes(tree).map((p) => p.id));
    for (const [id, h] of hosts.current) {
      if (live.has(id)) continue;
      h.remove();
      hosts.current.delete(id);
      paneRefs.current.delete(id);
    }
  }, [tree]);

  // ---- split widths
  const splitWidths = useRef(new Map<string, number>());
  const observers = useRef(new Map<string, ResizeObserver>());
  const splitRefs = useRef(new Map<string, (el: HTMLElement | null) => void>());
  const splitRef = (splitId: string) => {
    let f = splitRefs.current.get(splitId);
    if (!f) {
      f = (el) => {
        observers.current.get(splitId)?.disconnect();
        observers.current.delete(splitId);
        if (!el) {
          splitWidths.current.delete(splitId);
          return;
        }
        splitWidths.current.set(splitId, el.getBoundingClientRect().width);
        if (typeof ResizeObserver !== "undefined") {
          const o = new ResizeObserver(() => splitWidths.current.set(splitId, el.getBoundingClientRect().width));
          o.observe(el);
          observers.current.set(splitId, o);
        }
      };
      splitRefs.current.set(splitId, f);
    }
    return f;
  };
  useEffect(
    () => () => {
      for (const o of observers.current.values()) o.disconnect();
      observers.current.clear();
      splitWidths.current.clear();
    },
    [],
  );

  // ---- window minimum size
  const treeWidth = minTreeWidth(tree, tabs);
  const firstWidth = useRef(true);
  useEffect(() => {
    if (firstWidth.current) {
      firstWidth.current = false;
      return;
    }
    void (async () => {
      try {
        const [maximizedNow, fullscreen, scale, monitor, outer] = await Promise.all([
          appWindow.isMaximized(),
          appWindow.isFullscreen(),
          appWindow.scaleFactor(),
          appWindow.currentMonitor(),
          appWindow.outerSize(),
        ]);
        const steps = windowSteps(treeWidth, {
          maximized: maximizedNow,
          fullscreen,
          monitorWidth: monitor ? monitor.size.width / scale : null,
          outer: { width: outer.width / scale, height: outer.height / scale },
        });
        for (const s of steps) {
          if (s.kind === "setMinSize") await appWindow.setMinSize(s);
          else if (s.kind === "maximize") await appWindow.maximize();
          else await appWindow.setSize(s);
        }
      } catch {
        // window sizing is best effort
      }
    })();
  }, [treeWidth]);

  // ---- tabs off connectors that stopped working
  const statuses: ConnectorStatus[] = connectors.map((c) => ({
    id: c.descriptor.id,
    enabled: c.config.enabled,
    connected: c.state.connected,
    failed: !c.state.connected && typeof c.state.error === "string" && c.state.error !== "",
  }));
  const statusKey = statuses.map((s) => `${s.id}:${+s.enabled}${+s.connected}${+s.failed}`).join(",");
  const statusRef = useRef(statuses);
  statusRef.current = statuses;
  useEffect(() => {
    const cfg = store.latest();
    const next = migrateOffInactive(cfg, statusRef.current);
    if (next !== cfg) store.commit(next);
  }, [statusKey, store]);

  // ---- pane-level state
  const [rename, setRename] = useState<{ tabId: string; text: string } | null>(null);
  const renameRef = useRef(rename);
  renameRef.current = rename;
  const [menu, setMenu] = useState<{ tabId: string; x: number; y: number } | null>(null);
  const [search, setSearch] = useState<{ tabId: string; open: boolean } | null>(null);
  const [calendarRefresh, setCalendarRefresh] = useState(0);
  const [minTicks, setMinTicks] = useState<Record<string, number>>({});
  const [spans] = useState(() => new SpanCache());

  useEffect(() => {
    if (!menu) return;
    const onDown = (e: MouseEvent) => {
      if (!(e.target as Element | null)?.closest?.("[data-tab-context-menu]")) setMenu(null);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && setMenu(null);
    const onScroll = () => setMenu(null);
    document.addEventListener("mousedown", onDown, true);
    document.addEventListener("keydown", onKey);
    document.addEventListener("scroll", onScroll, true);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [menu]);

  // ---- tab drag
  const [drag, setDrag] = useState<DragView | null>(null);
  const press = useRef<Press | null>(null);
  const justDragged = useRef(false);

  const pressTab = useCallback(
    (e: ReactMouseEvent, tabId: string) => {
      if (e.button !== 0) return;
      press.current = { x: e.clientX, y: e.clientY, tabId, active: false, applied: false, hover: null };
      const paneElOf = () => {
        const hit = findPaneOfTab(latestTree.current, tabId);
        return hit ? (paneEls.current.get(hit.node.id) ?? null) : null;
      };
      const onMove = (ev: MouseEvent) => {
        const p = press.current;
        if (!p) return;
        if (!p.active && Math.hypot(ev.clientX - p.x, ev.clientY - p.y) < DRAG_START_PX) return;
        p.active = true;
        const reorder = reorderTargetAt(ev.clientX, ev.clientY, paneElOf(), tabId);
        p.hover = reorder ? null : paneZoneAt(ev.clientX, ev.clientY);
        setDrag({ tabId, ghost: { x: ev.clientX, y: ev.clientY }, reorder, hover: p.hover });
      };
      const onUp = (ev: MouseEvent) => {
        if (ev.button !== 0) return;
        document.removeEventListener("mousemove", onMove);
        document.removeEventListener("mouseup", onUp, true);
        const p = press.current;
        press.current = null;
        if (p?.active) {
          justDragged.current = true;
          setTimeout(() => (justDragged.current = false), 0);
          const root = latestTree.current;
          const reorder = reorderTargetAt(ev.clientX, ev.clientY, paneElOf(), tabId);
          const hit = findPaneOfTab(root, tabId);
          if (reorder && hit) {
            p.applied = true;
            commitTree(reorderTab(root, hit.node.id, tabId, reorder.tabId, reorder.side));
          } else {
            const target = paneZoneAt(ev.clientX, ev.clientY) ?? p.hover;
            if (target) {
              p.applied = true;
              const next = moveTabToZone(root, target.paneId, tabId, target.zone);
              if (next !== root) commitTree(next);
            }
          }
        }
        setDrag(null);
      };
      document.addEventListener("mousemove", onMove);
      document.addEventListener("mouseup", onUp, true);
    },
    [commitTree],
  );

  const selectZone = useCallback(
    (paneId: string, zone: DropZone) => {
      const p = press.current;
      if (!p?.active || p.applied || !p.hover || p.hover.paneId !== paneId) return;
      p.applied = true;
      const root = latestTree.current;
      const next = moveTabToZone(root, paneId, p.tabId, zone);
      if (next !== root) commitTree(next);
      press.current = null;
      setDrag(null);
    },
    [commitTree],
  );

  // ---- tab actions
  const closeTab = useCallback(
    (tabId: string) => {
      const cfg = store.latest();
      const remaining = cfg.tabs.filter((x) => x.id !== tabId);
      const next = syncDockTree(latestTree.current, remaining.map((x) => x.id));
      setMaximized((m) => (m !== null && !findPane(next, m) ? null : m));
      latestTree.current = next;
      if (!cfg.dockRoot) derived.current = next;
      store.commit({ ...cfg, tabs: remaining, dockRoot: next });
    },
    [store],
  );

  const copyTab = useCallback(
    (tabId: string) => {
      const cfg = store.latest();
      const source = cfg.tabs.find((x) => x.id === tabId);
      if (!source) return;
      const copy = copyOfTab(source, t("misc.copy"));
      const all = [...cfg.tabs, copy];
      const root = latestTree.current;
      const hit = findPaneOfTab(root, tabId);
      const next = hit ? insertTabAfter(root, hit.node.id, tabId, copy.id) : syncDockTree(root, all.map((x) => x.id));
      latestTree.current = next;
      store.commit({ ...cfg, tabs: all, dockRoot: next });
    },
    [store, t],
  );

  const commitRename = useCallback(() => {
    const r = renameRef.current;
    setRename(null);
    if (!r) return;
    const tab = store.latest().tabs.find((x) => x.id === r.tabId);
    if (tab) updateTab(tab.id, { label: renamedLabel(r.text, tab) });
  }, [store, updateTab]);

  const selectSymbol = useCallback(
    (choice: SymbolChoice) => {
      const tabId = search?.tabId;
      if (!tabId) return;
      console.log("[SymbolSearch] select:", choice.ticker, choice.connectorId, choice.exchangeId, choice.exchange, tabId);
      const cfg = store.latest();
      const next = withSymbolChosen(cfg, tabId, choice);
      if (next !== cfg) store.commit(next);
    },
    [search, store],
  );
  const setCalendarSettings = useCallback((calendarSettings: CalendarSettings) => store.commit({ ...store.latest(), calendarSettings }), [store]);
  const toggleFavorite = useCallback((ticker: string, connectorId: string) => store.commit(withFavoriteToggled(store.latest(), ticker, connectorId)), [store]);

  const updateConfig = useCallback(
    (change: (cfg: AppConfig) => AppConfig) => {
      const cfg = store.latest();
      const next = change(cfg);
      if (next !== cfg) store.commit(next);
    },
    [store],
  );
  useAppThemeChange(config.appTheme, updateConfig);

  const shared: LayoutShared = {
    config,
    tabs,
    bodies,
    locked: config.layoutLocked === true,
    maximizedPaneId: maximizedShown,
    shownOnce: shownOnce.current,
    drag,
    rename,
    menu,
    calendarRefresh,
    minTicks,
    latestTree: () => latestTree.current,
    commitTree,
    updateTab,
    updateConfig,
    activate: (paneId, tabId) => {
      if (press.current?.active || justDragged.current) return;
      const root = latestTree.current;
      const next = activateTab(root, paneId, tabId);
      if (next !== root) commitTree(next);
    },
    pressTab,
    isDragging: () => press.current?.active === true || justDragged.current,
    setRename,
    commitRename,
    setMenu,
    closeTab,
    copyTab,
    toggleMaximize: (paneId) => setMaximized((m) => (m === paneId ? null : paneId)),
    openSymbolSearch: (tabId) => setSearch({ tabId, open: true }),
    spanOf: (tab) => spans.spanOf(tab),
    bumpCalendar: () => setCalendarRefresh((n) => n + 1),
    setCalendarSettings,
    setMinTick: (tabId, m) => setMinTicks((all) => (all[tabId] === m ? all : { ...all, [tabId]: m })),
    paneElement: (paneId) => paneEls.current.get(paneId) ?? null,
  };

  // ---- splitters
  const locked = config.layoutLocked === true;
  const startSplitter = (e: ReactMouseEvent, path: number[], index: number) => {
    if (e.button !== 0 || store.latest().layoutLocked === true) return;
    const container = (e.currentTarget as HTMLElement).parentElement;
    const split = nodeAtPath(latestTree.current, path);
    if (!container || !split || isPane(split)) return;
    e.preventDefault();
    const box = container.getBoundingClientRect();
    const horizontal = split.direction === "horizontal";
    const length = horizontal ? box.width : box.height;
    if (length === 0) return;
    if (horizontal) splitWidths.current.set(split.id, box.width);
    const rendered = split.children.map((_, i) => shareOf(split, i));
    const sum = rendered.reduce((a, b) => a + b, 0) || 1;
    const hDrag = horizontal ? startHorizontalDrag(split, length) : null;
    const x0 = e.clientX;
    const y0 = e.clientY;
    const onMove = (ev: MouseEvent) => {
      const root = latestTree.current;
      const now = nodeAtPath(root, path);
      if (!now || isPane(now)) return;
      let shares: number[] | null;
      if (hDrag) shares = horizontalDragShares(now, hDrag, index, ev.clientX - x0, tabs);
      else shares = verticalDragShares(rendered.map((s) => s / sum), index, (ev.clientY - y0) / length);
      if (!shares) return;
      commitTree(setSplitSizes(root, path, shares));
    };
    const onUp = () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
  };

  const renderPane = (pane: DockPane) => {
    if (!pane.tabIds.some((id) => tabs.has(id))) return null;
    const hovered = drag?.hover?.paneId === pane.id;
    return (
      <div
        key={pane.id}
        ref={paneRef(pane.id)}
        data-pane-id={pane.id}
        className="dock-pane relative flex h-full w-full min-w-0 flex-col overflow-hidden rounded border border-[var(--border)] bg-[var(--bg)]"
      >
        <DropZoneOverlay
          visible={drag !== null && hovered}
          hoveredZone={hovered ? (drag?.hover?.zone ?? null) : null}
          onZoneHover={() => {}}
          onZoneSelect={(zone) => selectZone(pane.id, zone)}
        />
      </div>
    );
  };

  const renderNode = (node: DockNode, path: number[]): ReactNode => {
    if (isPane(node)) return renderPane(node);
    return renderSplit(node, path);
  };

  const renderSplit = (split: DockSplit, path: number[]): ReactNode => {
    const n = split.children.length;
    if (n === 1)
      return (
        <div key={split.id} data-split-id={split.id} className="h-full w-full overflow-hidden">
          {renderNode(split.children[0], [...path, 0])}
        </div>
      );
    const horizontal = split.direction === "horizontal";
    const total = sharesTotal(split);
    const priority = horizontal ? priorityChildIndex(split, tabs) : -1;
    const measured = splitWidths.current.get(split.id) ?? 0;
    return (
      <div
        key={split.id}
        ref={horizontal ? splitRef(split.id) : undefined}
        data-split-id={split.id}
        data-direction={split.direction}
        className={`flex h-full w-full min-h-[80px] ${horizontal ? "flex-row" : "flex-col"}`}
      >
        {split.children.map((child, i) => {
          const share = shareOf(split, i);
          const style = horizontal
            ? i === priority
              ? { flex: "1 1 0", minWidth: 0 }
              : { flex: "none", width: childWidthCss(share, total, n, measured) }
            : { flex: `1 1 ${typeof split.sizes[i] === "number" ? ((share / total) * 100).toFixed(1) + "%" : "50%"}`, minHeight: 0 };
          return (
            <Fragment key={child.id}>
              {i > 0 && (
                <div
                  role="separator"
                  aria-orientation={horizontal ? "vertical" : "horizontal"}
                  data-splitter={`${split.id}:${i - 1}`}
                  className={`dock-splitter shrink-0 bg-white/10 ${locked ? "cursor-default" : `${horizontal ? "cursor-col-resize" : "cursor-row-resize"} hover:bg-[color-mix(in_srgb,var(--accent)_60%,transparent)]`}`}
                  style={horizontal ? { width: SPLITTER_PX } : { height: SPLITTER_PX }}
                  onMouseDown={(e) => startSplitter(e, path, i - 1)}
                />
              )}
              <div className="relative min-h-0 min-w-0 overflow-hidden" style={style} data-dock-cell={child.id}>
                {renderNode(child, [...path, i])}
              </div>
            </Fragment>
          );
        })}
      </div>
    );
  };

  const maxPane = maximizedShown ? findPane(tree, maximizedShown)?.node : undefined;
  const dragTab = drag ? tabs.get(drag.tabId) : undefined;
  const searchTab = search ? tabs.get(search.tabId) : undefined;

  return (
    <LayoutContext.Provider value={shared}>
      <div id="dock-layout" className="absolute inset-0 p-1" data-maximized={maximizedShown ?? ""}>
        {maxPane ? renderPane(maxPane) : renderNode(tree, [])}
      </div>
      {panes.map((p) => createPortal(<PaneContent pane={p} />, hostFor(p.id), p.id))}
      {drag && dragTab && (
        <div
          id="drag-ghost"
          className="pointer-events-none fixed z-[100000] flex min-w-[140px] items-center gap-1 rounded border border-[var(--accent)] bg-[var(--surface-elevated)] px-2 py-1 text-[12px] text-[var(--text)] shadow-xl"
          style={{ left: drag.ghost.x + 16 - 2, top: drag.ghost.y + 10 - 2 }}
        >
          <span className="opacity-60">⋮⋮</span>
          <span className="max-w-[180px] truncate">{ghostLabel(dragTab)}</span>
        </div>
      )}
      <SymbolSearchDialog
        open={search?.open === true && searchTab !== undefined}
        onClose={() => setSearch((s) => (s ? { ...s, open: false } : s))}
        onSelect={selectSymbol}
        currentSymbol={searchTab?.symbol}
        currentConnectorId={searchTab?.connectorId}
        favorites={config.favoriteSymbols ?? []}
        onToggleFavorite={toggleFavorite}
        recents={config.recentSymbols ?? []}
      />
    </LayoutContext.Provider>
  );
}


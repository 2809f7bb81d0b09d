// What one pane of the dock layout shows: the tab chips (or the single tab's
// header), the toolbar row, the mounted tab bodies, the tab context menu and the
// pane's alert toasts.

import { memo, useCallback, useMemo, type KeyboardEvent, type MouseEvent as ReactMouseEvent } from "react";
import { Camera, Eye, EyeOff, Maximize2, Minimize2, Palette, RefreshCw, Shapes } from "lucide-react";
import type { DockPane, TabConfig } from "../config/schema";
import { useI18n } from "../platform/i18n/I18nProvider";
import { PaneAlertToastStack } from "../platform/notices/AlertToast";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { PaneElementContext, useLayout } from "./layoutContext";
import { capturePaneScreenshot } from "./screenshot";
import { TabBody } from "./TabBody";
import { tabDisplayLabel } from "./tabModel";
import { useWorkingArea } from "./WorkingArea";
import { usePanelTarget } from "./panelStore";
import { OrderBookSide, showsOrderBook } from "./sidePanels/OrderBookSide";
import { PaneSidePanels } from "./sidePanels/PaneSidePanels";
import { hasThemeBar, TAB_TOOLBARS, ThemeBar } from "./toolbars/tabToolbars";
import { ToolbarButton } from "../platform/widgets/ToolbarButton";

function Chip({ tab, pane, shown, several }: { tab: TabConfig; pane: DockPane; shown: boolean; several: boolean }) {
  const { t } = useI18n();
  const L = useLayout();
  const label = tabDisplayLabel(tab, L.config.tabs, t);
  const renaming = L.rename?.tabId === tab.id;
  const reorder = L.drag?.reorder?.tabId === tab.id ? L.drag.reorder.side : null;
  const dragged = L.drag?.tabId === tab.id;
  const activate = () => {
    if (several && !L.isDragging()) L.activate(pane.id, tab.id);
  };
  return (
    <div
      role={several ? "tab" : undefined}
      aria-selected={several ? shown : undefined}
      tabIndex={0}
      data-drag-tab-id={tab.id}
      data-tab-chip={tab.id}
      data-active={shown}
      className="relative flex h-7 max-w-[170px] shrink-0 cursor-pointer select-none items-center gap-1 rounded px-1.5 text-[12px] text-[var(--text-dim)] hover:text-[var(--text)]"
      style={{
        background: shown && several ? "color-mix(in srgb, var(--accent) 18%, transparent)" : undefined,
        color: shown ? "var(--text)" : undefined,
        opacity: dragged ? 0.6 : 1,
      }}
      onMouseDown={(e) => {
        if ((e.target as HTMLElement).closest("input")) return;
        L.pressTab(e, tab.id);
      }}
      onClick={activate}
      onKeyDown={(e: KeyboardEvent) => {
        if (renaming) return;
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          activate();
        }
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        const box = L.paneElement(pane.id)?.getBoundingClientRect();
        L.setMenu({ tabId: tab.id, x: e.clientX - (box?.left ?? 0), y: e.clientY - (box?.top ?? 0) });
      }}
    >
      {reorder && <span className={`absolute inset-y-0 w-[3px] bg-[var(--accent)] ${reorder === "before" ? "left-0" : "right-0"}`} />}
      <span className="opacity-60" title={t("layout.drag")}>
        ⋮⋮
      </span>
      {renaming ? (
        <input
          autoFocus
          className="tab-rename w-28 rounded bg-[var(--surface-elevated)] px-1 text-[12px] text-[var(--text)] outline-none"
          value={L.rename?.text ?? ""}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => e.stopPropagation()}
          onChange={(e) => L.setRename({ tabId: tab.id, text: e.target.value })}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === "Enter") (e.target as HTMLInputElement).blur();
            else if (e.key === "Escape") L.setRename(null);
          }}
          onBlur={() => L.commitRename()}
        />
      ) : (
        <span
          className="tab-label truncate"
          title={t("layout.dblClickRename")}
          onDoubleClick={(e) => {
            e.stopPropagation();
            L.setRename({ tabId: tab.id, text: label });
          }}
        >
          {label}
        </span>
      )}
      <button
        type="button"
        className="tab-close ml-0.5 cursor-pointer rounded px-1 leading-none hover:bg-white/10"
        title={t("layout.closeTab")}
        aria-label={t("layout.closeTab")}
        onMouseDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          L.closeTab(tab.id);
        }}
      >
        ×
      </button>
    </div>
  );
}


function Toolbar({ tab, pane }: { tab: TabConfig; pane: DockPane }) {
  const { t } = useI18n();
  const L = useLayout();
  const wa = useWorkingArea();
  const chartLike = tab.type === "chart" || tab.type === "profiles-tab";
  const hidden = tab.hideAllIndicators === true;
  const objectsHidden = (tab.drawingSettings as { hideObjects?: unknown } | undefined)?.hideObjects === true;
  const maximized = L.maximizedPaneId === pane.id;
  const TabToolbar = TAB_TOOLBARS[tab.type] ?? null;
  const themeBarOpen = usePanelTarget(wa.panels, "themeBar") === tab.id;
  return (
    <div className="pane-toolbar relative z-[70] flex h-8 shrink-0 items-center gap-1 border-b border-[var(--border)] px-1.5" data-screenshot-hide>
      {chartLike && (
        <>
          <ToolbarButton
            className="hide-indicators"
            title={hidden ? t("toolbar.showAllIndicators") : t("toolbar.hideAllIndicators")}
            active={hidden}
            onClick={() => L.updateTab(tab.id, hidden ? { hideAllIndicators: undefined } : { hideAllIndicators: true })}
          >
            {hidden ? <EyeOff size={14} /> : <Eye size={14} />}
          </ToolbarButton>
          <ToolbarButton
            className="hide-objects"
            title={objectsHidden ? t("toolbar.showObjects") : t("toolbar.hideObjects")}
            active={objectsHidden}
            onClick={() => L.updateTab(tab.id, { drawingSettings: { ...(tab.drawingSettings ?? {}), hideObjects: !objectsHidden } })}
          >
            <Shapes size={14} />
          </ToolbarButton>
          <span className="mx-0.5 h-4 w-px bg-[var(--border)]" />
          {TabToolbar ? (
            <TabToolbar tab={tab} />
          ) : (
            <>
              <button
                type="button"
                className="symbol-button cursor-pointer rounded px-2 py-0.5 text-[12px] font-medium text-[var(--text)] hover:bg-white/10"
                title={t("symbolSearch.title")}
                onClick={() => L.openSymbolSearch(tab.id)}
              >
                {tab.symbol}
              </button>
              <span className="text-[11px] text-[var(--text-dim)]">{tab.interval}</span>
              <ToolbarButton title={t("toolbar.refresh")} onClick={() => wa.onRefresh(tab.id)} active={wa.refreshingTabId === tab.id}>
                <RefreshCw size={13} />
              </ToolbarButton>
            </>
          )}
        </>
      )}
      {tab.type === "indicator-widget-tab" && (
        <ToolbarButton title={t("layout.refresh")} onClick={() => wa.onRefresh(tab.id)} disabled={wa.refreshingTabId === tab.id}>
          <RefreshCw size={13} />
        </ToolbarButton>
      )}
      {tab.type === "economic-calendar-tab" && (
        <ToolbarButton title={t("layout.refresh")} onClick={() => L.bumpCalendar()}>
          <RefreshCw size={13} />
        </ToolbarButton>
      )}
      {hasThemeBar(tab) && (
        <ToolbarButton
          className="toggle-theme-bar"
          title={t("appearance.theme")}
          active={themeBarOpen}
          onClick={() => (themeBarOpen ? wa.panels.close("themeBar") : wa.panels.open("themeBar", tab.id))}
        >
          <Palette size={14} />
        </ToolbarButton>
      )}
      <span className="flex-1" />
      <ToolbarButton
        className="pane-screenshot"
        title={t("layout.screenshot")}
        onClick={() => {
          const el = L.paneElement(pane.id);
          if (el) void capturePaneScreenshot(el);
        }}
      >
        <Camera size={14} />
      </ToolbarButton>
      <ToolbarButton className="pane-maximize" title={maximized ? t("layout.restore") : t("layout.maximize")} onClick={() => L.toggleMaximize(pane.id)}>
        {maximized ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
        <span className="sr-only">{t("layout.maximizeShort")}</span>
      </ToolbarButton>
    </div>
  );
}

function ContextMenu({ tabId }: { tabId: string }) {
  const { t } = useI18n();
  const L = useLayout();
  const m = L.menu;
  if (!m) return null;
  const stop = (e: ReactMouseEvent) => e.stopPropagation();
  return (
    <div
      data-tab-context-menu
      className="tab-context-menu absolute z-[1000] min-w-[180px] rounded border border-[var(--border)] bg-[var(--surface-elevated)] py-1 text-[12px] shadow-xl"
      style={{ left: m.x, top: m.y }}
      onMouseDown={stop}
      onClick={stop}
    >
      <button
        type="button"
        className="menu-copy block w-full cursor-pointer px-3 py-1.5 text-left text-[var(--text)] hover:bg-white/10"
        onClick={() => {
          L.setMenu(null);
          L.copyTab(tabId);
        }}
      >
        {t("layout.copyTab")}
      </button>
      <button
        type="button"
        className="menu-delete block w-full cursor-pointer px-3 py-1.5 text-left text-red-400 hover:bg-white/10"
        onClick={() => {
          L.setMenu(null);
          L.closeTab(tabId);
        }}
      >
        {t("layout.deleteTab")}
      </button>
    </div>
  );
}

function BodySlot({ tab, shown, paneId }: { tab: TabConfig; shown: boolean; paneId: string }) {
  const L = useLayout();
  const wa = useWorkingArea();
  const span = L.spanOf(tab);
  const appTheme = normalizeAppTheme(L.config.appTheme);
  const onTabUpdate = L.updateTab;
  const onRefreshData = useCallback(() => wa.onRefresh(tab.id), [wa, tab.id]);
  const report = wa.onPriceUpdate;
  const symbol = tab.symbol;
  const onPriceChange = useCallback(
    (price: number) => {
      if (shown && Number.isFinite(price)) report(symbol, price);
    },
    [shown, report, symbol],
  );
  const setMinTick = L.setMinTick;
  const onMinTickFromApi = useCallback((m: number) => setMinTick(tab.id, m), [setMinTick, tab.id]);
  const toggle = L.toggleMaximize;
  const onExpand = useCallback(() => toggle(paneId), [toggle, paneId]);
  const refreshTrigger = tab.type === "economic-calendar-tab" ? L.calendarRefresh : (wa.refreshByTab[tab.id] ?? 0);
  return (
    <div
      data-tab-body={tab.id}
      className={shown ? "absolute inset-0" : "pointer-events-none invisible absolute inset-0"}
      aria-hidden={shown ? undefined : true}
    >
      <TabBody
        bodies={L.bodies}
        tab={tab}
        allTabs={L.config.tabs}
        config={L.config}
        visible={shown}
        appTheme={appTheme}
        startMs={span.startMs}
        endMs={span.endMs}
        refreshTrigger={refreshTrigger}
        onTabUpdate={onTabUpdate}
        onConfigUpdate={L.updateConfig}
        onRefreshData={onRefreshData}
        onPriceChange={onPriceChange}
        onMinTickFromApi={onMinTickFromApi}
        onCalendarSettingsChange={L.setCalendarSettings}
        onExpand={onExpand}
        isMaximized={L.maximizedPaneId === paneId}
      />
    </div>
  );
}

export const PaneContent = memo(function PaneContent({ pane }: { pane: DockPane }) {
  const L = useLayout();
  const wa = useWorkingArea();
  const visible = useMemo(() => pane.tabIds.map((id) => L.tabs.get(id)).filter((t): t is TabConfig => t !== undefined), [pane.tabIds, L.tabs]);
  const paneTabs = useMemo(() => new Map(visible.map((t) => [t.id, t])), [visible]);
  if (visible.length === 0) return null;
  const shown = visible.find((t) => t.id === pane.activeTabId) ?? visible[0];
  const several = visible.length > 1;
  const ids = new Set(visible.map((t) => t.id));
  const toasts = wa.alertToasts.filter((a) => a.tabId !== undefined && ids.has(a.tabId));
  const menuHere = L.menu && ids.has(L.menu.tabId) ? L.menu.tabId : null;
  return (
    <PaneElementContext.Provider value={L.paneElement(pane.id)}>
      <div
        className="pane-header flex h-8 shrink-0 items-center gap-0.5 overflow-hidden border-b border-[var(--border)] px-1"
        style={{ background: "color-mix(in srgb, var(--surface) 80%, transparent)" }}
        role={several ? "tablist" : undefined}
      >
        {(several ? visible : [shown]).map((tab) => (
          <Chip key={tab.id} tab={tab} pane={pane} shown={tab.id === shown.id} several={several} />
        ))}
      </div>
      <Toolbar tab={shown} pane={pane} />
      {hasThemeBar(shown) && <ThemeBar tab={shown} />}
      <div className="flex min-h-0 flex-1">
        <div data-pane-body className="relative min-w-0 flex-1 overflow-hidden">
          {visible
            .filter((t) => L.shownOnce.has(t.id) || t.id === shown.id)
            .map((t) => (
              <BodySlot key={t.id} tab={t} shown={t.id === shown.id} paneId={pane.id} />
            ))}
          <PaneSidePanels tabs={paneTabs} />
        </div>
        {showsOrderBook(shown) && <OrderBookSide key={`dom-${shown.id}`} tab={shown} />}
      </div>
      {menuHere && <ContextMenu tabId={menuHere} />}
      <PaneAlertToastStack toasts={toasts} onDismiss={wa.onDismissToast} />
    </PaneElementContext.Provider>
  );
});

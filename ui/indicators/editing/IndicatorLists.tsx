// The lists through which a chart tab's indicators are added, hidden, removed and
// opened for editing: the add list (in the sliding drawer), the small panel list in
// the chart's top left corner, and the header and toggle rows of the widget tab.

import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { ChevronDown, ChevronRight, Eye, EyeOff, Settings, Trash2, X } from "lucide-react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { Select } from "../../platform/widgets/Select";
import { indicatorCatalogue } from "../catalogue";
import { IndicatorSettingsPopover, type IndicatorSettingsPopoverProps } from "./IndicatorSettingsPopover";
import {
  committedDays,
  enabledCount,
  isEnabled,
  nextHiddenSet,
  panelRows,
  switched,
  WIDGET_INTERVALS,
  widgetIndicatorKeys,
  widgetToggled,
  withRecord,
  type SettingsMap,
} from "./listModel";

type Open = { key: string; anchor: HTMLElement } | null;
type Extra = Pick<IndicatorSettingsPopoverProps, "container" | "renderVolumeProfile">;

export interface IndicatorListProps extends Extra {
  settings: SettingsMap;
  onChange: (settings: SettingsMap) => void;
  themeId?: string;
}

function usePopover() {
  const [open, setOpen] = useState<Open>(null);
  const toggle = (key: string, anchor: HTMLElement) => setOpen((cur) => (cur && cur.key === key ? null : { key, anchor }));
  return { open, setOpen, toggle };
}

function Popover({ open, close, p }: { open: Open; close: () => void; p: IndicatorListProps }) {
  if (!open) return null;
  return (
    <IndicatorSettingsPopover
      // a popover opened for another key starts afresh: first cloud layer open, no dialog
      key={open.key}
      key_={open.key}
      settings={p.settings}
      onChange={p.onChange}
      anchorEl={open.anchor}
      onClose={close}
      themeId={p.themeId}
      container={p.container}
      renderVolumeProfile={p.renderVolumeProfile}
    />
  );
}

export function IndicatorAddList(p: IndicatorListProps) {
  const { t } = useI18n();
  const pop = usePopover();
  const [menu, setMenu] = useState(false);
  const { settings, onChange } = p;
  const added = indicatorCatalogue.filter((e) => isEnabled(settings, e.key));
  const rest = indicatorCatalogue.filter((e) => !isEnabled(settings, e.key));
  const apply = (next: SettingsMap | null) => next && onChange(next);
  return (
    <div className="@container flex flex-col gap-3 p-3" data-indicator-add-list="">
      <div>
        <h3 className="text-[14px] font-medium">{t("ind.title")}</h3>
        <p className="text-[12px] text-[var(--text-dim)]">{t("ind.helpText")}</p>
      </div>
      <div className="flex flex-col gap-1">
        {added.map((e) => (
          <div key={e.key} className="flex items-center gap-2 text-[13px]" data-indicator-row={e.key}>
            <input type="checkbox" checked aria-label={e.label} onChange={() => apply(switched(settings, e.key, false))} />
            <span className="flex-1">{e.label}</span>
            <button
              type="button"
              className="app-icon-btn"
              title={t("ind.settingsTooltip")}
              aria-label={`${t("ind.settingsTooltip")}: ${e.label}`}
              onClick={(ev) => pop.toggle(e.key, ev.currentTarget)}
            >
              <Settings size={14} />
            </button>
          </div>
        ))}
        {added.length === 0 && !menu && <p className="text-[12px] text-[var(--text-dim)]">{t("ind.noIndicators")}</p>}
      </div>
      <button
        type="button"
        className="flex items-center justify-center gap-1 rounded border border-dashed border-[var(--border)] py-1.5 text-[13px]"
        aria-expanded={menu}
        onClick={() => setMenu((m) => !m)}
      >
        {menu ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        {t("ind.addIndicator")}
      </button>
      {menu &&
        (rest.length === 0 ? (
          <p className="text-[12px] text-[var(--text-dim)]">{t("ind.allAdded")}</p>
        ) : (
          <div className="grid grid-cols-2 gap-1 @md:grid-cols-3" data-indicator-add-menu="">
            {rest.map((e) => (
              <button
                key={e.key}
                type="button"
                className="rounded border border-[var(--border)] px-2 py-1 text-left text-[12px] hover:bg-[var(--hover)]"
                onClick={() => {
                  apply(withRecord(settings, e.key, { enabled: true }));
                  setMenu(false);
                }}
              >
                {e.label}
              </button>
            ))}
          </div>
        ))}
      <Popover open={pop.open} close={() => pop.setOpen(null)} p={p} />
    </div>
  );
}

export function IndicatorDrawer(p: IndicatorListProps & { open: boolean; onClose: () => void; embedded?: boolean }) {
  const { t } = useI18n();
  const close = useRef(p.onClose);
  close.current = p.onClose;
  useEffect(() => {
    if (!p.open) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [p.open]);
  if (!p.open) return null;
  return (
    <div className={`${p.embedded ? "absolute" : "fixed"} inset-0`} style={{ zIndex: 120 }} data-indicator-drawer="">
      <div className="absolute inset-0 bg-black/40" onClick={p.onClose} data-drawer-backdrop="" />
      <div className="panel-glass animate-slide-in-right absolute right-0 top-0 h-full w-full max-w-[560px] overflow-y-auto border-l border-[var(--border)]">
        <div className="sticky top-0 flex items-center justify-between border-b border-[var(--border)] bg-[var(--bg)] px-3 py-2">
          <span className="text-[14px] font-medium">{t("indPanel.title")}</span>
          <button type="button" className="app-icon-btn" aria-label={t("workspace.close")} onClick={p.onClose}>
            <X size={16} />
          </button>
        </div>
        <IndicatorAddList settings={p.settings} onChange={p.onChange} themeId={p.themeId} container={p.container} renderVolumeProfile={p.renderVolumeProfile} />
      </div>
    </div>
  );
}

const stop = (e: ReactMouseEvent) => e.stopPropagation();

export function IndicatorPanelList(p: IndicatorListProps) {
  const { t } = useI18n();
  const [collapsed, setCollapsed] = useState(true);
  const pop = usePopover();
  const { settings, onChange } = p;
  const [hidden, setHidden] = useState<Set<string>>(() => nextHiddenSet(new Set(), settings));
  useEffect(() => setHidden((h) => nextHiddenSet(h, settings)), [settings]);
  const rows = panelRows(settings, hidden);
  const apply = (next: SettingsMap | null) => next && onChange(next);
  return (
    <>
      {pop.open && <div className="absolute inset-0" style={{ zIndex: 19 }} onMouseDown={() => pop.setOpen(null)} data-indicator-panel-shield="" />}
      <div
        className="absolute left-3 top-3 text-[12px]"
        style={{ zIndex: 20, maxWidth: collapsed ? undefined : 300 }}
        data-screenshot-hide=""
        data-indicator-panel=""
        onMouseDown={stop}
        onClick={stop}
      >
        <div className="flex items-center gap-1">
          <button type="button" className="app-icon-btn" aria-label={collapsed ? "Expand" : "Collapse"} onClick={() => setCollapsed((c) => !c)}>
            <ChevronDown size={14} style={{ transform: collapsed ? "rotate(-90deg)" : undefined }} />
          </button>
          <span>{`${t("indPanel.title")} (${enabledCount(settings)})`}</span>
        </div>
        {!collapsed && (
          <ul className="max-h-[300px] overflow-y-auto">
            {rows.map((e) => {
              const on = isEnabled(settings, e.key);
              return (
                <li key={e.key} className="group flex items-center gap-1 py-0.5" data-panel-row={e.key}>
                  <span className={`flex-1 ${on ? "" : "opacity-50"}`}>{e.label}</span>
                  {on ? (
                    <button
                      type="button"
                      className="app-icon-btn"
                      title={t("indPanel.hideFromChart")}
                      aria-label={t("indPanel.hide")}
                      onClick={() => {
                        setHidden((h) => new Set(h).add(e.key));
                        apply(withRecord(settings, e.key, { enabled: false, inPanel: true }));
                      }}
                    >
                      <Eye size={14} />
                    </button>
                  ) : (
                    <button
                      type="button"
                      className="app-icon-btn"
                      title={t("indPanel.restore")}
                      aria-label={t("indPanel.restore")}
                      onClick={() => {
                        setHidden((h) => {
                          const n = new Set(h);
                          n.delete(e.key);
                          return n;
                        });
                        apply(switched(settings, e.key, true));
                      }}
                    >
                      <EyeOff size={14} />
                    </button>
                  )}
                  <button
                    type="button"
                    className="app-icon-btn invisible group-hover:visible"
                    title={t("indPanel.settings")}
                    aria-label={`${t("indPanel.settings")} ${e.label}`}
                    onClick={(ev) => pop.toggle(e.key, ev.currentTarget)}
                  >
                    <Settings size={14} />
                  </button>
                  <button
                    type="button"
                    className="app-icon-btn invisible hover:text-red-500 group-hover:visible"
                    title={`${t("indPanel.remove")} ${e.label}`}
                    aria-label={`${t("indPanel.remove")} ${e.label}`}
                    onClick={() => {
                      setHidden((h) => {
                        const n = new Set(h);
                        n.delete(e.key);
                        return n;
                      });
                      if (pop.open?.key === e.key) pop.setOpen(null);
                      apply(withRecord(settings, e.key, { enabled: false, inPanel: false }));
                    }}
                  >
                    <Trash2 size={14} />
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <Popover open={pop.open} close={() => pop.setOpen(null)} p={p} />
    </>
  );
}

export interface WidgetControlsProps extends IndicatorListProps {
  symbol: string;
  symbolValues: readonly string[];
  interval: string;
  historyDays: number | undefined;
  historyLimit: number;
  onSymbol: (symbol: string) => void;
  onInterval: (interval: string) => void;
  onHistoryDays: (days: number | undefined) => void;
  onRefresh: () => void;
  children?: ReactNode;
}

/** The widget tab's header and toggle rows; the chart comes as the children. */
export function IndicatorWidgetControls(p: WidgetControlsProps) {
  const { t } = useI18n();
  const [open, setOpen] = useState<Open>(null);
  const { settings, onChange } = p;
  const [days, setDays] = useState(p.historyDays === undefined ? "" : String(p.historyDays));
  useEffect(() => setDays(p.historyDays === undefined ? "" : String(p.historyDays)), [p.historyDays]);
  const on = widgetIndicatorKeys.filter(([k]) => isEnabled(settings, k)).length;
  const symbols = p.symbolValues.includes(p.symbol) ? p.symbolValues : [p.symbol, ...p.symbolValues];
  return (
    <div className="flex h-full w-full flex-col" data-indicator-widget="">
      <div className="flex flex-wrap items-center gap-2 border-b border-[var(--border)] px-2 py-1 text-[12px]">
        <Select value={p.symbol} options={symbols.map((s) => ({ value: s, label: s }))} onChange={p.onSymbol} className="min-w-[120px]" />
        <Select value={p.interval} options={WIDGET_INTERVALS.map((s) => ({ value: s, label: s }))} onChange={p.onInterval} className="min-w-[64px]" />
        <span>{`${t("indPanel.enabled")}: ${on}`}</span>
        <label className="flex items-center gap-1">
          <span>{`${t("indPanel.days")} (1–${p.historyLimit}):`}</span>
          <input
            type="number"
            className="panel-input h-6 w-[64px] rounded px-1"
            min={1}
            step={1}
            max={p.historyLimit}
            placeholder={t("indPanel.auto")}
            value={days}
            onChange={(e) => setDays(e.target.value)}
            onBlur={() => p.onHistoryDays(committedDays(days, p.historyLimit))}
            onKeyDown={(e) => e.key === "Enter" && e.currentTarget.blur()}
          />
        </label>
        <button type="button" className="app-icon-btn ml-auto" onClick={p.onRefresh}>
          {t("indPanel.refresh")}
        </button>
      </div>
      <div className="flex flex-wrap gap-1 border-b border-[var(--border)] px-2 py-1 text-[12px]" data-widget-toggles="">
        {widgetIndicatorKeys.map(([k, label]) => {
          const text = t(label);
          const lit = isEnabled(settings, k);
          return (
            <span key={k} className="flex items-center">
              <button
                type="button"
                aria-pressed={lit}
                className={`rounded-l px-2 py-0.5 ${lit ? "bg-[var(--accent)] text-white" : "bg-[var(--bg-secondary)]"}`}
                onClick={() => {
                  const next = widgetToggled(settings, k);
                  if (next) onChange(next);
                }}
              >
                {text}
              </button>
              <button
                type="button"
                className="rounded-r bg-[var(--bg-secondary)] px-1 py-0.5"
                title={`${t("indPanel.settings")}: ${text}`}
                aria-label={`${t("indPanel.settings")}: ${text}`}
                onClick={(ev) => {
                  const anchor = ev.currentTarget;
                  setOpen((cur) => (cur && cur.key === k ? cur : { key: k, anchor }));
                }}
              >
                ⚙
              </button>
            </span>
          );
        })}
      </div>
      <div className="relative min-h-0 flex-1">{p.children}</div>
      <Popover open={open} close={() => setOpen(null)} p={p} />
    </div>
  );
}

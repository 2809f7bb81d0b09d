// The toolbar of a profiles tab: symbol, interval, chart theme, drawing tools,
// zoom lock, TPO settings and refresh. A control whose callback is absent is hidden.

import { Lock, LockOpen, RefreshCw, Search, Settings } from "lucide-react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { defaultDrawingSettings } from "../drawingSettings";
import { DrawingToolsPalette } from "../DrawingToolsPalette";
import type { DrawingSettings } from "../types";
import { chartThemeForAppTheme, chartThemeOptions } from "../../platform/themes/chartThemes";
import { ToolbarButton, TOOLBAR_BUTTON_CLASS } from "../../platform/widgets/ToolbarButton";


export const PROFILE_INTERVALS = ["1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w"] as const;

export interface ProfilesToolbarProps {
  symbol: string;
  interval: string;
  themeId: string;
  appTheme: string;
  symbols?: readonly string[];
  onSymbolChange?: (symbol: string) => void;
  onIntervalChange?: (interval: string) => void;
  onThemeChange?: (themeId: string) => void;
  onRefresh?: () => void;
  onOpenSettings?: () => void;
  onOpenDrawing?: () => void;
  drawingSettings?: Record<string, unknown>;
  onDrawingSettingsChange?: (s: Record<string, unknown>) => void;
  refreshing?: boolean;
  zoomLocked?: boolean;
  onToggleZoomLock?: () => void;
  onOpenSymbolSearch?: () => void;
}

const selectClass = "h-6 cursor-pointer rounded border border-[var(--border)] bg-[var(--surface-elevated)] px-1 text-[12px] text-[var(--text)]";


export function ProfilesToolbar(p: ProfilesToolbarProps) {
  const { t } = useI18n();
  const themes = chartThemeOptions(p.appTheme, t);
  const theme = chartThemeForAppTheme(p.themeId, p.appTheme);
  const armed = p.drawingSettings?.enabled === true;
  return (
    <div className="profiles-toolbar flex items-center gap-1">
      {p.onOpenSymbolSearch ? (
        <button
          type="button"
          className="profiles-symbol flex min-w-[100px] cursor-pointer items-center gap-1 rounded px-2 py-0.5 text-[12px] font-medium text-[var(--text)] hover:bg-white/10"
          title={t("symbolSearch.title")}
          onClick={p.onOpenSymbolSearch}
        >
          <Search size={12} />
          {p.symbol}
        </button>
      ) : (
        p.onSymbolChange && (
          <select className={`profiles-symbol ${selectClass}`} value={p.symbol} onChange={(e) => p.onSymbolChange?.(e.target.value)}>
            {[...new Set([p.symbol, ...(p.symbols ?? [])])].map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        )
      )}
      {p.onIntervalChange && (
        <select className={`profiles-interval ${selectClass}`} value={p.interval} onChange={(e) => p.onIntervalChange?.(e.target.value)}>
          {PROFILE_INTERVALS.map((i) => (
            <option key={i} value={i}>
              {i}
            </option>
          ))}
        </select>
      )}
      {p.onThemeChange && (
        <select className={`profiles-theme ${selectClass} max-w-[160px]`} value={theme} onChange={(e) => p.onThemeChange?.(e.target.value)}>
          {themes.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      )}
      {p.onOpenDrawing && p.onDrawingSettingsChange && (
        <span className="profiles-drawing">
          <DrawingToolsPalette
            drawingSettings={{ ...defaultDrawingSettings(), ...(p.drawingSettings ?? {}) } as DrawingSettings}
            onDrawingSettingsChange={p.onDrawingSettingsChange as (s: DrawingSettings) => void}
            onDrawingPanelOpen={p.onOpenDrawing}
            buttonClassName={`${TOOLBAR_BUTTON_CLASS} ${armed ? "text-[var(--accent)]" : "text-[var(--text-dim)]"}`}
            activeButtonClassName={`${TOOLBAR_BUTTON_CLASS} text-[var(--accent)]`}
          />
        </span>
      )}
      {p.onToggleZoomLock && (
        <ToolbarButton
          className="profiles-zoom-lock"
          title={p.zoomLocked ? "Зум заблокирован (только перемещение)" : "Разблокировать/заблокировать зум"}
          onClick={p.onToggleZoomLock}
          active={p.zoomLocked}
        >
          {p.zoomLocked ? <Lock size={13} /> : <LockOpen size={13} />}
        </ToolbarButton>
      )}
      {p.onOpenSettings && (
        <ToolbarButton className="profiles-settings" title={t("tpo.settings")} onClick={p.onOpenSettings}>
          <Settings size={13} />
        </ToolbarButton>
      )}
      {p.onRefresh && (
        <ToolbarButton className="profiles-refresh" title={t("tpo.refresh")} onClick={p.onRefresh} disabled={p.refreshing}>
          <RefreshCw size={13} className={p.refreshing ? "animate-spin" : undefined} />
        </ToolbarButton>
      )}
    </div>
  );
}

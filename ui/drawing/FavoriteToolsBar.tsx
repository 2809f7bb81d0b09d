// The floating bar of the tab's favourite tools: one button per entry arms that tool.
import { useRef, useState } from "react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { DragHandle } from "./DragHandle";
import { toolNameKey, toolOfType } from "./catalogue";
import { clampFavoritesPos, favoriteList } from "./shapeOps";
import { ToolIcon } from "./toolIcons";
import type { DrawingSettings } from "./types";

export interface FavoriteToolsBarProps {
  settings: DrawingSettings;
  onDrawingSettingsChange?: (s: DrawingSettings) => void;
  favoriteDrawingTools?: unknown[];
  onFavoriteDrawingToolsChange?: (list: unknown[]) => void;
  width: number;
  height: number;
}

export function FavoriteToolsBar(p: FavoriteToolsBarProps) {
  const { t } = useI18n();
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  const sizeRef = useRef({ w: p.width, h: p.height });
  sizeRef.current = { w: p.width, h: p.height };
  const shown = pos ?? { x: 8, y: p.height - 120 };
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const list = favoriteList(p.favoriteDrawingTools);
  const name = (type: string) => {
    const key = toolNameKey(toolOfType(type));
    const s = t(key);
    return s === key ? type : s;
  };
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  return (
    <div
      className="favorite-tools-bar flex items-center gap-1 px-1.5 py-1 rounded-md border border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] shadow-lg text-[12px] text-[var(--text)]"
      data-screenshot-hide
      style={{ position: "absolute", left: shown.x, top: shown.y, zIndex: 19, pointerEvents: "auto" }}
      onPointerDown={stop}
      onMouseDown={stop}
    >
      <DragHandle
        title={t("drawLayer.movePanel")}
        onDrag={(dx, dy) => setPos(clampFavoritesPos({ x: shownRef.current.x + dx, y: shownRef.current.y + dy }, sizeRef.current.w, sizeRef.current.h))}
      />
      <span className="text-[var(--text-dim)] mr-1">{t("drawLayer.favorites")}</span>
      {list.map((f) => (
        <span key={f.id} className="group relative">
          <button
            type="button"
            className="h-7 w-7 rounded flex items-center justify-center hover:bg-[var(--surface-hover,rgba(127,127,127,0.2))]"
            style={p.settings.tool === f.type ? { outline: "1px solid var(--accent, #3b82f6)" } : undefined}
            title={name(f.type)}
            data-favorite-tool={f.type}
            onClick={() => p.onDrawingSettingsChange?.({ ...p.settings, enabled: true, hideObjects: false, tool: f.type })}
          >
            <ToolIcon tool={f.type} size={16} />
          </button>
          <button
            type="button"
            className="invisible group-hover:visible absolute -top-1 -right-1 text-[9px] leading-none"
            title={t("drawLayer.delete")}
            onClick={() => p.onFavoriteDrawingToolsChange?.(list.filter((x) => x.id !== f.id))}
          >
            ✕
          </button>
        </span>
      ))}
      {list.length === 0 && <span className="text-[var(--text-dim)]">{t("drawLayer.noFavorites")}</span>}
      <button
        type="button"
        className="h-7 w-7 rounded flex items-center justify-center hover:bg-[var(--surface-hover,rgba(127,127,127,0.2))]"
        title={t("drawLayer.closePanel")}
        onClick={() => p.onDrawingSettingsChange?.({ ...p.settings, showFavoritesPanel: false })}
      >
        ✕
      </button>
    </div>
  );
}

// The floating toolbar of the selected shape: colours, line style, thickness, visibility, lock,
// favourite, style templates, alert, the settings sheet, z-order, delete and deselect. It
// edits through the layer's callbacks and keeps only its position and open menus.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { ArrowDownToLine, ArrowUpToLine, LayoutGrid, Star, Trash2 } from "lucide-react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { ColorPicker } from "../platform/widgets/ColorPicker";
import { Select } from "../platform/widgets/Select";
import { combineColorOpacity, splitColorOpacity } from "../platform/widgets/color";
import { DragHandle } from "./DragHandle";
import { ShapeSettingsPanel } from "./ShapeSettingsPanel";
import {
  clampToolbarPos, defaultToolbarPos, favoriteList, inGroup, numberEntry, reorder, templateFromShape, templateList, toggleFavorite, withShape,
  withStyle, withText, fibColorsWith, type StyleTemplate,
} from "./shapeOps";
import type { DrawingSettings, DrawingShape, DrawingStyle } from "./types";

export interface ShapeToolbarProps {
  shape: DrawingShape;
  shapes: () => DrawingShape[];
  onChangeShapes?: (list: DrawingShape[]) => void;
  settings: DrawingSettings;
  styleTemplates?: unknown[];
  favoriteDrawingTools?: unknown[];
  onFavoriteDrawingToolsChange?: (list: unknown[]) => void;
  width: number;
  height: number;
  /** Records the current list in the undo history before a z-order change or a delete. */
  pushHistory: () => void;
  clearSelection: () => void;
  overlayContainer?: HTMLElement | null;
}

const btn = "h-7 min-w-7 px-1 rounded flex items-center justify-center text-[12px] text-[var(--text)] hover:bg-[var(--surface-hover,rgba(127,127,127,0.2))]";
const plusLabel = (s: string) => (s.startsWith("+") ? s : `+ ${s}`);
const LINE_STYLES = ["solid", "dashed", "dotted", "dotdash"] as const;

export function ShapeToolbar(p: ShapeToolbarProps) {
  const { t } = useI18n();
  const { shape, width, height } = p;
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  const moved = useRef(false);
  const lastDragged = useRef<{ x: number; y: number } | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const posRef = useRef(pos);
  posRef.current = pos;

  // a new selection closes the menus and places the toolbar again
  useEffect(() => {
    moved.current = false;
    setPanelOpen(false);
    setMenuOpen(false);
  }, [shape.id]);
  useEffect(() => {
    if (moved.current) return;
    const next = lastDragged.current ? clampToolbarPos(lastDragged.current, width, height) : defaultToolbarPos(width);
    const cur = posRef.current;
    if (!cur || Math.abs(cur.x - next.x) >= 1 || Math.abs(cur.y - next.y) >= 1) setPos(next);
  }, [shape.id, width, height]);


  const st: DrawingStyle = shape.style ?? {};
  const type = shape.type;
  const change = (list: DrawingShape[] | null) => {
    if (list) p.onChangeShapes?.(list);
  };
  const ops = {
    style: (patch: Partial<DrawingStyle>) => change(withStyle(p.shapes(), shape.id, patch)),
    shape: (patch: Partial<DrawingShape>) => change(withShape(p.shapes(), shape.id, patch)),
    text: (text: string) => change(withText(p.shapes(), shape.id, text)),
    fibColor: (i: number, color: string) => {
      if (type === "fibRetracement" || type === "fibExtension") change(withStyle(p.shapes(), shape.id, { fibLevelColors: fibColorsWith(st, i, color) }));
    },
  };
  const favorites = favoriteList(p.favoriteDrawingTools);
  const isFav = favorites.some((f) => f.type === type);
  const templates = templateList(p.styleTemplates);
  const styleOpts = LINE_STYLES.map((v) => ({ value: v, label: t(`drawLayer.${{ solid: "solidShort", dashed: "dashShort", dotted: "dotsShort", dotdash: "dashDotShort" }[v]}`) }));
  const lineWidthShown = typeof st.lineWidth === "number" ? st.lineWidth : typeof p.settings.width === "number" ? p.settings.width : 1.5;

  const saveTemplate = () => {
    const answer = window.prompt(t("drawLayer.templateNamePrompt"), `${t("drawLayer.template")} ${templates.length + 1}`);
    if (!answer) return;
    window.dispatchEvent(new CustomEvent("saveDrawingStyleTemplate", { detail: templateFromShape(shape, answer) }));
    setMenuOpen(false);
  };
  const applyTemplate = (tpl: StyleTemplate) => {
    ops.style(tpl.style ?? {});
    setMenuOpen(false);
  };
  const zorder = (to: "front" | "back") => {
    const next = reorder(p.shapes(), shape.id, to);
    if (!next) return;
    p.pushHistory();
    p.onChangeShapes?.(next);
  };
  const remove = () => {
    p.pushHistory();
    p.onChangeShapes?.(p.shapes().filter((s) => s.id !== shape.id));
  };

  if (!pos) return null;
  const stop = { onPointerDown: (e: { stopPropagation: () => void }) => e.stopPropagation(), onMouseDown: (e: { stopPropagation: () => void }) => e.stopPropagation() };
  const style: CSSProperties = { position: "absolute", left: pos.x, top: pos.y, zIndex: 20, pointerEvents: "auto" };
  return (
    <>
      <div className="shape-toolbar flex items-center gap-1 px-1.5 py-1 rounded-md border border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] shadow-lg" style={style} {...stop}>
        <DragHandle
          title={t("drawLayer.movePanel")}
          onDrag={(dx, dy) => {
            const base = posRef.current ?? { x: 8, y: 8 };
            const next = clampToolbarPos({ x: base.x + dx, y: base.y + dy }, width, height);
            moved.current = true;
            lastDragged.current = next;
            setPos(next);
          }}
        />
        <ColorPicker
          className="w-7 h-7 rounded border border-[var(--border)] cursor-pointer"
          title={t("drawLayer.lineColor")}
          value={combineColorOpacity(st.stroke ?? p.settings.color, st.strokeOpacity)}
          onValueChange={(v) => {
            const c = splitColorOpacity(v);
            ops.style({ stroke: c.color, strokeOpacity: c.opacity });
          }}
        />
        {inGroup("fill", type) && (
          <ColorPicker
            className="w-7 h-7 rounded border border-[var(--border)] cursor-pointer"
            title={t("drawLayer.fillColor")}
            value={combineColorOpacity(st.fill ?? p.settings.fillColor, st.fillOpacity)}
            onValueChange={(v) => {
              const c = splitColorOpacity(v);
              ops.style({ fill: c.color, fillOpacity: c.opacity });
            }}
          />
        )}
        {inGroup("lineStyle", type) && (
          <div className="flex items-center">
            <Select compact value={st.lineStyle ?? "solid"} options={styleOpts} onChange={(v) => ops.style({ lineStyle: v as DrawingStyle["lineStyle"] })} />
          </div>
        )}
        {inGroup("thickness", type) && (
          <input
            type="number"
            className="w-12 h-7 px-1 rounded border border-[var(--border)] bg-transparent text-[12px] text-[var(--text)]"
            title={t("drawLayer.thickness")}
            min={1}
            max={8}
            step={0.5}
            value={lineWidthShown}
            onChange={(e) => ops.style({ lineWidth: numberEntry(e.target.value, 1, 1, 8) })}
          />
        )}
        {inGroup("border", type) && (
          <div className="flex items-center">
            <Select compact value={st.borderStyle ?? "solid"} options={styleOpts} onChange={(v) => ops.style({ borderStyle: v as DrawingStyle["borderStyle"] })} />
          </div>
        )}
        {inGroup("arrow", type) && (
          <div className="flex items-center">
            <Select
              compact
              value={st.arrowStyle ?? "filled"}
              options={[
                { value: "filled", label: t("drawLayer.filledShort") },
                { value: "open", label: t("drawLayer.outlineShort") },
                { value: "none", label: t("drawLayer.none") },
              ]}
              onChange={(v) => ops.style({ arrowStyle: v as DrawingStyle["arrowStyle"] })}
            />
          </div>
        )}
        <label className={btn} title={t("drawLayer.visibility")}>
          <input type="checkbox" name="shape-visible" checked={shape.visible !== false} onChange={(e) => ops.shape({ visible: e.target.checked })} />
        </label>
        <label className={btn} title={t("drawLayer.lock")}>
          <input type="checkbox" name="shape-locked" checked={shape.locked === true} onChange={(e) => ops.shape({ locked: e.target.checked })} />
        </label>
        <button
          type="button"
          className={btn}
          title={t(isFav ? "drawLayer.removeFromFav" : "drawLayer.addToFav")}
          onClick={() => p.onFavoriteDrawingToolsChange?.(toggleFavorite(favorites, type))}
        >
          <Star size={15} fill={isFav ? "#f59e0b" : "none"} color={isFav ? "#f59e0b" : "currentColor"} />
        </button>
        <button type="button" className={btn} title={t("drawLayer.styleTemplates")} aria-label={t("drawLayer.styleTemplates")} onClick={() => setMenuOpen((o) => !o)}>
          <LayoutGrid size={15} />
        </button>
        {inGroup("alert", type) && (
          <button
            type="button"
            className={btn}
            title={t(st.alertEnabled ? "drawLayer.disableAlert" : "drawLayer.enableAlert")}
            style={st.alertEnabled ? { color: "#eab308", background: "rgba(234,179,8,0.15)" } : undefined}
            onClick={() => ops.style({ alertEnabled: !st.alertEnabled })}
          >
            🔔
          </button>
        )}
        <button type="button" className={btn} title={t("drawLayer.advancedSettings")} aria-label={t("drawLayer.advancedSettings")} onClick={() => setPanelOpen((o) => !o)}>
          …
        </button>
        <button type="button" className={btn} title={t("drawLayer.bringToFront")} onClick={() => zorder("front")}>
          <ArrowUpToLine size={15} />
        </button>
        <button type="button" className={btn} title={t("drawLayer.sendToBack")} onClick={() => zorder("back")}>
          <ArrowDownToLine size={15} />
        </button>
        <button type="button" className={btn} title={t("drawLayer.delete")} aria-label={t("drawLayer.delete")} onClick={remove}>
          <Trash2 size={15} />
        </button>
        <button type="button" className={btn} title={t("drawLayer.deselect")} aria-label={t("drawLayer.deselect")} onClick={p.clearSelection}>
          ✕
        </button>
      </div>
      {menuOpen && (
        <div
          className="shape-templates-menu w-56 rounded-md border border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] shadow-lg p-2 text-[12px] text-[var(--text)]"
          style={{ position: "absolute", left: pos.x, top: pos.y + 40, zIndex: 21, pointerEvents: "auto" }}
          {...stop}
        >
          <div className="font-semibold mb-1">{t("drawLayer.styleTemplates")}</div>
          <div className="overflow-y-auto" style={{ maxHeight: 200 }}>
            {templates.map((tpl) => (
              <div
                key={tpl.id}
                className="group flex items-center gap-2 px-1 py-0.5 rounded cursor-pointer hover:bg-[var(--surface-hover,rgba(127,127,127,0.2))]"
                title={`${t("drawLayer.apply")} "${tpl.name}"`}
                onClick={() => applyTemplate(tpl)}
              >
                <span className="inline-block w-3 h-3 rounded-sm" style={{ background: tpl.style?.stroke ?? "#888" }} />
                <span className="flex-1 truncate">{tpl.name}</span>
                <button
                  type="button"
                  className="invisible group-hover:visible px-1"
                  title={t("drawLayer.delete")}
                  onClick={(e) => {
                    e.stopPropagation();
                    window.dispatchEvent(new CustomEvent("deleteDrawingStyleTemplate", { detail: tpl.id }));
                  }}
                >
                  ✕
                </button>
              </div>
            ))}
          </div>
          {templates.length === 0 && <div className="text-[var(--text-dim)] py-1">{t("drawLayer.noTemplates")}</div>}
          <button type="button" className="mt-1 w-full text-left px-1 py-0.5 rounded hover:bg-[var(--surface-hover,rgba(127,127,127,0.2))]" onClick={saveTemplate}>
            {plusLabel(t("drawLayer.saveCurrentStyle"))}
          </button>
        </div>
      )}
      {panelOpen && (
        <ShapeSettingsPanel shape={shape} settings={p.settings} ops={ops} onClose={() => setPanelOpen(false)} container={p.overlayContainer ?? null} />
      )}
    </>
  );
}

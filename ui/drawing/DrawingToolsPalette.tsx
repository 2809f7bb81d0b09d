// The drawing-tools button and its floating vertical palette: the tool groups with their
// flyouts, the magnet, hide, lock and keep-drawing switches, the eraser and the way to the
// drawing panel.
import { useEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { Eraser, EyeOff, GripVertical, Lock, Magnet, Pencil, Repeat, Settings2 } from "lucide-react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { CURSOR_TOOLS, TOOL_GROUPS, groupNameKey, toolNameKey } from "./catalogue";
import { ToolIcon } from "./toolIcons";
import type { DrawingSettings } from "./types";

export interface DrawingToolsPaletteProps {
  drawingSettings: DrawingSettings;
  onDrawingSettingsChange: (s: DrawingSettings) => void;
  onDrawingPanelOpen: () => void;
  buttonRef?: RefObject<HTMLButtonElement | null>;
  buttonClassName?: string;
  activeButtonClassName?: string;
}

/** The settings after choosing `tool` in the palette: drawing on, drawings shown. */
export function selectPaletteTool(s: DrawingSettings, tool: string): DrawingSettings {
  return { ...s, enabled: true, hideObjects: false, tool, ...(CURSOR_TOOLS.has(tool) ? {} : { showFavoritesPanel: true }) };
}

/** Where the palette opens: 8 px right of and 56 px below the chart container's corner. */
export function paletteOrigin(container: { left: number; top: number } | null): { x: number; y: number } {
  if (!container) return { x: 8, y: 96 };
  return { x: Math.max(8, container.left + 8), y: Math.max(8, container.top + 56) };
}

const tile = "flex h-9 w-9 items-center justify-center rounded text-[var(--text)] hover:bg-white/10";
const on = "bg-[var(--accent,#3b82f6)]/30 text-[var(--accent,#3b82f6)]";

export function DrawingToolsPalette(p: DrawingToolsPaletteProps) {
  const { t } = useI18n();
  const ownRef = useRef<HTMLButtonElement>(null);
  const buttonRef = p.buttonRef ?? ownRef;
  const paletteRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState({ x: 8, y: 96 });
  const [group, setGroup] = useState<string | null>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const s = p.drawingSettings;
  const sRef = useRef(s);
  sRef.current = s;
  const change = (patch: Partial<DrawingSettings>) => p.onDrawingSettingsChange({ ...sRef.current, ...patch });

  const openPalette = () => {
    const host = buttonRef.current?.closest(".chart-container")?.getBoundingClientRect() ?? null;
    setPos(paletteOrigin(host));
    setGroup(null);
    setOpen(true);
    const cur = sRef.current;
    if (!CURSOR_TOOLS.has(cur.tool) && cur.showFavoritesPanel === false) p.onDrawingSettingsChange({ ...cur, showFavoritesPanel: true });
  };

  useEffect(() => {
    if (!open) return;
    const down = (e: MouseEvent) => {
      const target = e.target as Node;
      if (paletteRef.current?.contains(target) || buttonRef.current?.contains(target)) return;
      setOpen(false);
    };
    const move = (e: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      drag.current = { x: e.clientX, y: e.clientY };
      setPos((q) => ({ x: Math.max(8, q.x + e.clientX - d.x), y: Math.max(8, q.y + e.clientY - d.y) }));
    };
    const up = () => {
      drag.current = null;
    };
    document.addEventListener("mousedown", down);
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    return () => {
      document.removeEventListener("mousedown", down);
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
  }, [open, buttonRef]);

  const switches: [string, keyof DrawingSettings, typeof Magnet][] = [
    ["toolbar.magnet", "magnet", Magnet],
    ["toolbar.hideObjects", "hideObjects", EyeOff],
    ["toolbar.lock", "lockObjects", Lock],
    ["toolbar.keepDrawing", "keepDrawing", Repeat],
  ];
  const palette = (
    <div
      ref={paletteRef}
      className="drawing-palette flex flex-col items-center gap-0.5 rounded-md border border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] py-1 shadow-xl"
      style={{ position: "fixed", left: pos.x, top: pos.y, width: 46, zIndex: 1000 }}
    >
      <div
        className="flex h-6 w-9 cursor-move items-center justify-center text-[var(--text-dim)]"
        title={t("toolbar.dragPanel")}
        aria-label={t("toolbar.dragPanel")}
        onMouseDown={(e) => {
          e.preventDefault();
          drag.current = { x: e.clientX, y: e.clientY };
        }}
      >
        <GripVertical size={14} />
      </div>
      <div className="my-0.5 h-px w-8 bg-[var(--border)]" />
      {TOOL_GROUPS.map((g) => (
        <div key={g.id} className="relative">
          <button
            type="button"
            className={`${tile} ${group === g.id ? on : ""}`}
            title={t(groupNameKey(g.id))}
            data-palette-group={g.id}
            onClick={() => setGroup((cur) => (cur === g.id ? null : g.id))}
          >
            <ToolIcon tool={g.tools[0]} />
          </button>
          {group === g.id && (
            <div className="drawing-palette-flyout absolute left-full top-0 ml-2 rounded-md border border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] p-1 shadow-xl" style={{ minWidth: 240, maxWidth: 320 }}>
              <div className="px-2 py-1 text-[11px] font-semibold uppercase text-[var(--text-dim)]">{t(groupNameKey(g.id))}</div>
              <div className="overflow-y-auto" style={{ maxHeight: 360 }}>
                {g.tools.map((tool) => (
                  <button
                    key={tool}
                    type="button"
                    className={`flex w-full items-center gap-2 rounded px-2 py-1 text-left text-[12px] text-[var(--text)] hover:bg-white/10 ${s.tool === tool ? on : ""}`}
                    title={t(toolNameKey(tool))}
                    data-palette-tool={tool}
                    onClick={() => p.onDrawingSettingsChange(selectPaletteTool(sRef.current, tool))}
                  >
                    <ToolIcon tool={tool} size={16} />
                    <span>{t(toolNameKey(tool))}</span>
                  </button>
                ))}
              </div>
            </div>
          )}
        </div>
      ))}
      <div className="my-0.5 h-px w-8 bg-[var(--border)]" />
      {switches.map(([key, field, Icon]) => (
        <button key={field as string} type="button" className={`${tile} ${s[field] ? on : ""}`} title={t(key)} aria-label={t(key)} onClick={() => change({ [field]: !s[field] })}>
          <Icon size={16} />
        </button>
      ))}
      <button
        type="button"
        className={`${tile} ${s.tool === "eraser" ? on : ""}`}
        title={t("toolbar.eraser")}
        aria-label={t("toolbar.eraser")}
        onClick={() => change({ tool: "eraser", enabled: true, hideObjects: false, showFavoritesPanel: true })}
      >
        <Eraser size={16} />
      </button>
      <button
        type="button"
        className={tile}
        title={t("toolbar.advancedSettings")}
        aria-label={t("toolbar.advancedSettings")}
        onClick={() => {
          p.onDrawingPanelOpen();
          setOpen(false);
        }}
      >
        <Settings2 size={16} />
      </button>
    </div>
  );
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className={`open-drawing-tools ${open ? (p.activeButtonClassName ?? "") : (p.buttonClassName ?? "")}`}
        title={t("toolbar.drawingTools")}
        aria-label={t("toolbar.drawingTools")}
        onClick={() => (open ? setOpen(false) : openPalette())}
      >
        <Pencil size={13} />
      </button>
      {open && createPortal(palette, buttonRef.current?.closest<HTMLElement>("[data-pane-id]") ?? document.body)}
    </>
  );
}

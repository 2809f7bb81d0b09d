// The tab's drawing side sheet: drawing settings, style templates, the object count with
// clear-all, and copying the drawings to the other tabs of the symbol.
import { useEscapeClose } from "../platform/widgets/useEscapeClose";
import { NumberRow, sheetInputClass, sheetRowClass } from "./NumberRow";
import { useState } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { useI18n } from "../platform/i18n/I18nProvider";
import { ColorPicker } from "../platform/widgets/ColorPicker";
import { Select } from "../platform/widgets/Select";
import { SettingsSection } from "../platform/widgets/SettingsSection";
import { CheckRow } from "../platform/widgets/controls";
import { combineColorOpacity, splitColorOpacity } from "../platform/widgets/color";
import { settingsWithTemplate, templateFromSettings, templateList, type StyleTemplate } from "./shapeOps";
import { drawingSettingsToolList, symbolPeers, withFavoritesShown } from "./syncDrawings";
import type { DrawingSettings } from "./types";

export interface DrawingPanelProps {
  open: boolean;
  onClose: () => void;
  settings: DrawingSettings;
  onChange: (s: DrawingSettings) => void;
  shapeCount: number;
  onClear: () => void;
  styleTemplates: unknown[];
  onStyleTemplatesChange: (list: StyleTemplate[]) => void;
  allTabs: readonly { id: string; symbol?: unknown }[];
  currentTabId: string;
  onSyncDrawings: (tabId: string) => void;
  embedded?: boolean;
  /** Where the embedded sheet is placed (the pane); the document body when absent. */
  container?: HTMLElement | null;
}

const TOOL_OPTIONS = drawingSettingsToolList.map((x) => ({ value: x.id, label: x.label }));
const rowClass = sheetRowClass;
const inputClass = sheetInputClass;


export function DrawingPanel(p: DrawingPanelProps) {
  const { t } = useI18n();
  const [name, setName] = useState("");
  const { open, onClose } = p;
  useEscapeClose(open, onClose);
  if (!open) return null;
  const s = p.settings;
  const set = (patch: Partial<DrawingSettings>) => p.onChange({ ...s, ...patch });
  const templates = templateList(p.styleTemplates);
  const save = () => {
    const trimmed = name.trim();
    const tpl = templateFromSettings(s, trimmed !== "" ? trimmed : `${t("drawing.template")} ${templates.length + 1}`);
    p.onStyleTemplatesChange([...templates, tpl]);
    setName("");
  };
  const { symbol, peers } = symbolPeers(p.allTabs, p.currentTabId);
  const body = (
    <div
      className="drawing-panel-backdrop"
      style={{ position: p.embedded ? "absolute" : "fixed", inset: 0, zIndex: 70, background: "rgba(0,0,0,0.35)" }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="drawing-panel absolute right-0 top-0 h-full w-full overflow-y-auto border-l border-[var(--panel-border)] bg-[var(--panel-bg,#1e222d)] p-4 space-y-3" style={{ maxWidth: "28rem" }}>
        <div className="flex items-center justify-between">
          <h2 className="text-[14px] font-semibold text-[var(--text)]">{t("drawing.title")}</h2>
          <button type="button" aria-label={t("common.close")} className="p-1 rounded hover:bg-white/10 text-[var(--text-dim)]" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <SettingsSection title={t("drawing.settings")}>
          <CheckRow name="enabled" label={t("drawing.enableDrawing")} checked={!!s.enabled} onChange={(on) => set({ enabled: on })} />
          <CheckRow name="magnet" label={t("drawing.magnet")} checked={!!s.magnet} onChange={(on) => set({ magnet: on })} />
          <NumberRow name="magnetRadiusPx" label={t("drawing.magnetRadius")} value={s.magnetRadiusPx} min={10} max={80} step={1} fallback={40} onValue={(v) => set({ magnetRadiusPx: v })} />
          <CheckRow name="lockObjects" label={t("drawing.lockObjects")} checked={!!s.lockObjects} onChange={(on) => set({ lockObjects: on })} />
          <CheckRow name="hideObjects" label={t("drawing.hideDrawings")} checked={!!s.hideObjects} onChange={(on) => set({ hideObjects: on })} />
          <CheckRow name="showFavoritesPanel" label={t("drawing.favoritesPanel")} checked={s.showFavoritesPanel !== false} onChange={(on) => set({ showFavoritesPanel: on })} />
          <CheckRow name="keepDrawing" label={t("drawing.keepDrawing")} checked={!!s.keepDrawing} onChange={(on) => set({ keepDrawing: on })} />
          <div className={rowClass}>
            <span>{t("drawing.tool")}</span>
            <Select value={s.tool} options={TOOL_OPTIONS} onChange={(tool) => p.onChange(withFavoritesShown({ ...s, tool }, tool))} />
          </div>
          <div className={rowClass}>
            <span>{t("drawing.color")}</span>
            <ColorPicker
              value={combineColorOpacity(s.color, s.strokeOpacity)}
              onValueChange={(v) => {
                const c = splitColorOpacity(v);
                set({ color: c.color, strokeOpacity: c.opacity });
              }}
            />
          </div>
          <div className={rowClass}>
            <span>{t("drawing.fillColor")}</span>
            <ColorPicker
              value={combineColorOpacity(s.fillColor, s.fillOpacity)}
              onValueChange={(v) => {
                const c = splitColorOpacity(v);
                set({ fillColor: c.color, fillOpacity: c.opacity });
              }}
            />
          </div>
          <NumberRow name="width" label={t("drawing.thickness")} value={s.width} min={1} max={6} step={0.5} fallback={1.5} onValue={(v) => set({ width: v })} />
        </SettingsSection>
        <SettingsSection title={t("drawing.styleTemplates")}>
          <div className="flex gap-2">
            <input
              type="text"
              name="templateName"
              className={`${inputClass} flex-1`}
              placeholder={t("drawing.templateNamePlaceholder")}
              value={name}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") save();
              }}
            />
            <button type="button" className="drawing-template-save px-2 h-7 rounded bg-[var(--accent,#3b82f6)] text-white text-[12px]" onClick={save}>
              {t("common.save")}
            </button>
          </div>
          {templates.length === 0 ? (
            <div className="text-[12px] text-[var(--text-dim)]">{t("drawing.noTemplates")}</div>
          ) : (
            <div className="overflow-y-auto space-y-1" style={{ maxHeight: "10rem" }}>
              {templates.map((tpl) => (
                <div key={tpl.id} className="drawing-template-row flex items-center gap-2 text-[12px] text-[var(--text)]" data-template-name={tpl.name}>
                  <span className="inline-block w-3 h-3 rounded-sm" style={{ background: tpl.style?.stroke ?? "#f59e0b" }} />
                  <span className="flex-1 truncate">{tpl.name}</span>
                  <button type="button" className="drawing-template-apply px-2 rounded hover:bg-white/10" onClick={() => p.onChange(settingsWithTemplate(s, tpl))}>
                    {t("chartSettings.apply")}
                  </button>
                  <button type="button" className="px-1 rounded hover:bg-white/10" onClick={() => p.onStyleTemplatesChange(templates.filter((x) => x.id !== tpl.id))}>
                    ✕
                  </button>
                </div>
              ))}
            </div>
          )}
        </SettingsSection>
        <SettingsSection title={t("drawing.objects")}>
          <div className="drawing-object-count text-[12px] text-[var(--text)]">
            {t("drawing.objectsCount").replace(/:\s*$/, "")}: {p.shapeCount}
          </div>
          <button type="button" className="drawing-clear-all px-2 h-7 rounded border border-[var(--border)] text-[12px] text-[var(--text)] hover:bg-white/10" onClick={p.onClear}>
            {t("drawing.clearAll")}
          </button>
        </SettingsSection>
        <SettingsSection title={t("drawing.syncDrawings")}>
          {peers.length > 0 ? (
            <>
              <div className="drawing-sync-found text-[12px] text-[var(--text)]">
                {t("drawing.foundTabs").replace("{count}", String(peers.length)).replace("{symbol}", symbol)}
              </div>
              <button type="button" className="drawing-sync px-2 h-7 rounded border border-[var(--border)] text-[12px] text-[var(--text)] hover:bg-white/10" onClick={() => p.onSyncDrawings(p.currentTabId)}>
                {t("drawing.applyToAll")}
              </button>
            </>
          ) : (
            <div className="drawing-sync-none text-[12px] text-[var(--text-dim)]">{t("drawing.noOtherTabs").replace("{symbol}", symbol || t("drawing.thisSymbol"))}</div>
          )}
        </SettingsSection>
      </div>
    </div>
  );
  return p.embedded && p.container ? createPortal(body, p.container) : p.embedded ? body : createPortal(body, document.body);
}

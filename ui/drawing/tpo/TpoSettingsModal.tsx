// The side panel that edits a profiles tab's TPO settings section by section,
// and saves, applies and deletes tab templates of this kind.

import { useEscapeClose } from "../../platform/widgets/useEscapeClose";
import { X } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { defaultTicksPerRow } from "../../config/tabs";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { getChartTheme } from "../../platform/themes/chartThemes";
import { withSectionKey, historyDaysValue, numberStore, type SectionKey } from "./settingsForm";

type Rec = Record<string, unknown>;

export interface TpoTemplateEntry {
  id: string;
  name: string;
}

export interface TpoSettingsModalProps {
  open: boolean;
  onClose: () => void;
  settings: Rec;
  onChange: (next: Rec) => void;
  symbol: string;
  historyDays?: number;
  onHistoryDaysChange?: (days: number | undefined) => void;
  tabTemplates?: readonly TpoTemplateEntry[];
  templateName?: string;
  onTemplateNameChange?: (name: string) => void;
  selectedTemplateId?: string;
  onSelectedTemplateChange?: (id: string) => void;
  onSaveTabTemplate?: (name: string) => void;
  onApplyTabTemplate?: (id: string) => void;
  onDeleteTabTemplate?: (id: string) => void;
  embedded?: boolean;
  maxHistoryDays?: number;
}

const STYLES: [string, string][] = [["Solid", "solid"], ["Dashed", "dashed"], ["Dotted", "dotted"]];
const inputClass = "w-24 rounded border border-[var(--border)] bg-[var(--surface-elevated)] px-1.5 py-0.5 text-[12px] text-[var(--text)]";

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex items-center justify-between gap-3 py-1 text-[12px] text-[var(--text)]">
      <span className="text-[var(--text-dim)]">{label}</span>
      {children}
    </label>
  );
}

function Title({ children }: { children: ReactNode }) {
  return <div className="mt-3 mb-1 border-b border-[var(--border)] pb-1 text-[12px] font-semibold text-[var(--text)]">{children}</div>;
}

/** A number field that keeps the typed text while focused. */
function NumberField({ value, onCommit, min, max, step, placeholder, commitOnLeave, name }: {
  value: string;
  onCommit: (text: string) => void;
  min?: number;
  max?: number;
  step?: number;
  placeholder?: string;
  commitOnLeave?: boolean;
  name: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  useEffect(() => setDraft(null), [value]);
  return (
    <input
      type="number"
      data-field={name}
      className={inputClass}
      value={draft ?? value}
      min={min}
      max={max}
      step={step}
      placeholder={placeholder}
      onChange={(e) => {
        setDraft(e.target.value);
        if (!commitOnLeave) onCommit(e.target.value);
      }}
      onBlur={() => {
        if (commitOnLeave && draft !== null) onCommit(draft);
        setDraft(null);
      }}
      onKeyDown={(e) => {
        if (e.key === "Enter" && commitOnLeave && draft !== null) {
          onCommit(draft);
          setDraft(null);
        }
      }}
    />
  );
}

const hex = (c: unknown): string | undefined => (typeof c === "string" && /^#[0-9a-f]{6}$/i.test(c) ? c : undefined);

export function TpoSettingsModal(p: TpoSettingsModalProps) {
  const { t } = useI18n();
  const { open, onClose, settings: s } = p;
  useEscapeClose(open, onClose, "window");
  if (!open) return null;

  const sec = (name: string): Rec => (typeof s[name] === "object" && s[name] !== null && !Array.isArray(s[name]) ? (s[name] as Rec) : {});
  const get = (k: SectionKey) => sec(k[0])[k[1]];
  const set = (patches: [SectionKey, unknown][]) => {
    let next = s;
    for (const [k, v] of patches) next = withSectionKey(next, k, v);
    p.onChange(next);
  };
  const theme = getChartTheme(typeof s.themeId === "string" ? s.themeId : "dark")?.colors as unknown as Rec | undefined;
  const themed = (...keys: string[]) => {
    for (const k of keys) if (theme && typeof theme[k] === "string" && theme[k] !== "") return theme[k] as string;
    return undefined;
  };

  const check = (label: string, k: SectionKey, def: boolean) => (
    <Row label={label}>
      <input type="checkbox" data-field={k.join(".")} checked={typeof get(k) === "boolean" ? (get(k) as boolean) : def} onChange={(e) => set([[k, e.target.checked]])} />
    </Row>
  );
  const color = (label: string, keys: SectionKey[], ...themeKeys: string[]) => {
    const shown = hex(get(keys[0])) ?? hex(themed(...themeKeys)) ?? "#9ca3af";
    return (
      <Row label={label}>
        <input type="color" data-field={keys[0].join(".")} value={shown} onChange={(e) => set(keys.map((k) => [k, e.target.value]))} />
      </Row>
    );
  };
  const select = (label: string, k: SectionKey, def: string | number, options: [string, string | number][]) => (
    <Row label={label}>
      <select
        data-field={k.join(".")}
        className={inputClass}
        value={String(get(k) ?? def)}
        onChange={(e) => {
          const o = options.find(([, v]) => String(v) === e.target.value);
          if (o) set([[k, o[1]]]);
        }}
      >
        {options.map(([l, v]) => (
          <option key={String(v)} value={String(v)}>
            {l}
          </option>
        ))}
      </select>
    </Row>
  );
  const number = (label: string, k: SectionKey, def: number, min: number, max: number, store: (text: string) => unknown = numberStore.plain, step?: number, show?: (v: unknown) => string) => {
    const v = get(k);
    return (
      <Row label={label}>
        <NumberField name={k.join(".")} value={show ? show(v) : String(typeof v === "number" ? v : def)} min={min} max={max} step={step} onCommit={(text) => set([[k, store(text)]])} />
      </Row>
    );
  };

  const maxDays = p.maxHistoryDays ?? 89;
  const ticksDefault = defaultTicksPerRow(p.symbol);
  const rayColour = hex(get(["poc", "rayColor"])) ?? hex(themed("strongAsk", "imbalance")) ?? "#9ca3af";
  const templates = p.onSaveTabTemplate && p.onApplyTabTemplate && p.onDeleteTabTemplate;
  const name = p.templateName ?? "";
  const selected = p.selectedTemplateId ?? "";

  const panel = (
    <div
      className="tpo-settings-modal flex h-full w-full max-w-[560px] flex-col border-l border-[var(--border)] bg-[var(--surface)] shadow-2xl"
      role="dialog"
      aria-label={t("tpo.settings")}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <div className="flex items-center justify-between border-b border-[var(--border)] px-3 py-2">
        <span className="text-[13px] font-semibold text-[var(--text)]">{t("tpo.settings")}</span>
        <button type="button" className="tpo-settings-close cursor-pointer rounded p-1 text-[var(--text-dim)] hover:bg-white/10" aria-label={t("tpo.close")} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">
        <Title>General</Title>
        <Row label="Ticks per row">
          <NumberField
            name="general.ticksPerRow"
            commitOnLeave
            min={1}
            value={String(typeof get(["general", "ticksPerRow"]) === "number" ? get(["general", "ticksPerRow"]) : ticksDefault)}
            onCommit={(text) => set([[["general", "ticksPerRow"], numberStore.ticksPerRow(text, ticksDefault)]])}
          />
        </Row>
        {p.onHistoryDaysChange && (
          <Row label={`Дней истории (1–${maxDays})`}>
            <NumberField
              name="historyDays"
              step={1}
              min={1}
              max={maxDays}
              placeholder="авто"
              value={p.historyDays === undefined ? "" : String(p.historyDays)}
              onCommit={(text) => p.onHistoryDaysChange?.(historyDaysValue(text, maxDays))}
            />
          </Row>
        )}
        {color("Profile Color", [["general", "profileColor"]], "profile")}
        {select("Block Color Mode", ["general", "blockColorMode"], "brightness", [["Brightness", "brightness"], ["Fixed", "fixed"]])}
        {check("Highlight start end", ["general", "highlightStartEnd"], true)}
        {check("Show letters (A, B, C…)", ["general", "showLetters"], false)}
        {check("Не показывать линию цены", ["general", "hidePriceLine"], false)}
        <Row label="Start/End block color">
          <span className="flex gap-1">
            <input type="color" data-field="general.startBlockColor" value={hex(get(["general", "startBlockColor"])) ?? hex(themed("profile")) ?? "#9ca3af"} onChange={(e) => set([[["general", "startBlockColor"], e.target.value]])} />
            <input type="color" data-field="general.endBlockColor" value={hex(get(["general", "endBlockColor"])) ?? hex(themed("profile")) ?? "#9ca3af"} onChange={(e) => set([[["general", "endBlockColor"], e.target.value]])} />
          </span>
        </Row>
        {number("Profile spacing", ["general", "profileSpacing"], 0, 0, 50)}
        {color("Outside VA color", [["general", "outsideVaColor"]], "profile")}
        {number("Outside VA opacity", ["general", "outsideVaOpacity"], 0.45, 0.05, 1, (x) => numberStore.orDefault(x, 0.45), 0.05)}
        {number("Letter font size", ["general", "letterFontSize"], 0, 0, 24, numberStore.zeroAbsent)}
        {select("Letter font weight", ["general", "letterFontWeight"], 700, [["Normal", 400], ["Medium", 500], ["Semi-bold", 600], ["Bold", 700]])}
        {color("Letter color", [["general", "letterColor"]], "text")}

        <Title>Session</Title>
        {select("Session Period", ["session", "period"], "daily", [["Daily", "daily"], ["Weekly", "weekly"], ["Custom", "custom"]])}
        {number("Session Start (UTC hour)", ["session", "startHour"], 0, 0, 23)}

        <Title>Point of Control</Title>
        {check("Show POC", ["poc", "show"], true)}
        {number("Thickness", ["poc", "thickness"], 1, 1, 5)}
        <Row label="Color">
          <input type="color" data-field="poc.rayColor" value={rayColour} onChange={(e) => set([[["poc", "profileColor"], e.target.value], [["poc", "rayColor"], e.target.value]])} />
        </Row>
        {select("Line Style", ["poc", "lineStyle"], "solid", STYLES)}
        {check("Naked Extension", ["poc", "nakedExtension"], true)}
        {check("Show Label", ["poc", "showLabel"], true)}
        {color("Label Color", [["poc", "labelColor"]], "strongAsk")}
        {number("Label Font Size", ["poc", "labelFontSize"], 10, 6, 20)}

        <Title>Value Area</Title>
        {check("Show Value Area", ["valueArea", "show"], true)}
        {number("Value Area %", ["valueArea", "percent"], 70, 50, 95, numberStore.percent, 1, (v) => String(typeof v === "number" ? Math.round(v * 100) : 70))}
        {color("Profile Color", [["valueArea", "profileColor"]], "volumeArea")}
        {number("Inside VA opacity", ["valueArea", "profileOpacity"], 0.75, 0.05, 1, (x) => numberStore.orDefault(x, 0.75), 0.05)}
        {color("Line Color", [["valueArea", "lineColor"]], "volumeArea")}
        {number("Line Thickness", ["valueArea", "lineThickness"], 1, 1, 5)}
        {select("Line Style", ["valueArea", "lineStyle"], "dashed", STYLES)}
        {check("Fill Value Area", ["valueArea", "fill"], false)}
        {check("Show VAH / VAL Labels", ["valueArea", "showLabels"], true)}
        {color("Label Color", [["valueArea", "labelColor"]], "volumeArea")}
        {number("Label Font Size", ["valueArea", "labelFontSize"], 10, 6, 20)}

        <Title>Single Prints</Title>
        {check("Show Single Prints", ["singlePrints", "show"], true)}
        {color("Color", [["singlePrints", "profileColor"]], "imbalance")}
        {check("Naked Extension", ["singlePrints", "nakedExtension"], false)}
        {number("Thickness", ["singlePrints", "lineThickness"], 1, 1, 5)}
        {select("Line Style", ["singlePrints", "lineStyle"], "solid", STYLES)}

        {templates && (
          <div className="tpo-templates">
            <Title>{t("tpo.tabTemplate")}</Title>
            <div className="flex gap-1 py-1">
              <input
                className={`tpo-template-name flex-1 ${inputClass}`}
                placeholder="Название"
                value={name}
                onChange={(e) => p.onTemplateNameChange?.(e.target.value)}
              />
              <button
                type="button"
                className="tpo-template-save cursor-pointer rounded bg-[var(--accent)] px-2 text-[12px] text-white"
                onClick={() => {
                  const n = name.trim();
                  if (!n) return;
                  p.onSaveTabTemplate!(n);
                  p.onTemplateNameChange?.("");
                }}
              >
                Сохранить
              </button>
            </div>
            <div className="flex gap-1 py-1">
              <select className={`tpo-template-select flex-1 ${inputClass}`} value={selected} onChange={(e) => p.onSelectedTemplateChange?.(e.target.value)}>
                <option value="">Выбери шаблон</option>
                {(p.tabTemplates ?? []).map((tt) => (
                  <option key={tt.id} value={tt.id}>
                    {tt.name}
                  </option>
                ))}
              </select>
              <button type="button" className="tpo-template-apply cursor-pointer rounded border border-[var(--border)] px-2 text-[12px] text-[var(--text)] disabled:opacity-40" disabled={!selected} onClick={() => p.onApplyTabTemplate!(selected)}>
                Применить
              </button>
              <button
                type="button"
                className="tpo-template-delete cursor-pointer rounded border border-[var(--border)] px-2 text-[12px] text-red-400 disabled:opacity-40"
                disabled={!selected}
                onClick={() => {
                  p.onDeleteTabTemplate!(selected);
                  p.onSelectedTemplateChange?.("");
                }}
              >
                Удалить
              </button>
            </div>
          </div>
        )}
      </div>
      <div className="flex justify-end border-t border-[var(--border)] px-3 py-2">
        <button type="button" className="tpo-settings-done cursor-pointer rounded border border-[var(--border)] px-3 py-1 text-[12px] text-[var(--text)] hover:bg-white/10" onClick={onClose}>
          {t("tpo.close")}
        </button>
      </div>
    </div>
  );
  return (
    <div className={`${p.embedded ? "absolute" : "fixed"} inset-0 z-[60] flex justify-end`}>
      <div className="tpo-settings-backdrop absolute inset-0 bg-black/40" onMouseDown={onClose} />
      <div className="relative flex h-full w-full max-w-[560px]">{panel}</div>
    </div>
  );
}

// The level-filter editor in the panel's footer: one line per filter (switch,
// swatch, label, range, unit badge, bell, delete) and the details of the one open
// filter. Every edit hands the whole new list on.

import { Bell } from "lucide-react";
import { useState } from "react";
import { ALERT_SOUND_OPTIONS } from "../alerts/alertSounds";
import { useI18n } from "../platform/i18n/I18nProvider";
import { ColorPicker } from "../platform/widgets/ColorPicker";
import { Select } from "../platform/widgets/Select";
import { settingsInputSmallClass, settingsButtonSmallClass } from "../platform/widgets/classes";
import { COOLDOWN_OPTIONS_MS, createDomFilter, filterRangeText, type DomFilter } from "./filters";

export interface DomFilterListProps {
  filters: readonly DomFilter[];
  onChange: (filters: DomFilter[]) => void;
  baseAsset: string;
}

const numberOr = (text: string, fallback: number) => {
  const n = Number(text);
  return text.trim() === "" || !Number.isFinite(n) ? fallback : n;
};

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-2 py-0.5">
      <span className="text-[11px] text-[var(--text-dim)]">{label}</span>
      <span className="flex items-center gap-1">{children}</span>
    </div>
  );
}

function Toggle2({ value, options, onChange }: { value: string; options: [string, string][]; onChange: (v: string) => void }) {
  return (
    <span className="flex overflow-hidden rounded border border-[var(--panel-border,var(--border))]">
      {options.map(([v, label]) => (
        <button
          key={v}
          type="button"
          className="cursor-pointer px-1.5 text-[11px]"
          style={v === value ? { background: "var(--accent)", color: "#fff" } : { color: "var(--text-dim)" }}
          onClick={() => onChange(v)}
        >
          {label}
        </button>
      ))}
    </span>
  );
}

export function DomFilterList({ filters, onChange, baseAsset }: DomFilterListProps) {
  const { t } = useI18n();
  const [openId, setOpenId] = useState<string | null>(null);
  const edit = (id: string, patch: Partial<DomFilter>) => onChange(filters.map((f) => (f.id === id ? { ...f, ...patch } : f)));
  const add = () => {
    const f = createDomFilter(t("misc.defaultFilterLabel"));
    onChange([...filters, f]);
    setOpenId(f.id);
  };
  const remove = (id: string) => {
    onChange(filters.filter((f) => f.id !== id));
    if (openId === id) setOpenId(null);
  };

  return (
    <div className="dom-filter-list flex flex-col gap-1 p-1.5 text-[12px]">
      <div className="flex items-center justify-between">
        <span className="font-semibold text-[var(--text)]">{t("domFilter.filters")}</span>
        <button type="button" className={`dom-filter-add ${settingsButtonSmallClass}`} onClick={add}>
          + {t("domFilter.add")}
        </button>
      </div>
      {filters.length === 0 && <div className="text-[11px] text-[var(--text-dim)]">{t("domFilter.empty")}</div>}
      {filters.map((f) => {
        const unit = f.volumeCurrency === "BASE" ? baseAsset : "USDT";
        const step = f.volumeCurrency === "BASE" ? 0.1 : 10000;
        return (
          <div key={f.id} className="dom-filter rounded border border-[var(--panel-border,var(--border))]" data-filter-id={f.id}>
            <div className="flex cursor-pointer items-center gap-1.5 px-1.5 py-1" onClick={() => setOpenId(openId === f.id ? null : f.id)}>
              <input type="checkbox" checked={f.enabled} onClick={(e) => e.stopPropagation()} onChange={(e) => edit(f.id, { enabled: e.target.checked })} />
              <span className="h-3 w-3 shrink-0 rounded-sm border border-white/20" style={{ background: f.bgColor }} />
              <span className="min-w-0 flex-1 truncate" style={{ color: "var(--text)", opacity: f.enabled ? 1 : 0.5 }}>
                {f.label}
              </span>
              <span className="text-[11px] text-[var(--text-dim)]">{filterRangeText(f)}</span>
              {f.volumeCurrency === "BASE" && <span className="rounded bg-white/10 px-1 text-[10px]">{baseAsset}</span>}
              {f.soundEnabled && (
                <span title={t("domFilter.soundOn")}>
                  <Bell size={11} />
                </span>
              )}
              <button
                type="button"
                className="cursor-pointer px-0.5 text-[var(--text-dim)] hover:text-[var(--text)]"
                title={t("domFilter.deleteFilter")}
                onClick={(e) => {
                  e.stopPropagation();
                  remove(f.id);
                }}
              >
                ✕
              </button>
            </div>
            {openId === f.id && (
              <div className="dom-filter-details border-t border-[var(--panel-border,var(--border))] px-1.5 py-1">
                <Row label={t("domFilter.name")}>
                  <input className={`${settingsInputSmallClass} w-28`} value={f.label} onChange={(e) => edit(f.id, { label: e.target.value })} />
                </Row>
                <Row label={t("domFilter.currency")}>
                  <Toggle2
                    value={f.volumeCurrency}
                    options={[
                      ["USDT", "USDT"],
                      ["BASE", baseAsset],
                    ]}
                    onChange={(v) => edit(f.id, { volumeCurrency: v === "BASE" ? "BASE" : "USDT" })}
                  />
                </Row>
                <Row label={`${t("domFilter.min")} ${unit}`}>
                  <input
                    type="number"
                    name="minVolume"
                    className={`${settingsInputSmallClass} w-28`}
                    min={0}
                    step={step}
                    value={f.minVolume}
                    onChange={(e) => edit(f.id, { minVolume: numberOr(e.target.value, 0) })}
                  />
                </Row>
                <Row label={`${t("domFilter.max")} ${unit}`}>
                  <input
                    type="number"
                    name="maxVolume"
                    className={`${settingsInputSmallClass} w-28`}
                    min={0}
                    step={step}
                    placeholder="∞"
                    value={f.maxVolume ?? ""}
                    onChange={(e) => edit(f.id, { maxVolume: e.target.value.trim() === "" ? null : numberOr(e.target.value, 0) })}
                  />
                </Row>
                <Row label={t("domFilter.bg")}>
                  <ColorPicker className="h-5 w-8 rounded border border-white/20" value={f.bgColor} onValueChange={(v) => edit(f.id, { bgColor: v })} />
                </Row>
                <Row label={t("domFilter.text")}>
                  <ColorPicker className="h-5 w-8 rounded border border-white/20" value={f.textColor} onValueChange={(v) => edit(f.id, { textColor: v })} />
                </Row>
                <Row label={t("domFilter.sound")}>
                  <input type="checkbox" name="soundEnabled" checked={f.soundEnabled} onChange={(e) => edit(f.id, { soundEnabled: e.target.checked })} />
                  {f.soundEnabled && <Select compact value={f.sound} options={ALERT_SOUND_OPTIONS} onChange={(v) => edit(f.id, { sound: v })} />}
                </Row>
                <Row label={t("domFilter.cooldown")}>
                  <Select
                    compact
                    value={String(f.cooldownMs)}
                    options={COOLDOWN_OPTIONS_MS.map((ms) => ({ value: String(ms), label: `${ms / 1000} ${t("domFilter.sec")}` }))}
                    onChange={(v) => edit(f.id, { cooldownMs: Number(v) })}
                  />
                </Row>
                <Row label={t("domFilter.mode")}>
                  <Toggle2
                    value={f.alertMode}
                    options={[
                      ["appearance", t("domFilter.appearance")],
                      ["touch", t("domFilter.touch")],
                    ]}
                    onChange={(v) => edit(f.id, { alertMode: v === "touch" ? "touch" : "appearance" })}
                  />
                </Row>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}

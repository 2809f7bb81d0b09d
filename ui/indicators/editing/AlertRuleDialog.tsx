// The small panel in which the user switches an indicator's alert events on and
// chooses each one's mode and sound, with a button that plays the chosen sound.

import { useEffect, useRef, useState } from "react";
import { Bell, Play, X } from "lucide-react";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { Select } from "../../platform/widgets/Select";
import type { IndicatorAlertDef } from "../alertDefs";
import type { AlertRule } from "../alertConditions";
import { alertSoundOptions, previewAlertSound } from "../alertSoundPreview";
import { initialRules } from "./alertRules";

export interface AlertRuleDialogProps {
  alertDef: IndicatorAlertDef;
  rules: readonly unknown[];
  onChange: (rules: AlertRule[]) => void;
  onClose: () => void;
}

export function AlertRuleDialog({ alertDef, rules, onChange, onClose }: AlertRuleDialogProps) {
  const { t } = useI18n();
  const [list, setList] = useState<AlertRule[]>(() => initialRules(alertDef, rules));
  const frame = useRef<HTMLDivElement | null>(null);
  const change = useRef(onChange);
  change.current = onChange;
  const close = useRef(onClose);
  close.current = onClose;

  // the record holds exactly one rule per event type from the moment the dialog opens
  useEffect(() => change.current(list), []); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    const onDown = (e: MouseEvent) => {
      const target = e.target;
      if (target instanceof Element) {
        if (frame.current?.contains(target)) return;
        if (target.closest('[data-darkselect-menu="true"]')) return;
        if (target.closest("[data-alerts-button]")) return;
      }
      close.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("mousedown", onDown, true);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("mousedown", onDown, true);
    };
  }, []);

  const edit = (i: number, patch: Partial<AlertRule>) => {
    const next = list.map((r, j) => (j === i ? { ...r, ...patch } : r));
    setList(next);
    change.current(next);
  };
  const n = list.filter((r) => r.enabled).length;
  const modes = [
    { value: "repeat", label: t("alertCfg.repeat") },
    { value: "once", label: t("alertCfg.once") },
  ];
  return (
    <div
      ref={frame}
      data-alert-rule-dialog=""
      className="panel-glass animate-popover-in absolute right-0 top-0 w-[320px] rounded-lg border border-[var(--border)] shadow-2xl"
      style={{ zIndex: 100001 }}
    >
      <div className="flex items-center gap-2 border-b border-[var(--border)] px-3 py-2 text-[13px]">
        <Bell size={14} />
        <span className="font-medium">{alertDef.label}</span>
        {n > 0 && <span className="text-[var(--accent)]">({n})</span>}
        <button type="button" className="app-icon-btn ml-auto" aria-label={t("alertCfg.close")} onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="flex flex-col gap-3 p-3">
        {list.map((r, i) => {
          const ev = alertDef.eventTypes[i];
          return (
            <div key={ev.id} className="flex flex-col gap-2">
              <label className={`flex cursor-pointer items-center gap-2 text-[13px] ${r.enabled ? "text-[var(--text)]" : "text-[var(--text-dim)]"}`}>
                <input type="checkbox" className="h-[14px] w-[14px] accent-[var(--accent)]" checked={r.enabled} onChange={(e) => edit(i, { enabled: e.target.checked })} />
                <span>{t(ev.label)}</span>
              </label>
              {r.enabled && (
                <div className="ml-6 flex flex-col gap-2 text-[12px]">
                  <div className="flex items-center justify-between gap-2">
                    <span className="text-[var(--text-dim)]">{t("alertCfg.mode")}</span>
                    <Select value={r.mode} options={modes} onChange={(mode) => edit(i, { mode })} className="min-w-[120px]" />
                  </div>
                  <div className="flex items-center justify-between gap-2">
                    <span className="text-[var(--text-dim)]">{t("alertCfg.sound")}</span>
                    <div className="flex items-center gap-1">
                      <Select value={r.sound} options={alertSoundOptions} onChange={(sound) => edit(i, { sound })} className="min-w-[120px]" />
                      <button
                        type="button"
                        className="app-icon-btn flex h-7 w-7 items-center justify-center"
                        title={t("alertCfg.listen")}
                        aria-label={t("alertCfg.listen")}
                        onClick={() => previewAlertSound(r.sound)}
                      >
                        <Play size={12} fill="currentColor" />
                      </button>
                    </div>
                  </div>
                </div>
              )}
            </div>
          );
        })}
      </div>
    </div>
  );
}

// The floating editor of one indicator's settings record: placed under the button
// that opened it, closed by a press outside it, writing every change at once.

import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { indicatorAlertDefsByKey } from "../alertDefs";
import { AlertRuleDialog } from "./AlertRuleDialog";
import { IndicatorForm } from "./IndicatorForm";
import { popoverPlacement } from "./placement";
import type { Rec } from "./formSpecs";

export interface IndicatorSettingsPopoverProps {
  key_: string;
  settings: Rec;
  onChange: (settings: Rec) => void;
  anchorEl: HTMLElement | null;
  onClose: () => void;
  themeId?: string;
  /** The element of the pane that hosts the calling list; the document body otherwise. */
  container?: HTMLElement | null;
  /** The volume-profile form, when the application provides one. */
  renderVolumeProfile?: (p: { record: Rec; themeId?: string; onChange: (record: Rec) => void }) => ReactNode;
}

export function IndicatorSettingsPopover(p: IndicatorSettingsPopoverProps) {
  const { key_: key, settings, onChange, anchorEl, onClose } = p;
  const frame = useRef<HTMLDivElement | null>(null);
  const [expanded, setExpanded] = useState<number | null>(0);
  const [dialog, setDialog] = useState<string | null>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const anchorRef = useRef(anchorEl);
  anchorRef.current = anchorEl;

  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      const target = e.target;
      if (!(target instanceof Element)) return closeRef.current();
      if (target.closest('[data-darkselect-menu="true"]') || target.closest('[data-alpha-color-popup="true"]')) return;
      if (frame.current?.contains(target) || anchorRef.current?.contains(target)) return;
      closeRef.current();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, []);

  if (!anchorEl) return null;
  const place = popoverPlacement(anchorEl.getBoundingClientRect(), window.innerWidth, window.innerHeight);
  const record = (settings[key] as Rec | undefined) ?? {};
  const write = (next: Rec) => onChange({ ...settings, [key]: next });
  const def = dialog ? indicatorAlertDefsByKey(dialog) : undefined;
  const body = (
    <div
      ref={frame}
      data-indicator-popover={key}
      className="panel-glass animate-popover-in fixed rounded-lg border border-[var(--border)] shadow-2xl"
      style={{ left: place.left, top: place.top, zIndex: 130, maxWidth: "90vw" }}
    >
      <div className="overflow-y-auto" style={{ maxHeight: place.maxHeight }}>
        <IndicatorForm
          key={key}
          indicatorKey={key}
          record={record}
          all={settings}
          onRecord={write}
          alerts={{ open: dialog, toggle: (k) => setDialog((cur) => (cur === k ? null : k)) }}
          layer={{ expanded, setExpanded }}
          renderVolumeProfile={p.renderVolumeProfile ? () => p.renderVolumeProfile!({ record, themeId: p.themeId, onChange: (r) => write({ ...record, ...r }) }) : undefined}
        />
      </div>
      {def && dialog && (
        <AlertRuleDialog
          key={dialog}
          alertDef={def}
          rules={Array.isArray(record.alertRules) ? record.alertRules : []}
          onChange={(alertRules) => write({ ...record, alertRules })}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
  return createPortal(body, p.container ?? document.body);
}

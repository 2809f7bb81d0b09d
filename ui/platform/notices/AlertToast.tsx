import { useEffect, useRef, useState } from "react";
import { useI18n } from "../i18n/I18nProvider";
import { formatClock, startToastTimers, toastTexts, TOAST_DEFAULT_DURATION_MS, type AlertToastItem } from "./toastModel";

export type { AlertToastItem } from "./toastModel";

export interface AlertToastProps {
  alert: AlertToastItem;
  toastId: string;
  onDismiss: (toastId: string) => void;
  durationMs?: number;
}

export function AlertToast({ alert, toastId, onDismiss, durationMs = TOAST_DEFAULT_DURATION_MS }: AlertToastProps) {
  const { t } = useI18n();
  const [shown, setShown] = useState(false);
  const [fading, setFading] = useState(false);
  const [appearedAt] = useState(() => new Date());
  const dismissRef = useRef(onDismiss);
  dismissRef.current = onDismiss;

  useEffect(
    () =>
      startToastTimers(durationMs, {
        onShown: () => setShown(true),
        onFading: () => setFading(true),
        onDismiss: () => dismissRef.current(toastId),
      }),
    [durationMs, toastId],
  );

  const { title, message, icon } = toastTexts(alert, t);
  return (
    <div
      data-toast-id={toastId}
      data-state={fading ? "fading" : shown ? "shown" : "entering"}
      className="pointer-events-auto flex items-center gap-3 rounded-lg border px-3 py-2.5 shadow-2xl text-[var(--text)]"
      style={{
        minWidth: 280,
        background: "rgba(18, 18, 26, 0.92)",
        backdropFilter: "blur(16px)",
        WebkitBackdropFilter: "blur(16px)",
        borderColor: "rgba(255, 255, 255, 0.12)",
        transform: shown ? "translateX(0)" : "translateX(120%)",
        opacity: fading ? 0 : 1,
        transition: "transform 0.3s var(--ease-out), opacity 0.5s ease",
      }}
    >
      <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-[18px]" style={{ background: "rgba(99, 102, 241, 0.25)" }}>
        {icon}
      </div>
      <div className="min-w-0 flex-1">
        <div className="font-bold text-[13px]">{title}</div>
        <div className="truncate text-[12px] text-[var(--text-dim)]">{message}</div>
        <div className="text-[11px] text-[var(--text-dim)] tabular-nums">{formatClock(appearedAt)}</div>
      </div>
      <button
        type="button"
        aria-label={t("toast.close")}
        title={t("toast.close")}
        onClick={() => onDismiss(toastId)}
        className="app-icon-btn h-6 w-6 shrink-0 text-[16px] leading-none"
      >
        ×
      </button>
    </div>
  );
}

interface StackProps {
  toasts: AlertToastItem[];
  onDismiss: (toastId: string) => void;
}

export function AlertToastStack({ toasts, onDismiss }: StackProps) {
  if (toasts.length === 0) return null;
  return (
    <div className="pointer-events-none fixed flex flex-col gap-2" style={{ right: 16, bottom: 16, zIndex: 200 }}>
      {toasts.map((a) => (
        <AlertToast key={a.toastId} alert={a} toastId={a.toastId} onDismiss={onDismiss} />
      ))}
    </div>
  );
}

export function PaneAlertToastStack({ toasts, onDismiss }: StackProps) {
  if (toasts.length === 0) return null;
  return (
    <div
      className="pointer-events-none absolute flex flex-col gap-2"
      style={{ right: 12, bottom: 12, zIndex: 200, maxWidth: "calc(100% - 24px)" }}
    >
      {toasts.map((a) => (
        <AlertToast key={a.toastId} alert={a} toastId={a.toastId} onDismiss={onDismiss} />
      ))}
    </div>
  );
}

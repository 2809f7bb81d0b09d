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
      className="alert-toast pointer-events-auto flex items-center gap-3 rounded-xl border px-4 py-3 shadow-2xl"
      style={{
        minWidth: 280,
        color: "#fff",
        background: "rgba(18, 18, 26, 0.92)",
        backdropFilter: "blur(16px)",
        WebkitBackdropFilter: "blur(16px)",
        borderColor: "rgba(255, 255, 255, 0.12)",
        transform: shown ? "translateX(0)" : "translateX(120%)",
        opacity: fading ? 0 : 1,
        transition: "transform 0.5s ease-out, opacity 0.5s ease-out",
      }}
    >
      <div
        aria-hidden="true"
        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-xl"
        style={{ background: "rgba(99, 102, 241, 0.25)" }}
      >
        {icon}
      </div>
      <div className="min-w-0 flex-1">
        <div className="toast-title text-sm font-semibold">{title}</div>
        <div className="toast-message truncate text-sm" style={{ color: "rgba(255, 255, 255, 0.85)" }}>
          {message}
        </div>
        <div className="toast-time mt-0.5 text-xs tabular-nums" style={{ color: "rgba(255, 255, 255, 0.5)" }}>
          {formatClock(appearedAt)}
        </div>
      </div>
      <button
        type="button"
        aria-label={t("toast.close")}
        title={t("toast.close")}
        onClick={(e) => {
          e.stopPropagation();
          onDismiss(toastId);
        }}
        className="toast-close flex h-8 w-8 shrink-0 cursor-pointer items-center justify-center rounded-md text-lg leading-none text-white/80 hover:text-white"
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
    <div id="alert-toast-stack" className="pointer-events-none fixed flex flex-col gap-2" style={{ right: 16, bottom: 16, zIndex: 200 }}>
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
      className="pane-toast-stack pointer-events-none absolute flex flex-col gap-2"
      style={{ right: 12, bottom: 12, zIndex: 200, maxWidth: "calc(100% - 24px)" }}
    >
      {toasts.map((a) => (
        <AlertToast key={a.toastId} alert={a} toastId={a.toastId} onDismiss={onDismiss} />
      ))}
    </div>
  );
}

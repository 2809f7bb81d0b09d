// What an alert toast shows and when it moves: texts from the alert record (with the
// dictionary's defaults) and the slide-in, fade and dismissal timers.

export interface AlertToastItem {
  id: string;
  toastId: string;
  symbol: string;
  condition: string;
  price: number;
  enabled: boolean;
  triggeredAt: number;
  title?: string;
  message?: string;
  icon?: string;
  tabId?: string;
}

export const TOAST_DEFAULT_DURATION_MS = 6000;
export const TOAST_FADE_LEAD_MS = 600;

/** 1000 or more: en-US grouping without decimals; below: exactly two decimals. */
export function formatToastPrice(price: number): string {
  if (price >= 1000) return price.toLocaleString("en-US", { maximumFractionDigits: 0 });
  return price.toFixed(2);
}

export function toastTexts(alert: Pick<AlertToastItem, "title" | "message" | "icon" | "symbol" | "condition" | "price">, t: (key: string) => string) {
  const word = alert.condition === "above" ? t("toast.above") : alert.condition === "below" ? t("toast.below") : t("toast.crossed");
  return {
    title: alert.title || t("toast.alertTriggered"),
    message: alert.message || `${alert.symbol} ${word} ${formatToastPrice(alert.price)}`,
    icon: alert.icon || "🔔",
  };
}

const two = (n: number) => String(n).padStart(2, "0");
export function formatClock(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

export interface ToastTimerHooks {
  onShown(): void;
  onFading(): void;
  onDismiss(): void;
}

export interface ToastClock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestAnimationFrame(fn: () => void): unknown;
  cancelAnimationFrame(handle: unknown): void;
}

const browserClock: ToastClock = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
  requestAnimationFrame: (fn) =>
    typeof globalThis.requestAnimationFrame === "function" ? globalThis.requestAnimationFrame(fn) : globalThis.setTimeout(fn, 16),
  cancelAnimationFrame: (h) =>
    typeof globalThis.cancelAnimationFrame === "function"
      ? globalThis.cancelAnimationFrame(h as number)
      : globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** Starts a card's timers; the returned function cancels whatever has not run yet. */
export function startToastTimers(durationMs: number, hooks: ToastTimerHooks, clock: ToastClock = browserClock): () => void {
  const frame = clock.requestAnimationFrame(() => hooks.onShown());
  const fade = clock.setTimeout(() => hooks.onFading(), Math.max(0, durationMs - TOAST_FADE_LEAD_MS));
  const end = clock.setTimeout(() => hooks.onDismiss(), durationMs);
  return () => {
    clock.cancelAnimationFrame(frame);
    clock.clearTimeout(fade);
    clock.clearTimeout(end);
  };
}

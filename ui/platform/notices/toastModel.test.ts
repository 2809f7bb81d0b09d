import { afterEach, describe, expect, it, vi } from "vitest";
import { formatClock, formatToastPrice, startToastTimers, toastTexts } from "./toastModel";

const en: Record<string, string> = {
  "toast.alertTriggered": "Alert triggered",
  "toast.above": "above",
  "toast.below": "below",
  "toast.crossed": "crossed",
};
const t = (k: string) => en[k] ?? k;
const base = { symbol: "BTCUSDT", condition: "cross", price: 64250.5 };

describe("toast texts", () => {
  it("defaults: title, symbol + condition word + price, bell icon", () => {
    expect(toastTexts(base, t)).toEqual({ title: "Alert triggered", message: "BTCUSDT crossed 64,251", icon: "🔔" });
  });

  it.each([
    ["above", 100, "BTCUSDT above 100.00"],
    ["below", 999.999, "BTCUSDT below 1000.00"],
    ["crossing", 1000, "BTCUSDT crossed 1,000"],
    ["above", 0.5, "BTCUSDT above 0.50"],
  ])("condition %s at %f", (condition, price, message) => {
    expect(toastTexts({ ...base, condition, price }, t).message).toBe(message);
  });

  it("keeps the record's own title, message and icon, as plain text", () => {
    const r = toastTexts({ ...base, title: "<b>x</b>", message: "m", icon: "⚡" }, t);
    expect(r).toEqual({ title: "<b>x</b>", message: "m", icon: "⚡" });
  });

  it("prices and the clock", () => {
    expect(formatToastPrice(1234567.4)).toBe("1,234,567");
    expect(formatToastPrice(999.994)).toBe("999.99");
    expect(formatClock(new Date(2026, 0, 2, 3, 4, 5))).toBe("03:04:05");
  });
});

describe("toast timers", () => {
  afterEach(() => vi.useRealTimers());

  it("slides in on the next frame, fades 600 ms before the end and dismisses at the end", () => {
    vi.useFakeTimers();
    const seen: string[] = [];
    startToastTimers(6000, {
      onShown: () => seen.push(`shown@${Date.now()}`),
      onFading: () => seen.push(`fading@${Date.now()}`),
      onDismiss: () => seen.push(`dismiss@${Date.now()}`),
    });
    const t0 = Date.now();
    vi.advanceTimersByTime(20);
    expect(seen).toHaveLength(1);
    vi.advanceTimersByTime(6000);
    expect(seen.map((s) => s.replace(/@(\d+)/, (_, n) => `@${Number(n) - t0}`))).toEqual([
      expect.stringMatching(/^shown@\d+$/),
      "fading@5400",
      "dismiss@6000",
    ]);
  });

  it("a card closed early cancels its timers: no later dismissal acts on it", () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    const onFading = vi.fn();
    const cancel = startToastTimers(6000, { onShown: () => {}, onFading, onDismiss });
    vi.advanceTimersByTime(1000);
    cancel();
    vi.advanceTimersByTime(10000);
    expect(onDismiss).not.toHaveBeenCalled();
    expect(onFading).not.toHaveBeenCalled();
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AlertHost } from "../alerts/host";
import type { EconomicEvent } from "./calendarEvents";
import type { CalendarInvoke } from "./calendarPolling";
import { fakeAlertHost } from "./fakeAlertHost";
import { useCalendarAlerts } from "./useCalendarAlerts";

// A minimal hook runtime (state, refs, effects with dependency lists), enough to drive
// the hook without a DOM: `render` runs it once and then the effects whose deps changed.
const rt = vi.hoisted(() => {
  type Slot = { value?: unknown; deps?: readonly unknown[]; cleanup?: (() => void) | void };
  let slots: Slot[] = [];
  let index = 0;
  let effects: (() => void)[] = [];
  const slot = (init: () => Slot) => (slots[index] ??= init()) && slots[index++];
  return {
    render<T>(fn: () => T): T {
      index = 0;
      effects = [];
      const out = fn();
      for (const run of effects) run();
      return out;
    },
    unmount() {
      for (const s of slots) if (typeof s.cleanup === "function") s.cleanup();
      slots = [];
    },
    useState(init: unknown) {
      const s = slot(() => ({ value: init }));
      return [s.value, (v: unknown) => (s.value = typeof v === "function" ? (v as (p: unknown) => unknown)(s.value) : v)];
    },
    useRef(init: unknown) {
      return slot(() => ({ value: { current: init } })).value;
    },
    useEffect(fn: () => (() => void) | void, deps: readonly unknown[]) {
      const s = slot(() => ({}));
      if (s.deps && deps.every((d, k) => Object.is(d, s.deps![k]))) return;
      effects.push(() => {
        if (typeof s.cleanup === "function") s.cleanup();
        s.cleanup = fn();
        s.deps = deps;
      });
    },
  };
});
vi.mock("react", () => ({ useState: rt.useState, useRef: rt.useRef, useEffect: rt.useEffect }));

const NOW = new Date(2025, 0, 8, 12, 0).getTime();
const MIN = 60_000;
const ev = (title: string, aheadMs: number, impact = "High"): EconomicEvent => ({
  title,
  country: "USD",
  date: new Date(NOW + aheadMs).toISOString(),
  impact,
  forecast: "",
  previous: "",
});

function setup(calendarSettings: Record<string, unknown>) {
  const host = fakeAlertHost({ calendarSettings });
  const send = vi.fn();
  const call = vi.fn<CalendarInvoke>(async (cmd, args) =>
    cmd === "fetch_economic_calendar" ? [ev("CPI", 10 * MIN + 30_000), ev("GDP", 3 * MIN, "Low")] : [ev(`range ${args.dateFrom}`, 2 * 86_400_000)],
  );
  const render = (h: AlertHost = host) => rt.render(() => useCalendarAlerts(h, send, call));
  return { host, send, call, render };
}

describe("useCalendarAlerts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => {
    rt.unmount();
    vi.useRealTimers();
  });

  it("answers the polled list and raises its alerts once through the newest host", async () => {
    const s = setup({ enabled: true, alertMinutesBefore: 10 });
    expect(s.render()).toEqual([]);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.call).toHaveBeenCalledExactlyOnceWith("fetch_economic_calendar", { week: "thisweek" });
    const events = s.render();
    expect(events.map((e) => e.title)).toEqual(["CPI", "GDP"]);
    expect(s.send).not.toHaveBeenCalled(); // 10 min 25 s ahead: beyond the lead time

    const appendToast = vi.fn();
    s.render({ ...s.host, appendToast });
    await vi.advanceTimersByTimeAsync(MIN);
    expect(appendToast).toHaveBeenCalledOnce();
    expect(s.send).toHaveBeenCalledExactlyOnceWith("calendar", "<b>USD</b>", expect.stringContaining("<b>CPI</b>"));
    expect(s.host.appendNotification).toHaveBeenCalledOnce();

    // the regular run brings the same events again: nothing fires twice
    await vi.advanceTimersByTimeAsync(900_000 - 5_000 - MIN);
    expect(s.call).toHaveBeenCalledTimes(2);
    s.render();
    await vi.advanceTimersByTimeAsync(MIN);
    expect(s.send).toHaveBeenCalledOnce();
  });

  it("starts the polling over when the range key of the live configuration changes", async () => {
    const s = setup({ enabled: false });
    s.render();
    await vi.advanceTimersByTimeAsync(100_000);
    expect(s.call).toHaveBeenCalledTimes(1);

    s.host.configRef.current = { ...s.host.configRef.current, calendarSettings: { enabled: false, jblankedApiKey: "k-1" } };
    s.render();
    await vi.advanceTimersByTimeAsync(4_999);
    expect(s.call).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.call.mock.calls.slice(1).filter(([c]) => c === "fetch_calendar_extended").map(([, a]) => a)).toEqual([
      { dateFrom: "2024-12-30", dateTo: "2025-01-05", apiKey: "k-1" },
      { dateFrom: "2025-01-13", dateTo: "2025-01-19", apiKey: "k-1" },
    ]);
    expect(s.render().map((e) => e.title)).toEqual(["range 2024-12-30", "CPI", "GDP", "range 2025-01-13"]);

    // the old schedule is gone: its 900 s mark passes without a call
    await vi.advanceTimersByTimeAsync(900_000 - 105_000);
    expect(s.call).toHaveBeenCalledTimes(4);
    expect(s.send).not.toHaveBeenCalled();
  });

  it("leaves no timer behind after unmount", async () => {
    const s = setup({ enabled: true, alertMinutesBefore: 5 });
    s.render();
    await vi.advanceTimersByTimeAsync(5_000);
    s.render();
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    rt.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { addDays, dayText, weekMonday, type EconomicEvent } from "./calendarEvents";
import { fetchCalendarEvents, startCalendarPolling, type CalendarInvoke } from "./calendarPolling";

const ev = (title: string): EconomicEvent => ({ title, country: "USD", date: "2025-01-08T13:30:00Z", impact: "High", forecast: "", previous: "" });

/** Answers by command and range start; `fail` lists what rejects. */
function fakeBackend(fail: string[] = []) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn<CalendarInvoke>(async (cmd, args) => {
    calls.push([cmd, args]);
    const name = cmd === "fetch_economic_calendar" ? "week" : String(args.dateFrom);
    if (fail.includes(name)) throw "Network error: unreachable";
    return [ev(name)];
  });
  return { invoke, calls };
}

describe("week helpers", () => {
  it.each([
    ["Wednesday", new Date(2025, 0, 8, 15, 0), "2025-01-06"],
    ["Monday", new Date(2025, 0, 6, 0, 0), "2025-01-06"],
    ["Sunday", new Date(2025, 0, 12, 23, 59), "2025-01-06"],
    ["across a month", new Date(2025, 2, 2, 10, 0), "2025-02-24"],
  ])("the Monday of a %s is local midnight of that week", (_, date, monday) => {
    const m = weekMonday(date);
    expect(dayText(m)).toBe(monday);
    expect([m.getHours(), m.getMinutes()]).toEqual([0, 0]);
  });

  it("adds local calendar days over a year end", () => {
    expect(dayText(addDays(new Date(2024, 11, 30), 13))).toBe("2025-01-12");
    expect(dayText(addDays(new Date(2025, 0, 6), -7))).toBe("2024-12-30");
  });
});

describe("joined list", () => {
  const today = new Date(2025, 0, 8, 12, 0);

  it("without a key fetches this week only and rejects with its error", async () => {
    const ok = fakeBackend();
    expect(await fetchCalendarEvents(ok.invoke, "", today)).toEqual([ev("week")]);
    expect(ok.calls).toEqual([["fetch_economic_calendar", { week: "thisweek" }]]);
    await expect(fetchCalendarEvents(fakeBackend(["week"]).invoke, "", today)).rejects.toBe("Network error: unreachable");
  });

  it("with a key joins the previous, this and the next week in that order", async () => {
    const b = fakeBackend();
    expect((await fetchCalendarEvents(b.invoke, "k-1", today)).map((e) => e.title)).toEqual(["2024-12-30", "week", "2025-01-13"]);
    expect(b.calls).toEqual(
      expect.arrayContaining([
        ["fetch_calendar_extended", { dateFrom: "2024-12-30", dateTo: "2025-01-05", apiKey: "k-1" }],
        ["fetch_economic_calendar", { week: "thisweek" }],
        ["fetch_calendar_extended", { dateFrom: "2025-01-13", dateTo: "2025-01-19", apiKey: "k-1" }],
      ]),
    );
    expect(b.calls).toHaveLength(3);
  });

  it.each([
    ["the range service down", ["2024-12-30", "2025-01-13"], ["week"]],
    ["the weekly feed down", ["week"], ["2024-12-30", "2025-01-13"]],
    ["everything down", ["2024-12-30", "week", "2025-01-13"], []],
  ])("with a key and %s, failed calls contribute nothing", async (_, fail, titles) => {
    expect((await fetchCalendarEvents(fakeBackend(fail).invoke, "k-1", today)).map((e) => e.title)).toEqual(titles);
  });
});

describe("polling schedule", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 0, 8, 12, 0));
  });
  afterEach(() => vi.useRealTimers());

  const start = (apiKey: string, b: ReturnType<typeof fakeBackend>) => {
    const lists: EconomicEvent[][] = [];
    const log = vi.fn();
    const stop = startCalendarPolling({ invoke: b.invoke, apiKey, onEvents: (e) => lists.push(e), log });
    return { lists, log, stop };
  };
  /** Moves the clock from `from` to `ms` after the start and answers the number of weekly calls so far. */
  const weeklyCallsAt = async (b: ReturnType<typeof fakeBackend>, from: number, ms: number) => {
    await vi.advanceTimersByTimeAsync(ms - from);
    return b.calls.filter(([c]) => c === "fetch_economic_calendar").length;
  };

  it("runs 5 s after the start and then every 900 s measured from the start", async () => {
    const b = fakeBackend();
    const p = start("", b);
    expect(await weeklyCallsAt(b, 0, 4_999)).toBe(0);
    expect(await weeklyCallsAt(b, 4_999, 5_000)).toBe(1);
    expect(p.lists).toEqual([[ev("week")]]);
    expect(await weeklyCallsAt(b, 5_000, 899_999)).toBe(1);
    expect(await weeklyCallsAt(b, 899_999, 900_000)).toBe(2);
    expect(await weeklyCallsAt(b, 900_000, 1_800_000)).toBe(3);
    p.stop();
  });

  it("retries a failed run after 30 s, then 60 s, then waits for the next regular run", async () => {
    const b = fakeBackend(["week"]);
    const p = start("", b);
    const times: number[] = [];
    for (let t = 0; t <= 900_000; t += 1_000) {
      const before = b.calls.length;
      await vi.advanceTimersByTimeAsync(t === 0 ? 0 : 1_000);
      if (b.calls.length > before) times.push(t);
    }
    expect(times).toEqual([5_000, 35_000, 95_000, 900_000]);
    expect(p.log).toHaveBeenCalledTimes(4);
    expect(p.log).toHaveBeenCalledWith("Calendar fetch failed:", "Network error: unreachable");
    expect(p.lists).toEqual([]);
    p.stop();
  });

  it("a retry that succeeds replaces the list", async () => {
    const b = fakeBackend(["week"]);
    const p = start("", b);
    await vi.advanceTimersByTimeAsync(5_000);
    b.invoke.mockResolvedValue([ev("late")]);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(p.lists).toEqual([[ev("late")]]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(b.invoke).toHaveBeenCalledTimes(2);
    p.stop();
  });

  it("stopping cancels the timers, pending retries and discards a run in flight", async () => {
    let release: (v: unknown) => void = () => {};
    const b = fakeBackend();
    b.invoke.mockImplementationOnce(() => new Promise((r) => (release = r)));
    const p = start("", b);
    await vi.advanceTimersByTimeAsync(5_000);
    p.stop();
    release([ev("stale")]);
    await vi.advanceTimersByTimeAsync(2_000_000);
    expect(p.lists).toEqual([]);
    expect(b.invoke).toHaveBeenCalledTimes(1);

    const failing = fakeBackend(["week"]);
    const q = start("", failing);
    await vi.advanceTimersByTimeAsync(5_000);
    q.stop();
    await vi.advanceTimersByTimeAsync(100_000);
    expect(failing.invoke).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("with a key a run never fails: nothing is logged or retried", async () => {
    const b = fakeBackend(["2024-12-30", "week", "2025-01-13"]);
    const p = start("k-1", b);
    await vi.advanceTimersByTimeAsync(100_000);
    expect(p.lists).toEqual([[]]);
    expect(p.log).not.toHaveBeenCalled();
    expect(b.invoke).toHaveBeenCalledTimes(3);
    p.stop();
  });
});

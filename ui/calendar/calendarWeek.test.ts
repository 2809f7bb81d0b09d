import { afterEach, describe, expect, it, vi } from "vitest";
import type { EconomicEvent } from "./calendarEvents";
import type { CalendarInvoke } from "./calendarPolling";
import {
  calendarSettingsWith,
  countryChoices,
  filterEvents,
  filterPatch,
  groupByDay,
  loadWeek,
  rowState,
  toggledSubscription,
  valuesLine,
  weekPlan,
  WeekLoader,
  type WeekOutcome,
} from "./calendarWeek";

const ev = (fields: Partial<EconomicEvent>): EconomicEvent => ({
  title: "CPI",
  country: "USD",
  date: "2025-01-08T13:30:00Z",
  impact: "High",
  forecast: "",
  previous: "",
  ...fields,
});

const MONDAY = new Date(2025, 0, 6);
const KEY_TEXT = "key required";

describe("which call loads a week", () => {
  it.each([
    ["no key, this week", 0, "", { kind: "weekly" }],
    ["no key, next week", 1, "", { kind: "weeklyNext", from: "2025-01-13", to: "2025-01-19" }],
    ["no key, last week", -1, "", { kind: "keyRequired" }],
    ["no key, in two weeks", 2, "", { kind: "keyRequired" }],
    ["a key, this week", 0, "k", { kind: "weekly" }],
    ["a key, last week", -1, "k", { kind: "range", from: "2024-12-30", to: "2025-01-05" }],
    ["a key, next week", 1, "k", { kind: "range", from: "2025-01-13", to: "2025-01-19" }],
  ])("%s", (_, offset, key, plan) => {
    expect(weekPlan(MONDAY, offset, key)).toEqual(plan);
  });
});

describe("loading a week", () => {
  function backend(answers: Record<string, unknown>) {
    const calls: [string, Record<string, unknown>][] = [];
    const invoke = vi.fn<CalendarInvoke>(async (cmd, args) => {
      calls.push([cmd, args]);
      const a = answers[cmd];
      if (a instanceof Error) throw a.message;
      return a;
    });
    return { invoke, calls };
  }
  const quiet = () => {};

  it("this week takes the weekly feed whole; the range service serves other weeks with the key", async () => {
    const week = [ev({ date: "2025-01-07T10:00:00Z" }), ev({ date: "2025-01-14T10:00:00Z" })];
    const b = backend({ fetch_economic_calendar: week, fetch_calendar_extended: [ev({ title: "range" })] });
    expect(await loadWeek(b.invoke, MONDAY, 0, "k", KEY_TEXT, quiet)).toEqual({ events: week });
    expect(await loadWeek(b.invoke, MONDAY, -1, "k", KEY_TEXT, quiet)).toEqual({ events: [ev({ title: "range" })] });
    expect(b.calls).toEqual([
      ["fetch_economic_calendar", { week: "thisweek" }],
      ["fetch_calendar_extended", { dateFrom: "2024-12-30", dateTo: "2025-01-05", apiKey: "k" }],
    ]);
  });

  it("next week without a key keeps the weekly feed's days from next Monday to next Sunday, both included", async () => {
    const days = ["2025-01-12T23:59:00Z", "2025-01-13T00:00:00Z", "2025-01-19T23:00:00-05:00", "2025-01-20T00:00:00Z"];
    const b = backend({ fetch_economic_calendar: days.map((date) => ev({ date })) });
    const out = await loadWeek(b.invoke, MONDAY, 1, "", KEY_TEXT, quiet);
    expect(out.events?.map((e) => e.date)).toEqual([days[1], days[2]]);
  });

  it("a far week without a key asks for the key and empties the list without a call", async () => {
    const b = backend({});
    expect(await loadWeek(b.invoke, MONDAY, 3, "", KEY_TEXT, quiet)).toEqual({ events: [], error: KEY_TEXT });
    expect(b.calls).toEqual([]);
  });

  it("a failing call gives its error text and leaves the list alone", async () => {
    const b = backend({ fetch_calendar_extended: new Error("JBlanked API error: HTTP 401 Unauthorized") });
    expect(await loadWeek(b.invoke, MONDAY, 2, "k", KEY_TEXT, quiet)).toEqual({ error: "JBlanked API error: HTTP 401 Unauthorized" });
  });

  it("writes its diagnostic lines", async () => {
    const lines: string[] = [];
    const b = backend({ fetch_economic_calendar: [ev({ date: "2025-01-09T01:00:00Z" }), ev({ date: "2025-01-07T01:00:00Z" }), ev({ date: "2025-01-09T02:00:00Z" })], fetch_calendar_extended: [] });
    await loadWeek(b.invoke, MONDAY, 0, "", KEY_TEXT, (l) => lines.push(l));
    await loadWeek(b.invoke, MONDAY, -2, "k", KEY_TEXT, (l) => lines.push(l));
    expect(lines).toEqual([
      "[calendar] using FF API for week offset=0",
      "[calendar] FF returned 3 events, dates: 2025-01-07, 2025-01-09",
      "[calendar] using JBlanked API for week offset=-2, range=2024-12-23..2024-12-29",
      "[calendar] JBlanked returned 0 events",
    ]);
  });
});

describe("one load at a time", () => {
  /** A loader whose loads the test settles by hand. */
  function manual() {
    const pending: { req: number; settle: (o: WeekOutcome) => void }[] = [];
    const log: string[] = [];
    const loader = new WeekLoader<number>(
      (req) => new Promise<WeekOutcome>((settle) => pending.push({ req, settle })),
      {
        start: () => log.push("start"),
        done: (o) => log.push(`done ${o.events?.[0]?.title ?? o.error}`),
        loading: (on) => log.push(on ? "loading" : "idle"),
      },
    );
    const settle = async (title: string) => {
      pending.shift()!.settle({ events: [ev({ title })] });
      await new Promise((r) => setTimeout(r, 0));
    };
    return { loader, pending, log, settle };
  }

  it("a week asked for during a load is loaded after it, and the ended load's answer is dropped", async () => {
    const m = manual();
    m.loader.request(0);
    m.loader.request(-1);
    m.loader.request(-2);
    expect(m.pending.map((p) => p.req)).toEqual([0]);
    await m.settle("week 0");
    expect(m.pending.map((p) => p.req)).toEqual([-2]);
    await m.settle("week -2");
    expect(m.log).toEqual(["loading", "start", "start", "done week -2", "idle"]);
  });

  it("a load without requests meanwhile applies its answer; a disposed loader applies nothing", async () => {
    const m = manual();
    m.loader.request(1);
    await m.settle("week 1");
    m.loader.request(0);
    m.loader.dispose();
    await m.settle("late");
    m.loader.request(2);
    expect(m.log).toEqual(["loading", "start", "done week 1", "idle", "loading", "start"]);
    expect(m.pending).toEqual([]);
  });
});

describe("filters", () => {
  const events = [
    ev({ title: "h", impact: "High", country: "USD" }),
    ev({ title: "m", impact: "Medium", country: "EUR" }),
    ev({ title: "l", impact: "Low", country: "USD" }),
    ev({ title: "hol", impact: "Holiday", country: "JPY" }),
    ev({ title: "odd", impact: "Non-Economic", country: "USD" }),
  ];
  it.each([
    ["High", "", ["h"]],
    ["Medium", "", ["h", "m"]],
    ["Low", "", ["h", "m", "l", "hol"]],
    ["Low", "USD", ["h", "l"]],
    ["High", "EUR", []],
  ])("importance %s, country '%s'", (impact, country, titles) => {
    expect(filterEvents(events, impact, country).map((e) => e.title)).toEqual(titles);
  });

  it("offers the distinct non-empty countries of everything loaded, sorted", () => {
    expect(countryChoices([...events, ev({ country: "" }), ev({ country: "AUD" })])).toEqual(["AUD", "EUR", "JPY", "USD"]);
  });

  it.each([
    ["no record: nothing is written", undefined, "Low", "USD", null],
    ["the held choice: nothing", { minImpact: "Medium", countries: ["EUR"] }, "Medium", "EUR", null],
    ["a defaulted record: nothing", {}, "High", "", null],
    ["a new importance", { minImpact: "High", countries: [] }, "Low", "", { minImpact: "Low" }],
    ["all countries", { minImpact: "High", countries: ["EUR"] }, "High", "", { countries: [] }],
    ["a stored list of two is cut to its first", { minImpact: "High", countries: ["EUR", "USD"] }, "High", "EUR", { countries: ["EUR"] }],
  ] as const)("%s", (_, settings, impact, country, patch) => {
    expect(filterPatch(settings as never, impact, country)).toEqual(patch);
  });
});

describe("days", () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it.each([
    ["UTC", ["2025-01-08", "2025-01-09"]],
    ["America/New_York", ["2025-01-08"]],
    ["Asia/Tokyo", ["2025-01-09"]],
  ])("groups by the local day in %s", (tz, days) => {
    vi.stubEnv("TZ", tz);
    // 23:30 at -04:00 is 03:30 UTC the next day
    const groups = groupByDay([ev({ title: "late", date: "2025-01-08T23:30:00-04:00" }), ev({ title: "noon", date: "2025-01-08T12:00:00-04:00" })]);
    expect(groups.map((g) => g.day)).toEqual(days);
  });

  it("orders days as text and each day's events by start, unreadable dates last", () => {
    vi.stubEnv("TZ", "UTC");
    const groups = groupByDay([
      ev({ title: "b", date: "2025-01-09T15:00:00Z" }),
      ev({ title: "x", date: "2025-01-09 sometime" }),
      ev({ title: "a", date: "2025-01-09T09:00:00Z" }),
      ev({ title: "first", date: "2025-01-07T09:00:00Z" }),
    ]);
    expect(groups.map((g) => [g.day, g.events.map((e) => e.title)])).toEqual([
      ["2025-01-07", ["first"]],
      ["2025-01-09", ["a", "b", "x"]],
    ]);
  });
});

describe("rows", () => {
  const at = Date.parse("2025-01-08T13:45:00Z");
  it.each([
    ["25 minutes ahead", "2025-01-08T14:10:00Z", { started: false, soon: true }],
    ["just now", "2025-01-08T13:45:00Z", { started: false, soon: true }],
    ["30 minutes ahead", "2025-01-08T14:15:00Z", { started: false, soon: false }],
    ["a minute ago", "2025-01-08T13:44:00Z", { started: true, soon: false }],
    ["unreadable", "soon", { started: false, soon: false }],
  ])("%s", (_, date, state) => {
    expect(rowState(ev({ date }), at)).toEqual(state);
  });

  it.each([
    ["both", { forecast: "3.1%", previous: "2.9%" }, "Forecast: 3.1% | Prev: 2.9%"],
    ["forecast only", { forecast: "3.1%" }, "Forecast: 3.1%"],
    ["previous only", { previous: "2.9%" }, "Prev: 2.9%"],
    ["neither", {}, ""],
  ])("values line with %s", (_, fields, text) => {
    expect(valuesLine(ev(fields), "Forecast:", "Prev:")).toBe(text);
  });
});

describe("settings writes", () => {
  it("the first bell without a record makes one with alerts on and one subscription", () => {
    const key = "2025-01-08T13:30:00Z|CPI";
    expect(calendarSettingsWith(undefined, { subscribedEvents: toggledSubscription(undefined, key) })).toEqual({
      enabled: true,
      showOnChart: true,
      minImpact: "High",
      countries: [],
      alertMinutesBefore: 5,
      subscribedEvents: [key],
    });
  });

  it("a stored record is copied with one key changed, the range key kept", () => {
    const stored = { enabled: false, minImpact: "Low" as const, jblankedApiKey: "k", subscribedEvents: ["a"] };
    expect(calendarSettingsWith(stored, { showOnChart: false })).toEqual({ ...stored, showOnChart: false });
  });

  it("a bell adds at the end or removes, keeping the others' order", () => {
    expect(toggledSubscription(["a", "b", "c"], "b")).toEqual(["a", "c"]);
    expect(toggledSubscription(["a", "c"], "b")).toEqual(["a", "c", "b"]);
  });
});

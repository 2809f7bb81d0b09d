import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeTranslate } from "../platform/i18n/translate";
import {
  calendarAlertRules,
  calendarAlertTexts,
  checkCalendarAlerts,
  dueCalendarEvents,
  startCalendarAlertCheck,
} from "./calendarAlerts";
import type { EconomicEvent } from "./calendarEvents";
import { fakeAlertHost } from "./fakeAlertHost";

const NOW = Date.parse("2025-01-08T13:00:00Z");
const MIN = 60_000;
const at = (aheadMs: number) => new Date(NOW + aheadMs).toISOString();
const event = (aheadMs: number, over: Partial<EconomicEvent> = {}): EconomicEvent => ({
  title: "CPI m/m",
  country: "USD",
  date: at(aheadMs),
  impact: "High",
  forecast: "0.3%",
  previous: "0.2%",
  ...over,
});
const subscribe = (e: EconomicEvent) => `${e.date}|${e.title}`;

describe("which events fire", () => {
  type Case = [string, Record<string, unknown>, EconomicEvent, boolean, number | null];
  const high4m10 = event(4 * MIN + 10_000);
  const medium4 = event(4 * MIN, { impact: "Medium" });
  const sub12 = event(12 * MIN, { impact: "Low" });
  const sub5 = event(5 * MIN, { impact: "Low" });
  const sub5plus = event(5 * MIN + 1, { impact: "Low" });
  const cases: Case[] = [
    ["High inside the lead time, minutes rounded up", { enabled: true, alertMinutesBefore: 5 }, high4m10, false, 5],
    ["High at exactly the lead time", { enabled: true, alertMinutesBefore: 5 }, event(5 * MIN), false, 5],
    ["High just beyond the lead time", { enabled: true, alertMinutesBefore: 5 }, event(5 * MIN + 1), false, null],
    ["Medium without a subscription", { enabled: true, alertMinutesBefore: 5 }, medium4, false, null],
    ["Medium subscribed", { enabled: true, alertMinutesBefore: 5 }, medium4, true, 4],
    ["impact filter and countries play no part", { enabled: true, alertMinutesBefore: 5, minImpact: "Low", countries: ["EUR"] }, high4m10, false, 5],
    ["High while disabled", { enabled: false, alertMinutesBefore: 30 }, high4m10, false, null],
    ["lead time 0 turns the general alerts off", { enabled: true, alertMinutesBefore: 0 }, high4m10, false, null],
    ["a lead time that is no number turns them off", { enabled: true, alertMinutesBefore: "5" }, high4m10, false, null],
    ["lead time 0: a subscription waits for 5 min", { enabled: true, alertMinutesBefore: 0 }, sub5, true, 5],
    ["disabled: subscribed 12 min ahead waits", { enabled: false, alertMinutesBefore: 30 }, sub12, true, null],
    ["disabled: subscribed just over 5 min ahead waits", { enabled: false, alertMinutesBefore: 30 }, sub5plus, true, null],
    ["disabled: subscribed 5 min ahead fires", { enabled: false, alertMinutesBefore: 30 }, sub5, true, 5],
    ["enabled: a subscription uses the lead time", { enabled: true, alertMinutesBefore: 30 }, sub12, true, 12],
    ["an event starting now", { enabled: true, alertMinutesBefore: 5 }, event(0), false, null],
    ["an event already started", { enabled: true, alertMinutesBefore: 5 }, event(-MIN), true, null],
    ["an unreadable date", { enabled: true, alertMinutesBefore: 5 }, event(MIN, { date: "tomorrow" }), true, null],
  ];
  it.each(cases)("%s", (_, settings, e, subscribed, minutes) => {
    const rules = calendarAlertRules({ ...settings, subscribedEvents: subscribed ? [subscribe(e)] : [] });
    const due = dueCalendarEvents([e], rules, NOW, new Set());
    expect(due.map((d) => d.minutes)).toEqual(minutes === null ? [] : [minutes]);
  });

  it("fires each event once per run, also when the list holds it twice", () => {
    const rules = calendarAlertRules({ enabled: true, alertMinutesBefore: 5 });
    const fired = new Set<string>();
    const e = event(3 * MIN);
    expect(dueCalendarEvents([e, { ...e }, event(2 * MIN, { title: "NFP" })], rules, NOW, fired)).toHaveLength(2);
    expect(dueCalendarEvents([e], rules, NOW + MIN, fired)).toHaveLength(0);
    expect([...fired]).toEqual([`${e.date}-CPI m/m`, `${at(2 * MIN)}-NFP`]);
  });
});

describe("alert texts", () => {
  const en = makeTranslate("en");

  it("builds the toast, the notification entry and the Telegram message", () => {
    const e = event(4 * MIN + 10_000);
    const { toast, notification, telegramTitle, telegramBody } = calendarAlertTexts({ event: e, minutes: 5 }, NOW, en);
    expect(toast).toMatchObject({
      id: `cal-${e.date}-CPI m/m`,
      symbol: "",
      condition: "above",
      price: 0,
      enabled: false,
      triggeredAt: NOW,
      title: "📅 USD",
      message: "USD CPI m/m in 5 min",
      icon: "⚡",
    });
    expect(toast.toastId).toMatch(new RegExp(`^toast-cal-${NOW}-[0-9a-f]{4}$`));
    expect(toast).not.toHaveProperty("tabId");
    expect(notification).toEqual({
      id: expect.stringMatching(new RegExp(`^notif-cal-${NOW}-[0-9a-z]{6}$`)),
      timestamp: NOW,
      kind: "calendar",
      symbol: "USD",
      title: "📅 Economic event",
      message: "USD CPI m/m in 5 min",
    });
    expect(telegramTitle).toBe("<b>USD</b>");
    expect(telegramBody).toBe(
      [
        "🔴 <b>USD</b> — High",
        "⚡ <b>CPI m/m</b>",
        "⏰ In <b>5 min</b>",
        "📊 Forecast: <code>0.3%</code>",
        "📉 Prev: <code>0.2%</code>",
      ].join("\n"),
    );
  });

  it.each([
    ["Medium", "🟡"],
    ["Low", "🟢"],
    ["Holiday", "🟢"],
  ])("an impact of %s gets the dot %s; empty forecast and previous leave their lines out", (impact, dot) => {
    const body = calendarAlertTexts({ event: event(MIN, { impact, forecast: "", previous: "" }), minutes: 1 }, NOW, en).telegramBody;
    expect(body.split("\n")).toEqual([`${dot} <b>USD</b> — ${impact}`, "⚡ <b>CPI m/m</b>", `⏰ ${en("alert.calendarInCaps")} <b>1 min</b>`]);
  });

  it("escapes the event's values for Telegram only", () => {
    const e = event(MIN, { title: "S&P <Global> PMI", country: "A&B", forecast: "<1" });
    const texts = calendarAlertTexts({ event: e, minutes: 1 }, NOW, en);
    expect(texts.telegramTitle).toBe("<b>A&amp;B</b>");
    expect(texts.telegramBody).toContain("⚡ <b>S&amp;P &lt;Global&gt; PMI</b>");
    expect(texts.telegramBody).toContain("<code>&lt;1</code>");
    expect(texts.toast.message).toBe("A&B S&P <Global> PMI in 1 min");
    expect(texts.notification.symbol).toBe("A&B");
  });

  it("speaks the interface language", () => {
    const ru = makeTranslate("ru");
    expect(calendarAlertTexts({ event: event(MIN), minutes: 1 }, NOW, ru).toast.message).toBe(
      `USD CPI m/m ${ru("alert.calendarIn")} 1 ${ru("alert.calendarMin")}`,
    );
  });
});

describe("raising calendar alerts", () => {
  it.each([
    ["sounds on", true, 1],
    ["sounds unset", undefined, 1],
    ["sounds off", false, 0],
  ])("%s: toast, notification and Telegram for each due event", (_, alertSounds, sounds) => {
    const host = fakeAlertHost({ alertSounds, calendarSettings: { enabled: true, alertMinutesBefore: 5 } });
    const send = vi.fn();
    checkCalendarAlerts(host, send, [event(2 * MIN), event(2 * MIN, { impact: "Low" })], new Set(), NOW);
    expect(host.playAlertSound.mock.calls).toEqual(sounds ? [["default"]] : []);
    expect(host.appendToast).toHaveBeenCalledTimes(1);
    expect(host.appendNotification).toHaveBeenCalledTimes(1);
    expect(send).toHaveBeenCalledExactlyOnceWith("calendar", "<b>USD</b>", expect.stringContaining("⚡ <b>CPI m/m</b>"));
  });
});

describe("alert check schedule", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["alerts off and no subscription", { enabled: false, alertMinutesBefore: 5, subscribedEvents: [] }, [event(MIN)]],
    ["an empty list", { enabled: true, alertMinutesBefore: 5 }, []],
  ])("starts no timer with %s", (_, calendarSettings, events) => {
    const host = fakeAlertHost({ calendarSettings });
    const stop = startCalendarAlertCheck(() => host, vi.fn(), events, new Set());
    expect(vi.getTimerCount()).toBe(0);
    stop();
  });

  it("passes at once and every 60 s until stopped, reading the newest host", () => {
    const host = fakeAlertHost({ calendarSettings: { enabled: true, alertMinutesBefore: 5 } });
    const send = vi.fn();
    const soon = event(MIN);
    const later = event(6 * MIN + 30_000, { title: "NFP" });
    const stop = startCalendarAlertCheck(() => host, send, [soon, later], new Set());
    expect(send).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60_000);
    expect(send).toHaveBeenCalledTimes(1);
    host.configRef.current = { ...host.configRef.current, alertSounds: false };
    vi.advanceTimersByTime(60_000);
    expect(send).toHaveBeenCalledTimes(2);
    expect(host.appendToast.mock.calls[1][0].message).toBe("USD NFP in 5 min");
    expect(host.playAlertSound).toHaveBeenCalledTimes(1);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});

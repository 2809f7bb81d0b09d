// Calendar alerts: which events of the window's list are about to start, and the
// sound, toast, notification entry and Telegram message each of them raises.

import { escapeTelegramHtml } from "../alerts/telegramAlerts";
import { playIfAllowed, type AlertHost } from "../alerts/host";
import type { NotificationEntry } from "../alerts/notifications";
import { isObject, randomChars } from "../platform/values";
import type { AlertToastItem } from "../platform/notices/toastModel";
import type { EconomicEvent } from "./calendarEvents";

export type TelegramSender = (kind: string, title: string, body: string) => void;

export const CALENDAR_CHECK_PERIOD_MS = 60_000;
/** Lead time of a subscribed event while the general alerts are off. */
const SUBSCRIBED_WINDOW_MS = 300_000;

export interface CalendarAlertRules {
  /** `enabled` and a positive `alertMinutesBefore`. */
  general: boolean;
  windowMs: number;
  subscriptions: ReadonlySet<string>;
}

export function calendarAlertRules(calendarSettings: unknown): CalendarAlertRules {
  const c = isObject(calendarSettings) ? calendarSettings : {};
  const minutes = c.alertMinutesBefore;
  const general = c.enabled === true && typeof minutes === "number" && minutes > 0;
  const subs = Array.isArray(c.subscribedEvents) ? c.subscribedEvents.filter((s): s is string => typeof s === "string") : [];
  return { general, windowMs: general ? (minutes as number) * 60_000 : 0, subscriptions: new Set(subs) };
}

/** Whether there is anything to watch at all. */
export function calendarAlertsActive(rules: CalendarAlertRules, events: readonly unknown[]): boolean {
  return (rules.general || rules.subscriptions.size > 0) && events.length > 0;
}

export interface FiringEvent {
  event: EconomicEvent;
  /** Time to the start, rounded up to whole minutes. */
  minutes: number;
}

/**
 * One pass over the list: the events that start within their lead time and have not
 * fired before; their keys go into `fired` here.
 */
export function dueCalendarEvents(events: readonly EconomicEvent[], rules: CalendarAlertRules, now: number, fired: Set<string>): FiringEvent[] {
  const out: FiringEvent[] = [];
  for (const event of events) {
    const subscribed = rules.subscriptions.has(`${event.date}|${event.title}`);
    if (!subscribed && !(rules.general && event.impact === "High")) continue;
    const start = Date.parse(event.date);
    if (Number.isNaN(start)) continue;
    const window = subscribed && !rules.general ? SUBSCRIBED_WINDOW_MS : rules.windowMs;
    const ahead = start - now;
    const key = `${event.date}-${event.title}`;
    if (ahead <= 0 || ahead > window || fired.has(key)) continue;
    fired.add(key);
    out.push({ event, minutes: Math.ceil(ahead / 60_000) });
  }
  return out;
}

export interface CalendarAlertTexts {
  toast: AlertToastItem;
  notification: NotificationEntry;
  telegramTitle: string;
  telegramBody: string;
}

export function calendarAlertTexts({ event, minutes }: FiringEvent, now: number, t: (key: string) => string): CalendarAlertTexts {
  const { country, title, impact, forecast, previous, date } = event;
  const message = [country, title, t("alert.calendarIn"), String(minutes), t("alert.calendarMin")].join(" ");
  const dot = impact === "High" ? "🔴" : impact === "Medium" ? "🟡" : "🟢";
  const lines = [
    `${dot} <b>${escapeTelegramHtml(country)}</b> — ${escapeTelegramHtml(impact)}`,
    `⚡ <b>${escapeTelegramHtml(title)}</b>`,
    `⏰ ${t("alert.calendarInCaps")} <b>${minutes} ${t("alert.calendarMin")}</b>`,
    forecast ? `📊 ${t("alert.calendarForecast")}: <code>${escapeTelegramHtml(forecast)}</code>` : "",
    previous ? `📉 ${t("alert.calendarPrev")}: <code>${escapeTelegramHtml(previous)}</code>` : "",
  ];
  return {
    toast: {
      id: `cal-${date}-${title}`,
      toastId: `toast-cal-${now}-${randomChars(16, 4)}`,
      symbol: "",
      condition: "above",
      price: 0,
      enabled: false,
      triggeredAt: now,
      title: `📅 ${country}`,
      message,
      icon: "⚡",
    },
    notification: {
      id: `notif-cal-${now}-${randomChars(36, 6)}`,
      timestamp: now,
      kind: "calendar",
      symbol: country,
      title: `📅 ${t("alert.calendarEvent")}`,
      message,
    },
    telegramTitle: `<b>${escapeTelegramHtml(country)}</b>`,
    telegramBody: lines.filter((l) => l !== "").join("\n"),
  };
}

/** Runs one pass and raises every due event through the host. */
export function checkCalendarAlerts(
  host: AlertHost,
  send: TelegramSender,
  events: readonly EconomicEvent[],
  fired: Set<string>,
  now = Date.now(),
): void {
  const rules = calendarAlertRules(host.configRef.current.calendarSettings);
  for (const due of dueCalendarEvents(events, rules, now, fired)) {
    const texts = calendarAlertTexts(due, now, host.t);
    playIfAllowed(host, "default");
    host.appendToast(texts.toast);
    host.appendNotification(texts.notification);
    send("calendar", texts.telegramTitle, texts.telegramBody);
  }
}

/**
 * Watches the list while there is anything to watch: a pass at once and then every
 * 60 s, always through the host's newest functions. Answers the stop function (a no-op when nothing was started).
 */
export function startCalendarAlertCheck(
  hostOf: () => AlertHost,
  send: TelegramSender,
  events: readonly EconomicEvent[],
  fired: Set<string>,
): () => void {
  const rules = calendarAlertRules(hostOf().configRef.current.calendarSettings);
  if (!calendarAlertsActive(rules, events)) return () => {};
  const pass = () => checkCalendarAlerts(hostOf(), send, events, fired);
  pass();
  const timer = setInterval(pass, CALENDAR_CHECK_PERIOD_MS);
  return () => clearInterval(timer);
}

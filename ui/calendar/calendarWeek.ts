// The calendar tab's model: which call loads a week, the filters, the day groups,
// the row states, the settings writes, and the one-load-at-a-time week loader.

import type { CalendarImpact, CalendarSettings } from "../config/schema";
import { addDays, dayText, type EconomicEvent } from "./calendarEvents";
import type { CalendarInvoke } from "./calendarPolling";

/** High 3, Medium 2, Low and Holiday 1, anything else 0. */
export function impactLevel(impact: string | undefined): number {
  switch (impact) {
    case "High":
      return 3;
    case "Medium":
      return 2;
    case "Low":
    case "Holiday":
      return 1;
    default:
      return 0;
  }
}

export function impactMark(impact: string): string {
  return impact === "High" ? "🔴" : impact === "Medium" ? "🟡" : impact === "Low" ? "🟢" : "⚪";
}

/** The text a subscription is kept under: the event's date, a vertical bar and its title. */
export const subscriptionKey = (e: EconomicEvent) => `${e.date}|${e.title}`;

/** The event's start in ms, NaN when its date does not read as a date-time. */
export const eventStart = (e: EconomicEvent) => Date.parse(e.date);

// ---- loading a week

export type WeekPlan =
  | { kind: "range"; from: string; to: string }
  | { kind: "weekly" }
  | { kind: "weeklyNext"; from: string; to: string }
  | { kind: "keyRequired" };

/** Which call loads the week `offset` weeks from `monday`. */
export function weekPlan(monday: Date, offset: number, apiKey: string): WeekPlan {
  const start = addDays(monday, 7 * offset);
  if (apiKey && offset !== 0) return { kind: "range", from: dayText(start), to: dayText(addDays(start, 6)) };
  if (offset === 0) return { kind: "weekly" };
  if (offset === 1) return { kind: "weeklyNext", from: dayText(start), to: dayText(addDays(start, 6)) };
  return { kind: "keyRequired" };
}

/** A load's answer: the week's events, or an error (events given only when the list is to change). */
export interface WeekOutcome {
  events?: EconomicEvent[];
  error?: string;
}

const asEvents = (v: unknown): EconomicEvent[] => (Array.isArray(v) ? (v as EconomicEvent[]) : []);
const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export async function loadWeek(
  invoke: CalendarInvoke,
  monday: Date,
  offset: number,
  apiKey: string,
  keyRequiredText: string,
  log: (line: string) => void = (line) => console.log(line),
): Promise<WeekOutcome> {
  const plan = weekPlan(monday, offset, apiKey);
  if (plan.kind === "keyRequired") return { events: [], error: keyRequiredText };
  try {
    if (plan.kind === "range") {
      log(`[calendar] using JBlanked API for week offset=${offset}, range=${plan.from}..${plan.to}`);
      const events = asEvents(await invoke("fetch_calendar_extended", { dateFrom: plan.from, dateTo: plan.to, apiKey }));
      log(`[calendar] JBlanked returned ${events.length} events`);
      return { events };
    }
    log(`[calendar] using FF API for week offset=${offset}`);
    const all = asEvents(await invoke("fetch_economic_calendar", { week: "thisweek" }));
    const days = [...new Set(all.map((e) => String(e.date).slice(0, 10)))].sort();
    log(`[calendar] FF returned ${all.length} events, dates: ${days.join(", ")}`);
    if (plan.kind === "weekly") return { events: all };
    return {
      events: all.filter((e) => {
        const day = String(e.date).slice(0, 10);
        return day >= plan.from && day <= plan.to;
      }),
    };
  } catch (e) {
    return { error: errorText(e) };
  }
}

/**
 * Runs one load at a time. A request made while a load runs is remembered (the
 * latest one wins) and run when the load ends; the ended load's answer is then
 * dropped, so the list never shows another week than the one last asked for.
 */
export class WeekLoader<R> {
  private running = false;
  private pending: { req: R } | null = null;
  private disposed = false;

  constructor(
    private readonly run: (req: R) => Promise<WeekOutcome>,
    private readonly on: {
      start: () => void;
      done: (outcome: WeekOutcome) => void;
      loading: (on: boolean) => void;
    },
  ) {}

  request(req: R): void {
    if (this.disposed) return;
    if (this.running) {
      this.pending = { req };
      return;
    }
    this.running = true;
    this.on.loading(true);
    void this.go(req);
  }

  dispose(): void {
    this.disposed = true;
    this.pending = null;
  }

  private async go(req: R): Promise<void> {
    for (let next: R | null = req; next !== null; ) {
      this.on.start();
      const outcome = await this.run(next);
      if (this.disposed) return;
      if (this.pending) {
        next = this.pending.req;
        this.pending = null;
        continue;
      }
      this.on.done(outcome);
      next = null;
    }
    this.running = false;
    this.on.loading(false);
  }
}

// ---- filters and day groups

/** Events of at least `impact` and, when a country is chosen, of that country. */
export function filterEvents(events: readonly EconomicEvent[], impact: string, country: string): EconomicEvent[] {
  const least = impactLevel(impact);
  return events.filter((e) => impactLevel(e.impact) >= least && (!country || e.country === country));
}

export interface DayGroup {
  /** The local day YYYY-MM-DD (for an unreadable date, its first ten characters). */
  day: string;
  events: EconomicEvent[];
}

/** Events by local calendar day, days in order, each day's events by start time (unreadable ones last). */
export function groupByDay(events: readonly EconomicEvent[]): DayGroup[] {
  const byDay = new Map<string, { e: EconomicEvent; t: number }[]>();
  for (const e of events) {
    const t = eventStart(e);
    const day = Number.isNaN(t) ? String(e.date).slice(0, 10) : dayText(new Date(t));
    const list = byDay.get(day);
    if (list) list.push({ e, t });
    else byDay.set(day, [{ e, t }]);
  }
  const order = (a: number, b: number) => (Number.isNaN(a) ? (Number.isNaN(b) ? 0 : 1) : Number.isNaN(b) ? -1 : a - b);
  return [...byDay.keys()]
    .sort()
    .map((day) => ({ day, events: byDay.get(day)!.sort((a, b) => order(a.t, b.t)).map((x) => x.e) }));
}

/** The distinct non-empty countries of the loaded events, sorted. */
export function countryChoices(events: readonly EconomicEvent[]): string[] {
  return [...new Set(events.map((e) => e.country).filter((c) => typeof c === "string" && c !== ""))].sort();
}

export interface RowState {
  started: boolean;
  /** Starts within the next 30 minutes. */
  soon: boolean;
}

export function rowState(e: EconomicEvent, now: number): RowState {
  const t = eventStart(e);
  if (Number.isNaN(t)) return { started: false, soon: false };
  return { started: t < now, soon: now <= t && t < now + 1_800_000 };
}

// ---- settings writes

const NEW_RECORD: CalendarSettings = { enabled: true, showOnChart: true, minImpact: "High", countries: [], alertMinutesBefore: 5 };

/** The record with `patch` on top: a copy of the stored one, or the tab's first record when there is none. */
export function calendarSettingsWith(settings: CalendarSettings | undefined, patch: Partial<CalendarSettings>): CalendarSettings {
  return { ...(settings ?? NEW_RECORD), ...patch };
}

/** The subscriptions with `key` removed when present, else appended. */
export function toggledSubscription(list: readonly string[] | undefined, key: string): string[] {
  const current = list ?? [];
  return current.includes(key) ? current.filter((k) => k !== key) : [...current, key];
}

/** The filter writes a stored record takes: only what differs from what it holds. */
export function filterPatch(settings: CalendarSettings | undefined, impact: CalendarImpact, country: string): Partial<CalendarSettings> | null {
  if (!settings) return null;
  const patch: Partial<CalendarSettings> = {};
  if ((settings.minImpact ?? "High") !== impact) patch.minImpact = impact;
  const want = country ? [country] : [];
  const held = settings.countries ?? [];
  if (held.length !== want.length || held.some((c, i) => c !== want[i])) patch.countries = want;
  return Object.keys(patch).length ? patch : null;
}

// ---- texts

const localeOf = (lang: string) => (lang === "ru" ? "ru-RU" : "en-US");
const capitalised = (s: string) => s.replace(/(^|[\s,])(\p{L})/gu, (_, sep: string, ch: string) => sep + ch.toLocaleUpperCase());

/** "Wednesday, January 8" in the interface's language, each word capitalised. */
export function dayHeading(date: Date, lang: string): string {
  return capitalised(date.toLocaleDateString(localeOf(lang), { weekday: "long", day: "numeric", month: "long" }));
}

/** "6 Jan — 12 Jan" style label of the week starting at `start`. */
export function weekLabel(start: Date, lang: string): string {
  const f = (d: Date) => d.toLocaleDateString(localeOf(lang), { day: "numeric", month: "short" });
  return `${f(start)} — ${f(addDays(start, 6))}`;
}

/** Hours and minutes on the 24-hour clock; "--:--" for an unreadable date. */
export function timeText(e: EconomicEvent): string {
  const t = eventStart(e);
  if (Number.isNaN(t)) return "--:--";
  return new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", hour12: false });
}

/** The forecast / previous line, empty when both are empty. */
export function valuesLine(e: EconomicEvent, forecastLabel: string, previousLabel: string): string {
  const parts: string[] = [];
  if (e.forecast) parts.push(`${forecastLabel} ${e.forecast}`);
  if (e.previous) parts.push(`${previousLabel} ${e.previous}`);
  return parts.join(" | ");
}

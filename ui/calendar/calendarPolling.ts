// Background refresh of the window's calendar events: this week from the free feed
// and, with the user's range key, the weeks before and after from the range service.

import { addDays, dayText, weekMonday, type EconomicEvent } from "./calendarEvents";

export type CalendarInvoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export const FIRST_POLL_DELAY_MS = 5_000;
export const POLL_PERIOD_MS = 900_000;
/** Pauses before the first and the second retry of a failed run. */
export const RETRY_DELAYS_MS = [30_000, 60_000] as const;

const asEvents = (v: unknown): EconomicEvent[] => (Array.isArray(v) ? (v as EconomicEvent[]) : []);

/**
 * One fetch of the joined list. Without a key the weekly call's failure rejects; with a
 * key the three calls go out together and a failed one contributes nothing.
 */
export async function fetchCalendarEvents(invoke: CalendarInvoke, apiKey: string, today = new Date()): Promise<EconomicEvent[]> {
  const monday = weekMonday(today);
  const thisWeek = invoke("fetch_economic_calendar", { week: "thisweek" });
  if (!apiKey) return asEvents(await thisWeek);
  const range = (from: number, to: number) =>
    invoke("fetch_calendar_extended", { dateFrom: dayText(addDays(monday, from)), dateTo: dayText(addDays(monday, to)), apiKey });
  const settled = await Promise.allSettled([range(-7, -1), thisWeek, range(7, 13)]);
  return settled.flatMap((r) => (r.status === "fulfilled" ? asEvents(r.value) : []));
}

export interface CalendarPollingOptions {
  invoke: CalendarInvoke;
  /** The range key as it was when the polling started; empty when none. */
  apiKey: string;
  onEvents: (events: EconomicEvent[]) => void;
  log?: (message: string, error: unknown) => void;
}

/** Starts the schedule (first run after 5 s, then every 900 s from the start); answers the stop function. */
export function startCalendarPolling(opts: CalendarPollingOptions): () => void {
  const log = opts.log ?? ((message, error) => console.error(message, error));
  let stopped = false;
  const retries = new Set<ReturnType<typeof setTimeout>>();

  const run = async (attempt: number) => {
    let events: EconomicEvent[];
    try {
      events = await fetchCalendarEvents(opts.invoke, opts.apiKey);
    } catch (error) {
      if (stopped) return;
      log("Calendar fetch failed:", error);
      const delay = RETRY_DELAYS_MS[attempt];
      if (delay !== undefined) {
        const timer = setTimeout(() => {
          retries.delete(timer);
          void run(attempt + 1);
        }, delay);
        retries.add(timer);
      }
      return;
    }
    if (!stopped) opts.onEvents(events);
  };

  const first = setTimeout(() => void run(0), FIRST_POLL_DELAY_MS);
  const period = setInterval(() => void run(0), POLL_PERIOD_MS);
  return () => {
    stopped = true;
    clearTimeout(first);
    clearInterval(period);
    for (const timer of retries) clearTimeout(timer);
    retries.clear();
  };
}

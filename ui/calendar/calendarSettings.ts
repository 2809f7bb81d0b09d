// The calendar section's write rule: `calendarSettings` is written in full, with the
// held values or their defaults, whichever key changes.

import type { AppConfig, CalendarSettings } from "../config/schema";

/** `calendarSettings` in full, with the held values or their defaults, and one key replaced; an emptied key is removed. */
export function withCalendarKey<K extends keyof CalendarSettings>(config: AppConfig, key: K, value: CalendarSettings[K]): AppConfig {
  const c: CalendarSettings = config.calendarSettings ?? {};
  const next: CalendarSettings = {
    enabled: c.enabled ?? false,
    showOnChart: c.showOnChart ?? true,
    minImpact: c.minImpact ?? "High",
    countries: c.countries ?? [],
    alertMinutesBefore: c.alertMinutesBefore ?? 5,
    subscribedEvents: c.subscribedEvents,
    jblankedApiKey: c.jblankedApiKey,
    [key]: value,
  };
  if (key === "jblankedApiKey" && !value) delete next.jblankedApiKey;
  return { ...config, calendarSettings: next };
}

// The calendar tab: one week's events grouped by day, with week navigation, the
// importance and country filters, the chart-marker switch and a bell per event.
// It loads its week itself and writes only the calendar settings record.

import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { CalendarImpact, CalendarSettings } from "../config/schema";
import { invoke } from "../platform/bridge/bridge";
import { useI18n } from "../platform/i18n/I18nProvider";
import { getChartTheme } from "../platform/themes/chartThemes";
import { Select } from "../platform/widgets/Select";
import { addDays, weekMonday, type EconomicEvent } from "./calendarEvents";
import type { CalendarInvoke } from "./calendarPolling";
import {
  calendarSettingsWith,
  countryChoices,
  dayHeading,
  eventStart,
  filterEvents,
  filterPatch,
  groupByDay,
  impactMark,
  loadWeek,
  rowState,
  subscriptionKey,
  timeText,
  toggledSubscription,
  valuesLine,
  weekLabel,
  WeekLoader,
} from "./calendarWeek";

export interface EconomicCalendarTabProps {
  calendarSettings?: CalendarSettings;
  onCalendarSettingsChange: (settings: CalendarSettings) => void;
  /** The tab's own chart theme, when one was chosen for it. */
  themeId?: string;
  refreshTrigger: number;
  appTheme?: string;
  /** Not used by the view: the pane's appearance bar changes the tab's theme. */
  onThemeChange?: (themeId: string) => void;
  /** The command call; the bridge's by default. */
  call?: CalendarInvoke;
}

const REFRESH_MS = 900_000;
const IMPACTS: readonly { value: CalendarImpact; label: string }[] = [
  { value: "High", label: "calendar.high" },
  { value: "Medium", label: "calendar.medium" },
  { value: "Low", label: "calendar.low" },
];
const bridgeInvoke: CalendarInvoke = (cmd, args) => invoke(cmd, args);

interface Colours {
  text: string;
  dim: string;
  border: string;
  root: CSSProperties;
}

function coloursOf(themeId: string | undefined): Colours {
  const theme = themeId ? getChartTheme(themeId) : undefined;
  if (!theme) return { text: "var(--text)", dim: "var(--text-dim)", border: "var(--border)", root: { background: "var(--bg)", color: "var(--text)" } };
  const { background, text, grid } = theme.colors;
  return { text, dim: `${text}99`, border: grid, root: { background, color: text } };
}

const asImpact = (v: unknown): CalendarImpact => (v === "Medium" || v === "Low" ? v : "High");

export function EconomicCalendarTab({ calendarSettings, onCalendarSettingsChange, themeId, refreshTrigger, appTheme, call = bridgeInvoke }: EconomicCalendarTabProps) {
  const { t, lang } = useI18n();
  const [monday] = useState(() => weekMonday(new Date()));
  const [offset, setOffset] = useState(0);
  const [events, setEvents] = useState<EconomicEvent[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [impact, setImpact] = useState<CalendarImpact>(() => asImpact(calendarSettings?.minImpact));
  const [country, setCountry] = useState(() => calendarSettings?.countries?.[0] ?? "");
  const apiKey = typeof calendarSettings?.jblankedApiKey === "string" ? calendarSettings.jblankedApiKey : "";
  const hasKey = apiKey !== "";

  // the newest inputs for the loader and the writes
  const live = useRef({ calendarSettings, onCalendarSettingsChange, apiKey, t, call });
  live.current = { calendarSettings, onCalendarSettingsChange, apiKey, t, call };
  const write = (patch: Partial<CalendarSettings>) => {
    const l = live.current;
    l.onCalendarSettingsChange(calendarSettingsWith(l.calendarSettings, patch));
  };

  const [loader] = useState(
    () =>
      new WeekLoader<number>(
        (week) => {
          const l = live.current;
          return loadWeek(l.call, monday, week, l.apiKey, l.t("calendar.apiKeyRequired"));
        },
        {
          start: () => setError(""),
          done: (outcome) => {
            if (outcome.events) setEvents(outcome.events);
            if (outcome.error) setError(outcome.error);
          },
          loading: setLoading,
        },
      ),
  );
  useEffect(() => () => loader.dispose(), [loader]);

  // on mount, on a new week and on a new key or language
  useEffect(() => loader.request(offset), [loader, offset, apiKey, lang]);
  const lastTrigger = useRef(refreshTrigger);
  useEffect(() => {
    if (refreshTrigger === lastTrigger.current) return;
    lastTrigger.current = refreshTrigger;
    if (refreshTrigger > 0) loader.request(offset);
  }, [refreshTrigger, loader, offset]);
  useEffect(() => {
    if (offset !== 0) return;
    const timer = setInterval(() => loader.request(0), REFRESH_MS);
    return () => clearInterval(timer);
  }, [offset, loader]);

  // filter choices go into a stored record when they differ from it
  useEffect(() => {
    const patch = filterPatch(live.current.calendarSettings, impact, country);
    if (patch) write(patch);
  }, [impact, country]); // eslint-disable-line react-hooks/exhaustive-deps

  const shown = useMemo(() => filterEvents(events, impact, country), [events, impact, country]);
  const groups = useMemo(() => groupByDay(shown), [shown]);
  const countries = useMemo(() => countryChoices(events), [events]);
  const subscribed = useMemo(() => new Set(calendarSettings?.subscribedEvents ?? []), [calendarSettings?.subscribedEvents]);
  const colours = coloursOf(themeId);
  const now = Date.now();
  const weekStart = addDays(monday, 7 * offset);

  const prevDisabled = loading || (!hasKey && offset <= 0);
  const nextDisabled = loading || (!hasKey && offset >= 1);
  const navButton = "calendar-nav cursor-pointer rounded px-2 py-0.5 disabled:cursor-default disabled:opacity-40 hover:bg-white/10";

  return (
    <div className="economic-calendar-tab flex h-full min-h-0 flex-col text-[12px]" data-app-theme={appTheme} data-week-offset={offset} data-loading={loading} style={colours.root}>
      <div className="flex items-center gap-2 border-b px-3 py-2" style={{ borderColor: colours.border }}>
        <span className="font-semibold">📅 {t("calendar.title")}</span>
        <span className="flex-1" />
        <label className="flex cursor-pointer items-center gap-1">
          <input
            type="checkbox"
            className="calendar-on-chart"
            checked={calendarSettings?.showOnChart !== false}
            onChange={(e) => write({ showOnChart: e.target.checked })}
          />
          <span>⚡ {t("calendar.onChart")}</span>
        </label>
      </div>
      <div className="flex items-center justify-center gap-1 border-b px-3 py-1.5" style={{ borderColor: colours.border }}>
        <button
          type="button"
          className={`${navButton} calendar-prev`}
          disabled={prevDisabled}
          title={hasKey || offset > 0 ? t("calendar.prevWeek") : t("calendar.apiKeyRequired")}
          onClick={() => setOffset((o) => o - 1)}
        >
          ◀
        </button>
        <button type="button" className={`${navButton} calendar-week`} disabled={offset === 0} title={t("calendar.currentWeek")} onClick={() => setOffset(0)}>
          {weekLabel(weekStart, lang)}
        </button>
        <button
          type="button"
          className={`${navButton} calendar-next`}
          disabled={nextDisabled}
          title={hasKey || offset < 1 ? t("calendar.nextWeek") : t("calendar.apiKeyRequired")}
          onClick={() => setOffset((o) => o + 1)}
        >
          ▶
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-2 border-b px-3 py-1.5" style={{ borderColor: colours.border }}>
        <span style={{ color: colours.dim }}>{t("calendar.importance")}</span>
        <Select
          className="calendar-impact w-28"
          compact
          value={impact}
          options={IMPACTS.map((i) => ({ value: i.value, label: t(i.label) }))}
          onChange={(v) => setImpact(asImpact(v))}
        />
        <span style={{ color: colours.dim }}>{t("calendar.country")}</span>
        <Select
          className="calendar-country w-28"
          compact
          value={country}
          options={[{ value: "", label: t("calendar.countryAll") }, ...countries.map((c) => ({ value: c, label: c }))]}
          onChange={setCountry}
        />
      </div>
      {error && (
        <div className="calendar-error mx-3 mt-2 rounded px-2 py-1 text-red-400" style={{ background: "rgba(239,68,68,0.1)" }}>
          {error}
        </div>
      )}
      <div className="calendar-list min-h-0 flex-1 overflow-y-auto">
        {groups.length === 0 && !loading && (
          <div className="calendar-empty flex h-full items-center justify-center" style={{ color: colours.dim }}>
            {events.length > 0 ? t("calendar.noEventsFiltered") : t("calendar.noData")}
          </div>
        )}
        {groups.map((g) => {
          const first = eventStart(g.events[0]);
          const heading = Number.isNaN(first) ? g.day : dayHeading(new Date(first), lang);
          return (
            <section key={g.day} className="calendar-day" data-day={g.day}>
              <div className="calendar-day-header sticky top-0 border-b px-3 py-1 font-semibold" style={{ ...colours.root, borderColor: colours.border }}>
                📅 {heading}
              </div>
              {g.events.map((e, i) => {
                const state = rowState(e, now);
                const key = subscriptionKey(e);
                const on = subscribed.has(key);
                const values = valuesLine(e, t("calendar.forecast"), t("calendar.previous"));
                return (
                  <div
                    key={`${key}#${i}`}
                    className="calendar-event border-b px-3 py-1"
                    data-started={state.started}
                    data-soon={state.soon}
                    style={{ borderColor: colours.border, opacity: state.started ? 0.6 : 1, background: state.soon ? "rgba(234,179,8,0.1)" : undefined }}
                  >
                    <div className="flex items-center gap-2">
                      <span className="calendar-event-time font-mono">{timeText(e)}</span>
                      <span>{impactMark(e.impact)}</span>
                      <span className="calendar-event-country font-semibold">{e.country}</span>
                      <span className="calendar-event-title min-w-0 flex-1 truncate">{e.title}</span>
                      {state.started ? (
                        <span className="calendar-bell opacity-30">🔕</span>
                      ) : (
                        <button
                          type="button"
                          className="calendar-bell cursor-pointer"
                          data-on={on}
                          style={{ opacity: on ? 1 : 0.3 }}
                          title={on ? t("calendar.notifEnabled") : t("calendar.notifDisabled")}
                          onClick={() => write({ subscribedEvents: toggledSubscription(live.current.calendarSettings?.subscribedEvents, key) })}
                        >
                          {on ? "🔔" : "🔕"}
                        </button>
                      )}
                    </div>
                    {values && (
                      <div className="calendar-event-values pl-[3.25rem] text-[11px]" style={{ color: colours.dim }}>
                        {values}
                      </div>
                    )}
                  </div>
                );
              })}
            </section>
          );
        })}
      </div>
    </div>
  );
}

export default EconomicCalendarTab;

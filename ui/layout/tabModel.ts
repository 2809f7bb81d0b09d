// What a tab shows and loads apart from its body: the label on its chip, the label a
// rename stores, the copy of a tab, and the span of history its body loads.

import type { TabConfig } from "../config/schema";
import { randomBase36 } from "../platform/values";

type Translate = (key: string) => string;

/** The kind a label is counted by: heatmap charts count apart from the other charts. */
export function labelKind(tab: Pick<TabConfig, "type" | "presetId">): string {
  return tab.type === "chart" && tab.presetId === "heatmap" ? "heatmap" : tab.type;
}

const DEFAULT_LABEL_KEY: Record<string, string> = {
  chart: "layout.chart",
  heatmap: "layout.heatmap",
  "indicator-widget-tab": "layout.indicatorWidget",
  "profiles-tab": "layout.tpo",
  "liquidation-maps-tab": "layout.liquidationMaps",
  "notifications-tab": "layout.notifications",
  "economic-calendar-tab": "layout.econCalendar",
  "dom-tab": "layout.dom",
};

const DEFAULT_LABELS = [
  /^(Уведомления|Notifications)$/i,
  /^(Эконом\.?\s*календарь|Economic\s+Calendar)$/i,
  /^(Стакан|DOM)$/i,
  /^(Карты ликвидаций|Liquidation Maps)\s*\d*$/i,
  /^(TPO|Profiles)\s*\d*$/i,
  /^(Виджет индикаторов|Indicator Widget)\s*\d*$/i,
  /^(График|Chart|Heatmap лимитных ордеров|Limit Orders Heatmap)\s*\d*$/i,
];

/** True for an empty label and for the default words of any kind, in either language. */
export function isDefaultTabLabel(label: string | undefined): boolean {
  const text = (label ?? "").trim();
  return text === "" || DEFAULT_LABELS.some((re) => re.test(text));
}

/** The label a chip shows: the tab's own label, else its kind's word, numbered when the kind repeats. */
export function tabDisplayLabel(tab: TabConfig | undefined, tabs: readonly TabConfig[], t: Translate): string {
  if (!tab) return t("layout.chart");
  const own = typeof tab.label === "string" ? tab.label : "";
  if (!isDefaultTabLabel(own)) return own;
  const kind = labelKind(tab);
  const key = DEFAULT_LABEL_KEY[kind] ?? (tab.presetId === "heatmap" ? "layout.heatmap" : "layout.chart");
  const word = t(key);
  const same = tabs.filter((x) => labelKind(x) === kind);
  if (same.length <= 1) return word;
  const at = same.findIndex((x) => x.id === tab.id);
  return at < 0 ? word : `${word} ${at + 1}`;
}

/** What a drag ghost shows: the stored label, else symbol and interval. */
export function ghostLabel(tab: TabConfig): string {
  const own = typeof tab.label === "string" ? tab.label : "";
  return own !== "" ? own : `${tab.symbol} ${tab.interval}`.trim();
}

/** The label a rename stores: the trimmed text, else the tab's symbol and interval. */
export function renamedLabel(text: string, tab: Pick<TabConfig, "symbol" | "interval">): string {
  const trimmed = text.trim();
  return trimmed !== "" ? trimmed : `${tab.symbol} ${tab.interval}`;
}

/** A deep copy with a new id and the label "{base} {copy word}", without its saved view. */
export function copyOfTab(tab: TabConfig, copyWord: string, now = Date.now()): TabConfig {
  const copy = structuredClone(tab);
  delete copy.chartVisibleRange;
  const own = typeof tab.label === "string" ? tab.label.trim() : "";
  const base = own || tab.symbol || "Chart";
  copy.id = `tab-${now}-${randomBase36(4)}`;
  copy.label = `${base} ${copyWord}`;
  return copy;
}

// ---------------------------------------------------------------------------
// History span

const DAY_MS = 86_400_000;
const UNIT_MS: Record<string, number> = { m: 60_000, h: 3_600_000, d: DAY_MS, w: 7 * DAY_MS };

export function defaultHistoryDays(interval: string): number {
  switch (interval) {
    case "1m":
      return 2;
    case "1d":
      return 90;
    case "1w":
      return 365;
    default:
      return 3;
  }
}

/** The length of an interval such as "15m" or "4h"; any other form counts as one minute. */
export function intervalMs(interval: string): number {
  const m = /^(\d+)([mhdw])$/.exec(interval);
  const n = m ? Number(m[1]) * UNIT_MS[m[2]] : 0;
  return n > 0 ? n : 60_000;
}

export interface Span {
  startMs: number;
  endMs: number;
}

/** From 00:00 UTC (days − 1) days before today to now rounded up to a whole interval. */
export function historySpan(days: number, interval: string, now = Date.now()): Span {
  const today = Math.floor(now / DAY_MS) * DAY_MS;
  const len = intervalMs(interval);
  return { startMs: today - (days - 1) * DAY_MS, endMs: Math.ceil(now / len) * len };
}

export function tabHistoryDays(tab: Pick<TabConfig, "historyDays" | "interval">): number {
  return typeof tab.historyDays === "number" && tab.historyDays >= 1 ? tab.historyDays : defaultHistoryDays(tab.interval);
}

interface CachedSpan extends Span {
  interval: string;
  days: number;
}

/** One span per tab, made again only when the tab's interval or history days change. */
export class SpanCache {
  private readonly spans = new Map<string, CachedSpan>();

  constructor(private readonly clock: () => number = Date.now) {}

  spanOf(tab: Pick<TabConfig, "id" | "historyDays" | "interval">): Span {
    const days = tabHistoryDays(tab);
    const have = this.spans.get(tab.id);
    if (have && have.interval === tab.interval && have.days === days) return have;
    const span = { ...historySpan(days, tab.interval, this.clock()), interval: tab.interval, days };
    this.spans.set(tab.id, span);
    return span;
  }
}

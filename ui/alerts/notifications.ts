// The notification log that the alert hub keeps in memory, and what a
// notifications tab reads from it and from the tabs: the armed indicator alert
// rules of every tab, the kinds' icons and labels, the mode labels and the time
// of day of an entry.

import type { TabConfig } from "../config/schema";
import { indicatorAlertDefs, type IndicatorAlertDef } from "../indicators/alertDefs";
import { isObject } from "../platform/values";

export interface NotificationEntry {
  id: string;
  timestamp: number;
  kind: string;
  symbol: string;
  title: string;
  message: string;
  tabId?: string;
  interval?: string;
}

/** One armed indicator alert rule of one tab. */
export interface ActiveAlertRule {
  tabId: string;
  symbol: string;
  indicatorLabel: string;
  /** The event type's label key, or the raw event type when the definition has none. */
  eventLabel: string;
  mode: string;
  sound: string;
}

const text = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

/** The enabled rules of every tab's enabled indicators, tabs in order, indicators in the definitions' order. */
export function collectActiveAlertRules(tabs: readonly TabConfig[], defs: readonly IndicatorAlertDef[] = indicatorAlertDefs): ActiveAlertRule[] {
  const out: ActiveAlertRule[] = [];
  for (const tab of tabs) {
    const all = tab.indicatorSettings;
    if (!isObject(all)) continue;
    for (const def of defs) {
      const settings = all[def.settingsKey];
      if (!isObject(settings) || settings.enabled !== true || !Array.isArray(settings.alertRules)) continue;
      for (const rule of settings.alertRules) {
        if (!isObject(rule) || rule.enabled !== true) continue;
        const eventType = text(rule.eventType);
        out.push({
          tabId: tab.id,
          symbol: text(tab.symbol),
          indicatorLabel: def.label,
          eventLabel: def.eventTypes.find((e) => e.id === eventType)?.label ?? eventType,
          mode: text(rule.mode),
          sound: text(rule.sound),
        });
      }
    }
  }
  return out;
}

/** The log's own icon and label key of each kind; a kind outside the table has none. */
export const NOTIFICATION_KINDS: Readonly<Record<string, { icon: string; label: string }>> = {
  price: { icon: "🎯", label: "notif.kindPrice" },
  fvg: { icon: "📐", label: "notif.kindFvg" },
  stackedImbalance: { icon: "⚡", label: "notif.kindSi" },
  dom: { icon: "📦", label: "notif.kindDom" },
  iceberg: { icon: "🧊", label: "notif.kindIceberg" },
  cluster: { icon: "📊", label: "notif.kindCluster" },
  indicator: { icon: "📊", label: "notif.kindIndicator" },
  calendar: { icon: "📅", label: "notif.kindCalendar" },
};

export function notificationKind(kind: string): { icon: string; label: string } | undefined {
  return Object.prototype.hasOwnProperty.call(NOTIFICATION_KINDS, kind) ? NOTIFICATION_KINDS[kind] : undefined;
}

/** "Once" and "Every time" for the two modes; any other mode as it is. */
export function modeLabel(mode: string, t: (key: string) => string): string {
  return mode === "once" ? t("notif.modeOnce") : mode === "repeat" ? t("notif.modeRepeat") : mode;
}

/** The sound name with its first letter in upper case. */
export function soundLabel(sound: string): string {
  return sound.charAt(0).toUpperCase() + sound.slice(1);
}

const two = (n: number) => String(n).padStart(2, "0");

/** The local time of day as HH:MM:SS. */
export function formatLogTime(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

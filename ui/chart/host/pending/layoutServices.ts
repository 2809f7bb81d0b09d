// What the workspace layout hands a chart tab, until the dock layout offers it:
// the tab's history span and the tab update that the chart's reports end in.

import type { TabConfig } from "../../chart/services";

const DEFAULT_DAYS: Record<string, number> = { "1m": 2, "5m": 3, "15m": 3, "30m": 3, "1h": 3, "4h": 3, "1d": 90, "1w": 365 };
const UNIT_MS: Record<string, number> = { m: 60_000, h: 3_600_000, d: 86_400_000, w: 604_800_000 };

export function historyDaysOf(tab: { interval: string; historyDays?: unknown }): number {
  const d = tab.historyDays;
  return typeof d === "number" && d >= 1 ? d : (DEFAULT_DAYS[tab.interval] ?? 3);
}

/** From 00:00 UTC (days − 1) days ago to now rounded up to a whole interval. */
export function historySpan(days: number, interval: string, now = Date.now()): { startMs: number; endMs: number } {
  const m = /^(\d+)([mhdw])$/.exec(interval);
  const len = m ? Number(m[1]) * UNIT_MS[m[2]] : 60_000;
  const today = Math.floor(now / 86_400_000) * 86_400_000;
  return { startMs: today - (days - 1) * 86_400_000, endMs: Math.ceil(now / len) * len };
}

/** The tab with the patch laid over it one level deep; a new symbol or interval drops the saved range. */
export function patchTab(tab: TabConfig, patch: Partial<TabConfig>): TabConfig {
  const next = { ...tab, ...patch } as TabConfig;
  if ((patch.symbol !== undefined && patch.symbol !== tab.symbol) || (patch.interval !== undefined && patch.interval !== tab.interval)) delete next.chartVisibleRange;
  return next;
}

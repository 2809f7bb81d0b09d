// The price-alert check the hub runs every 500 ms: each tab's alerts against the
// newest price of the tab's symbol and the price seen at the previous check; fired
// and expired rules are written back, fired ones become toasts, log entries, one
// sound and Telegram messages.

import type { TabConfig } from "../config/schema";
import { isObject, nonEmptyText } from "../platform/values";
import type { AlertToastItem } from "../platform/notices/toastModel";
import { intervalTag, soundOr } from "./alertHub";
import { playIfAllowed, type AlertHost } from "./host";
import { escapeTelegramHtml as esc, sendTelegramAlert } from "./telegramAlerts";

export interface PriceAlert {
  id: string;
  symbol: string;
  condition: "above" | "below" | "crossing" | string;
  price: number;
  enabled: boolean;
  message?: string;
  sound?: string;
  mode?: "once" | "repeat" | "once_per_bar" | string;
  expiresAt?: number;
  lineColor?: string;
  lineWidth?: number;
  lineDash?: number[];
  triggeredAt?: number;
}

export type PriceMap = Record<string, number>;

const isExpired = (a: PriceAlert, now: number) => typeof a.expiresAt === "number" && now > a.expiresAt;
const repeats = (a: PriceAlert) => a.mode === "repeat" || a.mode === "once_per_bar";

const WEEK_MS = 604_800_000;
/** Monday 00:00 UTC, four days after the epoch (a Thursday). */
const WEEK_ORIGIN_MS = 345_600_000;
const UNIT_MS: Record<string, number> = { m: 60_000, h: 3_600_000, d: 86_400_000, w: WEEK_MS };

/** The open time (ms) of the bar of `interval` ("15m", "4h", "1d", "1w") that holds `t`; weeks open on Monday. */
export function barStartMs(t: number, interval: string | undefined): number {
  const m = /^(\d*)([mhdw])$/.exec(interval ?? "");
  const len = m ? (m[1] === "" ? 1 : Number(m[1])) * UNIT_MS[m[2]] : 0;
  if (!(len > 0)) return Math.floor(t / 60_000) * 60_000;
  const origin = m?.[2] === "w" ? WEEK_ORIGIN_MS : 0;
  return Math.floor((t - origin) / len) * len + origin;
}

/**
 * Whether alert `a` fires for the current price `p` and the previous price `q` (absent before the
 * first check). A once-per-bar alert needs a crossing, as a repeating one does, and fires at most
 * once in each bar of the tab's `interval`: the bar that holds its last firing (`triggeredAt`) is
 * the bar it has fired in.
 */
export function alertFires(a: PriceAlert, p: number, q: number | undefined, now: number, interval?: string): boolean {
  if (!a.enabled || isExpired(a, now)) return false;
  if (a.mode === "once_per_bar" && typeof a.triggeredAt === "number" && barStartMs(a.triggeredAt, interval) === barStartMs(now, interval)) return false;
  const level = a.price;
  const up = q !== undefined && q < level && level <= p;
  const down = q !== undefined && q > level && level >= p;
  if (a.condition === "crossing") return up || down;
  if (a.condition === "above") return repeats(a) ? up : p >= level;
  if (a.condition === "below") return repeats(a) ? down : p <= level;
  return false;
}

function alertsOf(tab: TabConfig): PriceAlert[] {
  return Array.isArray(tab.alerts) ? tab.alerts.filter(isObject).map((a) => a as unknown as PriceAlert) : [];
}

interface Fired {
  alert: PriceAlert;
  tabId: string;
  interval: string;
}

function announce(host: AlertHost, { alert, tabId, interval }: Fired): void {
  const { t } = host;
  const at = alert.triggeredAt as number;
  const iv = intervalTag(interval);
  const note = nonEmptyText(alert.message);
  const rel = alert.condition === "above" ? "≥" : alert.condition === "below" ? "≤" : "⇄";
  const toast = { ...alert, toastId: `toast-${alert.id}-${at}`, tabId } as unknown as AlertToastItem;
  host.appendToast(toast);
  host.appendNotification({
    id: `notif-price-${alert.id}-${at}`,
    timestamp: at,
    kind: "price",
    symbol: alert.symbol,
    title: `${t("alert.priceAlert")} ${alert.symbol}${iv}`,
    message: `${t("alert.priceCrossed")} ${rel} ${alert.price}${note ? ` — ${note}` : ""}`,
    tabId,
    ...(interval ? { interval } : {}),
  });
  const icon = alert.condition === "above" ? "📈" : alert.condition === "below" ? "📉" : "↔️";
  const relText = t(alert.condition === "above" ? "alert.priceAbove" : alert.condition === "below" ? "alert.priceBelow" : "alert.priceCrossing");
  const head = `<b>${esc(alert.symbol)}</b>${esc(iv)}`;
  const lines = [`${icon} ${head}`, `💲 ${esc(t("alert.tgPrice"))} ${esc(relText)} <code>${esc(alert.price)}</code>`];
  if (note) lines.push(`💬 ${esc(note)}`);
  sendTelegramAlert("price", head, lines.join("\n"));
}

/** One run of the check; `prev` is the hub's map of the prices seen at the previous run and is updated here. */
export function checkPriceAlerts(host: AlertHost, cur: PriceMap, prev: PriceMap, now: number = Date.now()): void {
  const cfg = host.configRef.current;
  const fired: Fired[] = [];
  let expired = false;
  for (const tab of cfg.tabs) {
    const alerts = alertsOf(tab);
    if (alerts.some((a) => a.enabled && isExpired(a, now))) expired = true;
    const p = cur[tab.symbol];
    if (typeof p !== "number") continue;
    const q = prev[tab.symbol];
    for (const a of alerts) {
      if (a.symbol !== tab.symbol || !alertFires(a, p, q, now, tab.interval)) continue;
      fired.push({ alert: { ...a, enabled: repeats(a), triggeredAt: now }, tabId: tab.id, interval: tab.interval });
    }
  }
  const remember = () => {
    for (const s of Object.keys(cur)) prev[s] = cur[s];
  };
  if (fired.length === 0 && !expired) {
    remember();
    return;
  }

  const byKey = new Map(fired.map((f) => [`${f.tabId}\u0000${f.alert.id}`, f.alert]));
  // written into the newest configuration, so that an edit made since the read above stays
  host.updateConfig((config) => {
    let any = false;
    const tabs = config.tabs.map((tab) => {
      if (!Array.isArray(tab.alerts)) return tab;
      const priced = typeof cur[tab.symbol] === "number";
      let changed = false;
      const alerts = tab.alerts.map((raw) => {
        if (!isObject(raw)) return raw;
        const a = raw as unknown as PriceAlert;
        const hit = priced && a.symbol === tab.symbol ? byKey.get(`${tab.id}\u0000${a.id}`) : undefined;
        if (hit) {
          changed = true;
          return { ...raw, enabled: hit.enabled, triggeredAt: hit.triggeredAt };
        }
        if (a.enabled && isExpired(a, now)) {
          changed = true;
          return { ...raw, enabled: false };
        }
        return raw;
      });
      any ||= changed;
      return changed ? { ...tab, alerts } : tab;
    });
    return any ? { ...config, tabs } : config;
  });

  if (fired.length > 0) {
    playIfAllowed(host, soundOr(fired[0].alert.sound, "default"));
  }
  for (const f of fired) announce(host, f);
  remember();
}

// The alert hub's handling of one alert from a chart, an order-book panel or a
// drawing line: the texts of the toast, the log entry and the Telegram message, the
// sound, and the switch-off of rules that fire only once.

import type { TabConfig } from "../config/schema";
import { isObject, nonEmptyText, randomChars, type Json } from "../platform/values";
import type { AlertToastItem } from "../platform/notices/toastModel";
import { formatClusterValue, formatQuantity } from "./alertFormat";
import { playIfAllowed, type AlertHost } from "./host";
import { escapeTelegramHtml as esc, sendTelegramAlert } from "./telegramAlerts";

/** The event a chart or a panel raises; the pane adds `tabId` and `interval`. */
export type IndicatorAlertEvent = Record<string, unknown> & { kind: string; tabId?: string; interval?: string };

/** The indicator alert definitions as the hub reads them: the label and the event types' label keys. */
export interface AlertDefInfo {
  label?: string;
  eventTypes?: ReadonlyArray<{ id: string; label: string }>;
}
export type AlertDefLookup = (settingsKey: string) => AlertDefInfo | undefined;

const str = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
export const soundOr = (v: unknown, fallback: string): string => nonEmptyText(v) ?? fallback;

/** " [15m]" for an interval, else empty. */
export function intervalTag(interval: unknown): string {
  const text = nonEmptyText(interval);
  return text ? ` [${text}]` : "";
}

/** The symbol without a trailing USDT, or the whole symbol when nothing would remain. */
export function baseAsset(symbol: string): string {
  const base = symbol.replace(/usdt$/i, "");
  return base === "" ? symbol : base;
}

/** Replaces the tab with id `tabId` through `edit`; `edit` answers null for "nothing changed". */
function updateTab(host: AlertHost, tabId: string, edit: (tab: TabConfig) => TabConfig | null): void {
  host.updateConfig((config) => {
    const index = config.tabs.findIndex((tab) => tab.id === tabId);
    if (index < 0) return config;
    const next = edit(config.tabs[index]);
    if (!next) return config;
    const tabs = config.tabs.slice();
    tabs[index] = next;
    return { ...config, tabs };
  });
}

/** `rules` with every enabled once-rule that `match` accepts switched off; null when none was. */
function switchedOffOnce<T>(rules: readonly T[], match: (rule: Json) => boolean): T[] | null {
  let changed = false;
  const next = rules.map((rule) => {
    if (isObject(rule) && rule.mode === "once" && rule.enabled === true && match(rule)) {
      changed = true;
      return { ...rule, enabled: false } as T;
    }
    return rule;
  });
  return changed ? next : null;
}

/** Switches off the enabled once-rules matching `match` in `indicatorSettings[key].alertRules`. */
function switchOffIndicatorRules(host: AlertHost, tabId: string, key: string, match: (rule: Json) => boolean): void {
  updateTab(host, tabId, (tab) => {
    const all = tab.indicatorSettings;
    if (!isObject(all)) return null;
    const settings = all[key];
    if (!isObject(settings) || !Array.isArray(settings.alertRules)) return null;
    const alertRules = switchedOffOnce(settings.alertRules, match);
    if (!alertRules) return null;
    return { ...tab, indicatorSettings: { ...all, [key]: { ...settings, alertRules } } };
  });
}

interface Composed {
  sound: string;
  toast: Omit<AlertToastItem, "symbol" | "price" | "enabled" | "triggeredAt" | "tabId">;
  logTitle: string;
  message: string;
  tgTitle: string;
  tgBody: string;
  once?: () => void;
}

const FVG_TIMEFRAMES: Record<string, string> = { base: "base", "1h": "1H", "15m": "15M", "4h": "4H", d: "D" };

/** The texts, sound and once-switch of event `e`; `tabId` is the event's tab, when it names one. */
function compose(host: AlertHost, e: IndicatorAlertEvent, tabId: string | undefined, now: number, defs?: AlertDefLookup): Composed | null {
  const { t, formatAlertPrice: P } = host;
  const symbol = str(e.symbol);
  const iv = intervalTag(e.interval);
  const tgTitle = `<b>${esc(symbol)}</b>${esc(iv)}`;
  const price = typeof e.price === "number" ? P(e.price) : "-";
  const tgPrice = `💲 ${esc(t("alert.tgPrice"))}: <code>${esc(price)}</code>`;

  switch (e.kind) {
    case "fvg": {
      const tf = FVG_TIMEFRAMES[str(e.timeframe)] ?? "W";
      const bull = e.isBullish === true;
      const message = `${symbol}${iv}: ${bull ? "Bull" : "Bear"} FVG ${tf} @ ${price}`;
      return {
        sound: soundOr(e.sound, "default"),
        toast: { id: `fvg-${str(e.zoneId)}-${now}`, toastId: `toast-fvg-${str(e.zoneId)}-${now}`, condition: "above", title: "FVG alert", message, icon: "🟦" },
        logTitle: "FVG",
        message,
        tgTitle,
        tgBody: `📐 ${bull ? "🟢 Bull" : "🔴 Bear"} FVG ${tf}\n${tgPrice}`,
        once:
          e.mode === "once" && tabId
            ? () => switchOffIndicatorRules(host, tabId, "fvg", (r) => r.eventType === "zone_approached")
            : undefined,
      };
    }
    case "stackedImbalance": {
      const buy = e.isBuy === true;
      const k = Math.max(0, Math.round(num(e.volume) / 1000));
      const kText = k.toLocaleString("en-US");
      const message = `${symbol}${iv}: Stacked ${buy ? "BUY" : "SELL"} tested @ ${price}${k > 0 ? ` (${kText}k)` : ""}`;
      const lines = [`📊 Stacked ${buy ? "🟢 BUY" : "🔴 SELL"}`, tgPrice];
      if (k > 0) lines.push(`📦 ${esc(t("alert.tgVolume"))}: <code>${esc(kText)}K</code>`);
      return {
        sound: soundOr(e.sound, "default"),
        toast: { id: `si-${str(e.lineKey)}-${now}`, toastId: `toast-si-${str(e.lineKey)}-${now}`, condition: "above", title: "Stacked imbalance tested", message, icon: "📏" },
        logTitle: t("alert.siTested"),
        message,
        tgTitle,
        tgBody: lines.join("\n"),
        once:
          e.mode === "once" && tabId
            ? () => switchOffIndicatorRules(host, tabId, "stackedImbalance", (r) => r.eventType === "line_tested")
            : undefined,
      };
    }
    case "cluster": {
      const dataType = str(e.dataType);
      const labels: Record<string, string> = {
        volume: t("alert.clusterVolume"),
        trades: t("alert.clusterTrades"),
        bid: "Bid",
        ask: "Ask",
        "delta+": t("alert.clusterDeltaPlus"),
        "delta-": t("alert.clusterDeltaMinus"),
      };
      const icons: Record<string, string> = { volume: "🧱", trades: "🔢", bid: "🟢", ask: "🔴", "delta+": "📈", "delta-": "📉" };
      const label = labels[dataType] ?? dataType;
      const value = formatClusterValue(num(e.value));
      const th = num(e.threshold).toLocaleString();
      const message = `${symbol}${iv}: ${label} ${value} >= ${th} @ ${price}`;
      const title = `${t("alert.clusterPrefix")}: ${label}`;
      return {
        sound: soundOr(e.sound, "default"),
        toast: {
          id: `cluster-${dataType}-${str(e.price)}-${str(e.candleTime)}-${now}`,
          toastId: `toast-cluster-${now}-${randomChars(16, 4)}`,
          condition: "above",
          title,
          message,
          icon: "🔷",
        },
        logTitle: title,
        message,
        tgTitle,
        tgBody: [
          `${icons[dataType] ?? "🧱"} <b>${esc(label)}</b>`,
          `📊 ${esc(t("alert.tgValue"))}: <code>${esc(value)}</code> ≥ <code>${esc(th)}</code>`,
          tgPrice,
        ].join("\n"),
        once: tabId
          ? () =>
              updateTab(host, tabId, (tab) => {
                if (!Array.isArray(tab.clusterAlerts)) return null;
                const clusterAlerts = switchedOffOnce(tab.clusterAlerts, (r) => r.threshold === e.threshold && r.dataType === e.dataType);
                return clusterAlerts ? { ...tab, clusterAlerts } : null;
              })
          : undefined,
      };
    }
    case "indicator": {
      const indicatorId = str(e.indicatorId);
      const eventType = str(e.eventType);
      const def = defs?.(indicatorId);
      const name = def?.label || indicatorId;
      const evDef = def?.eventTypes?.find((x) => x.id === eventType);
      const ev = evDef ? t(evDef.label) : eventType;
      const d = e.direction === "bullish" ? ` ${t("ind.bullish")}` : e.direction === "bearish" ? ` ${t("ind.bearish")}` : "";
      const detail = nonEmptyText(e.detail);
      const det = detail ? ` (${detail})` : "";
      const message = `${symbol}${iv}: ${name} — ${ev}${d} @ ${price}${det}`;
      return {
        sound: soundOr(e.sound, "default"),
        toast: { id: `ind-${indicatorId}-${eventType}-${now}`, toastId: `toast-ind-${now}-${randomChars(16, 4)}`, condition: "above", title: name, message, icon: "📊" },
        logTitle: name,
        message,
        tgTitle,
        tgBody: `📈 <b>${esc(name)}</b>\n${esc(message)}`,
        once:
          e.mode === "once" && tabId
            ? () => switchOffIndicatorRules(host, tabId, indicatorId, (r) => r.eventType === e.eventType)
            : undefined,
      };
    }
    case "dom":
    case "iceberg": {
      const bid = e.side === "bid";
      const quote = e.showQuoteCurrency !== false;
      const unit = quote ? "USDT" : baseAsset(symbol);
      if (e.kind === "dom") {
        const side = bid ? "BID" : "ASK";
        const q = formatQuantity(num(quote ? e.quantityUsdt : e.quantityBase));
        const filterLabel = str(e.filterLabel);
        const message = `${symbol}${iv}: ${filterLabel} ${side} @ ${price} (${q} ${unit})`;
        return {
          sound: soundOr(e.sound, "default"),
          toast: {
            id: `dom-${str(e.filterId)}-${bid ? "bid" : "ask"}-${str(e.price)}-${now}`,
            toastId: `toast-dom-${now}-${randomChars(16, 4)}`,
            condition: bid ? "below" : "above",
            title: `DOM: ${filterLabel}`,
            message,
            icon: bid ? "🟢" : "🔴",
          },
          logTitle: `DOM: ${filterLabel}`,
          message,
          tgTitle,
          tgBody: [
            `📋 ${esc(filterLabel)}`,
            `${bid ? "🟢" : "🔴"} ${side} @ <code>${esc(price)}</code>`,
            `📦 ${esc(t("alert.tgVolume"))}: <code>${esc(`${q} ${unit}`)}</code>`,
          ].join("\n"),
        };
      }
      const sideText = bid ? t("alert.icebergBid") : t("alert.icebergAsk");
      const q = formatQuantity(num(quote ? e.totalAbsorbed : e.totalAbsorbedBase));
      const refills = str(e.refillCount);
      const inline = t("alert.icebergInline");
      const message = `${symbol}${iv}: 🧊 ${inline} ${sideText} @ ${price} — ${t("alert.absorbed")} ${q} ${unit} (${refills} ${t("alert.refills")})`;
      return {
        sound: soundOr(e.sound, "sonar"),
        toast: {
          id: `ice-${bid ? "bid" : "ask"}-${str(e.price)}-${now}`,
          toastId: `toast-ice-${now}-${randomChars(16, 4)}`,
          condition: bid ? "below" : "above",
          title: t("alert.icebergDetected"),
          message,
          icon: "🧊",
        },
        logTitle: t("alert.icebergDetected"),
        message,
        tgTitle,
        tgBody: [
          `🧊 ${esc(inline)} ${bid ? "🟢" : "🔴"} ${esc(sideText)}`,
          tgPrice,
          `📦 ${esc(t("alert.tgAbsorbed"))}: <code>${esc(`${q} ${unit}`)}</code>`,
          `🔄 ${esc(t("alert.tgRefills"))}: <code>${esc(refills)}</code>`,
        ].join("\n"),
      };
    }
    default:
      return null;
  }
}

/** The root's `onIndicatorAlert`: one event of kind fvg, stackedImbalance, cluster, indicator, dom or iceberg. */
export function dispatchAlert(host: AlertHost, event: IndicatorAlertEvent, defs?: AlertDefLookup, now: number = Date.now()): void {
  if (!isObject(event)) return;
  const tabId = nonEmptyText(event.tabId);
  const c = compose(host, event, tabId, now, defs);
  if (!c) return;
  const interval = nonEmptyText(event.interval);
  const symbol = str(event.symbol);

  playIfAllowed(host, c.sound);
  host.appendToast({
    ...c.toast,
    symbol,
    price: num(event.price),
    enabled: false,
    triggeredAt: now,
    ...(tabId ? { tabId } : {}),
  });
  host.appendNotification({
    id: `notif-${event.kind}-${now}-${randomChars(36, 6)}`,
    timestamp: now,
    kind: event.kind,
    symbol,
    title: c.logTitle,
    message: c.message,
    ...(tabId ? { tabId } : {}),
    ...(interval ? { interval } : {}),
  });
  sendTelegramAlert(event.kind, c.tgTitle, c.tgBody);
  c.once?.();
}

/** A drawing shape as the drawing-alert handler reads it. */
export interface DrawingAlertShape {
  id: string;
  type: string;
  y?: number;
  p1?: unknown;
  style?: { alertSound?: string; alertCondition?: string } & Record<string, unknown>;
}

/** The root's `onDrawingAlert`: a drawing line crossed by the price; no log entry, Telegram as kind price. */
export function handleDrawingAlert(host: AlertHost, shape: DrawingAlertShape, tabId?: string, now: number = Date.now()): void {
  if (!isObject(shape)) return;
  const { t } = host;
  const style = isObject(shape.style) ? shape.style : {};
  playIfAllowed(host, soundOr(style.alertSound, "default"));
  const arrow = style.alertCondition === "above" ? "↑" : style.alertCondition === "below" ? "↓" : "↕";
  const type = str(shape.type);
  const at =
    type === "hline-shape" && typeof shape.y === "number"
      ? ` @ ${host.formatAlertPrice(shape.y)}`
      : shape.p1 !== undefined && shape.p1 !== null
        ? ` (${type})`
        : "";
  host.appendToast({
    id: `draw-${shape.id}-${now}`,
    symbol: "",
    condition: "above",
    price: 0,
    enabled: false,
    triggeredAt: now,
    toastId: `toast-draw-${shape.id}-${now}`,
    title: `${t("alert.drawingAlert")} ${arrow}`,
    message: `${t("alert.priceCrossed")} ${type}${at}`,
    icon: "🔔",
    ...(tabId ? { tabId } : {}),
  });
  sendTelegramAlert("price", `<b>${esc(t("alert.drawingLabel"))}</b>`, `✏️ ${esc(t("alert.drawingAlertTg"))}: ${arrow}\n📐 ${esc(type)}${esc(at)}`);
}

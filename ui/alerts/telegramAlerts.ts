// The Telegram side of every alert: whether a message may go out (settings, the
// start gate after the root mounted, the per-kind filter, the 4-hour duplicate map
// mirrored in local storage), the message layout, and the send through the backend.
// The alert hub attaches the sender when the root mounts; until then nothing is sent.

import { invoke } from "../platform/bridge/bridge";
import type { AppConfig, TelegramFilterKey } from "../config/schema";
import { secretOf } from "../config/secrets";
import { readKey, writeKey } from "../platform/storage";
import { isObject } from "../platform/values";

export const TG_DEDUP_KEY = "__tg_dedup";
export const TG_START_GATE_MS = 15_000;
export const TG_DEDUP_WINDOW_MS = 4 * 60 * 60 * 1000;
const DEDUP_BODY_CHARS = 120;
const RULE = "━".repeat(16);

/** What the sender reads at every call: the newest configuration and the current language's texts. */
export interface TelegramSource {
  config: () => AppConfig;
  t: (key: string) => string;
}

const KIND_HEADERS: Record<string, { icon: string; key: string }> = {
  price: { icon: "🎯", key: "alert.priceHeader" },
  fvg: { icon: "📐", key: "alert.fvgHeader" },
  stackedImbalance: { icon: "📊", key: "alert.siHeader" },
  cluster: { icon: "🧱", key: "alert.clusterHeader" },
  dom: { icon: "📋", key: "alert.domHeader" },
  iceberg: { icon: "🧊", key: "alert.icebergHeader" },
  indicator: { icon: "📈", key: "alert.indicatorHeader" },
  calendar: { icon: "📅", key: "alert.calendarHeader" },
};

const FILTER_MEMBER: Record<string, TelegramFilterKey> = {
  price: "priceAlerts",
  indicator: "indicatorAlerts",
  fvg: "indicatorAlerts",
  stackedImbalance: "indicatorAlerts",
  cluster: "indicatorAlerts",
  dom: "indicatorAlerts",
  iceberg: "indicatorAlerts",
  calendar: "calendarAlerts",
};

/** Telegram HTML escaping: "&" first, then "<" and ">". */
export function escapeTelegramHtml(value: unknown): string {
  return String(value).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

let source: TelegramSource | null = null;
let mountedAt: number | null = null;
let dedup = new Map<string, number>();

/** Reads the stored duplicate map, keeping only pairs younger than the window. */
export function loadDedupMap(now: number): Map<string, number> {
  const out = new Map<string, number>();
  const text = readKey(TG_DEDUP_KEY);
  if (!text) return out;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return out;
  }
  if (!Array.isArray(value)) return out;
  for (const pair of value) {
    if (!Array.isArray(pair) || pair.length !== 2) continue;
    const [key, time] = pair;
    if (typeof key !== "string" || typeof time !== "number" || !Number.isFinite(time)) continue;
    if (now - time < TG_DEDUP_WINDOW_MS) out.set(key, time);
  }
  return out;
}

/** The root mounted: the start gate opens 15 s after `now`; the duplicate map is read from storage. */
export function markAlertHubMounted(src: TelegramSource, now: number = Date.now()): void {
  source = src;
  mountedAt = now;
  dedup = loadDedupMap(now);
}

/** The root went away: nothing is sent until the next mount. */
export function markAlertHubUnmounted(): void {
  source = null;
  mountedAt = null;
}

export function dedupKey(kind: string, title: string, body: string): string {
  return `${kind}::${title}::${body.slice(0, DEDUP_BODY_CHARS)}`;
}

function timeText(date: Date): string {
  return date.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

/** The six-line message; `title` and `body` arrive escaped by their producer. */
export function telegramMessage(kind: string, title: string, body: string, t: (key: string) => string, at: Date = new Date()): string {
  const head = KIND_HEADERS[kind];
  const icon = head ? head.icon : "🔔";
  const header = head ? t(head.key) : kind.toUpperCase();
  return [`${icon} <b>${escapeTelegramHtml(header)}</b>`, RULE, title, body, "", `🕐 <i>${escapeTelegramHtml(timeText(at))}</i>`].join("\n");
}

function filteredOut(config: AppConfig, kind: string): boolean {
  const filter = config.telegramFilter;
  if (!isObject(filter)) return false;
  const member = FILTER_MEMBER[kind];
  return member !== undefined && filter[member] === false;
}

function storeDedup(): void {
  writeKey(TG_DEDUP_KEY, JSON.stringify([...dedup.entries()]));
}

/** Sends one alert to the configured chat in the background, unless a gate holds it back. */
export function sendTelegramAlert(kind: string, title: string, body: string): void {
  if (!source || mountedAt === null) return;
  const config = source.config();
  const token = secretOf(config, "telegramBotToken");
  const chatId = config.telegramChatId;
  if (config.telegramEnabled !== true || !token || typeof chatId !== "string" || chatId === "") return;
  const now = Date.now();
  if (now - mountedAt < TG_START_GATE_MS) return;
  if (filteredOut(config, kind)) return;

  const key = dedupKey(kind, title, body);
  for (const [k, time] of dedup) if (now - time > TG_DEDUP_WINDOW_MS) dedup.delete(k);
  if (dedup.has(key)) return;
  dedup.set(key, now);
  storeDedup();

  const text = telegramMessage(kind, title, body, source.t, new Date(now));
  invoke("send_telegram_message", { token, chatId, text }).catch((error: unknown) => {
    console.error("Telegram send failed:", error);
  });
}

/** The settings' write of one `telegramFilter` switch; the other switches stay as held. */
export function withTelegramFilterKey(config: AppConfig, key: TelegramFilterKey, value: boolean): AppConfig {
  return { ...config, telegramFilter: { ...config.telegramFilter, [key]: value } };
}

// A recording AlertHost for the hub's tests: the configuration lives in a plain
// reference, and every toast, log entry, sound and configuration write is kept; and
// the per-test surroundings (clock, storage, a backend that takes every send).

import { afterEach, beforeEach, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { configWith } from "../config/fixtures";
import type { AppConfig } from "../config/schema";
import { MemoryStore, setStore } from "../platform/storage";
import en from "../platform/i18n/en.json";
import type { AlertToastItem } from "../platform/notices/toastModel";
import { formatAlertPrice } from "./alertFormat";
import type { AlertHost } from "./host";
import type { NotificationEntry } from "./notifications";
import { markAlertHubMounted, markAlertHubUnmounted } from "./telegramAlerts";

// The English alert texts as the hub's messages are meant to read them; the tests
// use these so that they do not depend on the wording of the shipped dictionary.
const ALERT_TEXTS: Record<string, string> = {
  "alert.siTested": "Stacked imbalance tested",
  "alert.clusterVolume": "Volume",
  "alert.clusterTrades": "Trades",
  "alert.clusterDeltaPlus": "Delta+",
  "alert.clusterDeltaMinus": "Delta−",
  "alert.icebergBid": "Bid",
  "alert.icebergAsk": "Ask",
  "alert.icebergInline": "Iceberg",
  "alert.absorbed": "absorbed",
  "alert.refills": "refills",
  "alert.drawingAlert": "Alert on drawing",
  "alert.drawingAlertTg": "Alert",
  "alert.priceAlert": "Alert",
  "alert.priceAbove": "above",
  "alert.priceBelow": "below",
  "alert.priceCrossing": "crossed",
  "alert.priceHeader": "PRICE ALERT",
  "alert.fvgHeader": "FVG",
  "alert.clusterHeader": "CLUSTER",
  "alert.domHeader": "DOM",
  "alert.indicatorHeader": "INDICATOR",
  "alert.calendarHeader": "CALENDAR",
};
const dictionary: Record<string, string> = { ...(en as Record<string, string>), ...ALERT_TEXTS };
export const enText = (key: string): string => dictionary[key] ?? key;

export interface RecordingHost extends AlertHost {
  configRef: { current: AppConfig };
  toasts: AlertToastItem[];
  log: NotificationEntry[];
  sounds: string[];
  writes: AppConfig[];
}

export function recordingHost(config: Record<string, unknown>): RecordingHost {
  const host: RecordingHost = {
    configRef: { current: configWith(config) },
    toasts: [],
    log: [],
    sounds: [],
    writes: [],
    setConfig: (next) => {
      host.configRef.current = next;
      host.writes.push(next);
    },
    appendToast: (toast) => host.toasts.push(toast),
    appendNotification: (entry) => host.log.push(entry),
    playAlertSound: (name = "default") => host.sounds.push(name),
    t: enText,
    formatAlertPrice,
  };
  return host;
}

export interface HubHarness {
  fake: FakeBridge;
  /** A host with Telegram on and its sender mounted a minute before `now`. */
  setup(config?: Record<string, unknown>): RecordingHost;
  /** The lines of every Telegram text sent so far. */
  sentLines(): string[][];
}

/** Registers per-test set-up: fake clock at `now`, in-memory storage, a backend answering every send. */
export function alertHubHarness(now: number): HubHarness {
  const h: HubHarness = {
    fake: undefined as unknown as FakeBridge,
    setup(config = {}) {
      const host = recordingHost({ telegramEnabled: true, telegramBotToken: "1:A", telegramChatId: "-100", ...config });
      markAlertHubMounted({ config: () => host.configRef.current, t: host.t }, now - 60_000);
      return host;
    },
    sentLines: () => h.fake.calls("send_telegram_message").map((c) => (c.args as { text: string }).text.split("\n")),
  };
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
    setStore(new MemoryStore());
    h.fake = installFakeBridge().answer("send_telegram_message", null);
  });
  afterEach(() => {
    markAlertHubUnmounted();
    setStore(null);
    vi.useRealTimers();
  });
  return h;
}

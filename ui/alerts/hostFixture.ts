// A recording AlertHost for the hub's tests: the configuration lives in a plain
// reference, and every toast, log entry, sound and configuration write is kept
// (texts from the shipped English dictionary); and
// the per-test surroundings (clock, storage, a backend that takes every send).

import { afterEach, beforeEach, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { configWith } from "../config/fixtures";
import type { AppConfig } from "../config/schema";
import { MemoryStore, setStore } from "../platform/storage";
import { makeTranslate } from "../platform/i18n/translate";
import type { AlertToastItem } from "../platform/notices/toastModel";
import { formatAlertPrice } from "./alertFormat";
import type { AlertHost } from "./host";
import type { NotificationEntry } from "./notifications";
import { markAlertHubMounted, markAlertHubUnmounted } from "./telegramAlerts";

export const enText = makeTranslate("en");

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
    updateConfig: (edit) => {
      const next = edit(host.configRef.current);
      if (next === host.configRef.current) return;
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

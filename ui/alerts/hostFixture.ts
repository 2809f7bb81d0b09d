// A recording AlertHost for the hub's tests: the configuration lives in a plain
// reference, and every toast, log entry, sound and configuration write is kept.

import type { AppConfig } from "../shell/config/configStore";
import en from "../shell/i18n/en.json";
import type { AlertToastItem } from "../shell/notices/toastModel";
import { formatAlertPrice } from "./alertFormat";
import type { AlertHost } from "./host";
import type { NotificationEntry } from "./notifications";

export interface RecordingHost extends AlertHost {
  configRef: { current: AppConfig };
  toasts: AlertToastItem[];
  log: NotificationEntry[];
  sounds: string[];
  writes: AppConfig[];
}

export function recordingHost(config: Partial<AppConfig> & Record<string, unknown>): RecordingHost {
  const host: RecordingHost = {
    configRef: { current: { version: 2, tabs: [], ...config } as AppConfig },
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
    t: (key) => (en as Record<string, string>)[key] ?? key,
    formatAlertPrice,
  };
  return host;
}

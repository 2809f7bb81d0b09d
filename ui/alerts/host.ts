// What the application root lends the alert hub and the calendar alerts: the
// latest configuration and its functional update (which also schedules the
// debounced save),
// append access to the toast list and the notification log, the sound player, the
// translation of the current language and the alert price formatter.

import type { AppConfig } from "../config/schema";
import type { AlertToastItem } from "../platform/notices/toastModel";
import type { NotificationEntry } from "./notifications";

export interface AlertHost {
  /** Always the newest configuration. */
  configRef: { readonly current: AppConfig };
  /**
   * Applies `edit` to the newest configuration at the moment of the call, so edits made
   * meanwhile are kept; a result that is the same object as its argument changes nothing,
   * anything else becomes the live configuration and goes to the debounced save.
   */
  updateConfig: (edit: (current: AppConfig) => AppConfig) => void;
  appendToast: (toast: AlertToastItem) => void;
  appendNotification: (entry: NotificationEntry) => void;
  playAlertSound: (name?: string) => void;
  t: (key: string) => string;
  formatAlertPrice: (value: number) => string;
}

/** Plays `sound` unless the newest configuration switched the alert sounds off. */
export function playIfAllowed(host: AlertHost, sound: string): void {
  if (host.configRef.current.alertSounds !== false) host.playAlertSound(sound);
}

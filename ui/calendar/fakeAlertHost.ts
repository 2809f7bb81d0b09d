// Test support: an alert host that records what the calendar alerts raise.

import { vi } from "vitest";
import type { AlertHost } from "../alerts/host";
import { configWith } from "../config/fixtures";
import { makeTranslate } from "../platform/i18n/translate";

export function fakeAlertHost(fields: Record<string, unknown>) {
  return {
    configRef: { current: configWith(fields) },
    updateConfig: vi.fn(),
    appendToast: vi.fn(),
    appendNotification: vi.fn(),
    playAlertSound: vi.fn(),
    t: makeTranslate("en"),
    formatAlertPrice: String,
  } satisfies AlertHost;
}

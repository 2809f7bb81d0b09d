// The demo start (`scripts/run --demo`): the page opened with `demo=1` skips the
// start-up screen and opens one live chart tab on the Zuv connector, whose key the
// demo has stored in the backend.

import { defaultTab } from "../config/defaults";
import type { AppConfig } from "../config/schema";

export const DEMO_TAB_ID = "demo-tab";

export function isDemoStart(href: string = globalThis.location?.href ?? ""): boolean {
  try {
    return new URL(href).searchParams.get("demo") === "1";
  } catch {
    return false;
  }
}

/**
 * The configuration with one Zuv chart tab in front and the Zuv connector on. A
 * demo tab stored by an earlier demo start keeps its view, alerts and settings.
 */
export function demoConfig(base: AppConfig): AppConfig {
  const stored = base.tabs.find((t) => t.id === DEMO_TAB_ID);
  const tab = stored ? { ...stored, connectorId: "zuv", exchange: "binancef" } : {
    ...defaultTab(DEMO_TAB_ID),
    connectorId: "zuv",
    exchange: "binancef",
    symbol: "BTCUSDT",
    interval: "1m",
    presetId: "candles",
    presetConfig: {},
    historyDays: 1,
    label: "BTCUSDT 1m",
  };
  return {
    ...base,
    tabs: [tab, ...base.tabs.filter((t) => t.id !== tab.id && t.type !== "chart")],
    connectors: [
      { id: "zuv", enabled: true },
      { id: "streaming", enabled: false },
    ],
  };
}

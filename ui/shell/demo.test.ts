import { describe, expect, it } from "vitest";
import { defaultConfig } from "../config/defaults";
import { DEMO_TAB_ID, demoConfig, isDemoStart } from "./demo";

describe("demo start", () => {
  it.each([
    ["http://127.0.0.1:5/?token=ab&demo=1", true],
    ["http://127.0.0.1:5/?token=ab", false],
    ["http://127.0.0.1:5/?demo=0", false],
    ["not a url", false],
  ])("%s is a demo start: %s", (href, yes) => expect(isDemoStart(href)).toBe(yes));

  it("opens one Zuv chart tab with the Zuv connector on, and keeps a stored demo tab's view", () => {
    const fresh = demoConfig(defaultConfig());
    expect(fresh.tabs.map((t) => [t.id, t.connectorId, t.symbol, t.interval, t.presetId])).toEqual([[DEMO_TAB_ID, "zuv", "BTCUSDT", "1m", "candles"]]);
    expect(fresh.connectors).toEqual([
      { id: "zuv", enabled: true },
      { id: "streaming", enabled: false },
    ]);
    const range = { x: { min: 1, max: 2 }, y: { min: 3, max: 4 } };
    // a reload loads the stored tab on the streaming connector
    const stored = { ...fresh, tabs: [{ ...fresh.tabs[0], connectorId: "streaming", chartVisibleRange: range, zoomLock: true }] };
    const again = demoConfig(stored);
    expect(again.tabs[0]).toMatchObject({ connectorId: "zuv", chartVisibleRange: range, zoomLock: true });
  });
});

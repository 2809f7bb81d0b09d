import { describe, expect, it } from "vitest";
import { createPanelStore, type PanelKind } from "./panelStore";

describe("panel store", () => {
  it("keeps one tab per panel and tells its listeners about changes only", () => {
    const store = createPanelStore();
    const seen: string[] = [];
    const stop = store.subscribe(() => seen.push(JSON.stringify(store.targets())));
    const steps: [string, () => void, Partial<Record<PanelKind, string | null>>][] = [
      ["open settings for t1", () => store.open("settings", "t1"), { settings: "t1" }],
      ["open drawing for t2", () => store.open("drawing", "t2"), { settings: "t1", drawing: "t2" }],
      ["move settings to t2", () => store.open("settings", "t2"), { settings: "t2", drawing: "t2" }],
      ["close settings", () => store.close("settings"), { drawing: "t2" }],
    ];
    for (const [name, step, open] of steps) {
      step();
      expect(store.targets(), name).toEqual({ settings: null, indicators: null, alerts: null, drawing: null, tpo: null, themeBar: null, ...open });
    }
    expect(seen).toHaveLength(steps.length);

    // nothing changes: the same snapshot, no call
    const before = store.targets();
    store.open("drawing", "t2");
    store.close("alerts");
    expect(store.targets()).toBe(before);
    expect(seen).toHaveLength(steps.length);

    stop();
    store.close("drawing");
    expect(seen).toHaveLength(steps.length);
    expect(store.targets().drawing).toBeNull();
  });

  it("keeps the alerts panel's prefill until it opens again or closes", () => {
    const store = createPanelStore();
    store.open("alerts", "t1", { price: 101.5, condition: "" });
    expect(store.alertPrefill()).toEqual({ price: 101.5, condition: "above" });
    store.open("alerts", "t1");
    expect(store.alertPrefill()).toBeNull();
    store.open("alerts", "t1", { price: 99, condition: "below" });
    store.close("alerts");
    expect(store.alertPrefill()).toBeNull();
    store.open("alerts", "t1", { price: NaN, condition: "above" });
    expect(store.alertPrefill()).toBeNull();
  });

  it("keeps each tab's iceberg marks and the same list while they do not change", () => {
    const store = createPanelStore();
    let calls = 0;
    store.subscribe(() => calls++);
    store.setIcebergs("t1", [{ side: "bid", price: 100 }]);
    const first = store.icebergs("t1");
    store.setIcebergs("t1", [{ side: "bid", price: 100 }]);
    expect(store.icebergs("t1")).toBe(first);
    expect(calls).toBe(1);
    expect(store.icebergs("t2")).toEqual([]);
    store.setIcebergs("t1", []);
    expect(store.icebergs("t1")).toEqual([]);
    expect(calls).toBe(2);
  });
});

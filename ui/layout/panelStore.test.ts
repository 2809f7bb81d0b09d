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
      expect(store.targets(), name).toEqual({ settings: null, indicators: null, alerts: null, drawing: null, ...open });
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
});

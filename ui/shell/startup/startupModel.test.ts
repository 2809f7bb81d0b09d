import { describe, expect, it } from "vitest";
import { defaultConfig, defaultTab } from "../../config/defaults";
import type { Workspace } from "../../config/workspaces";
import {
  applyWorkspaceChoice,
  buildSteps,
  formOf,
  missingKey,
  preloadItems,
  preselectWorkspace,
  progressAfter,
  startBlocker,
  workspaceConnectors,
} from "./startupModel";

const ws = (id: string, config = "{}"): Workspace => ({ id, name: id, config, createdAt: 1, updatedAt: 1 });
const empty = formOf(undefined);

describe("start-up screen rules", () => {
  it("preselects the active workspace over the last session", () => {
    expect(preselectWorkspace("w1", [ws("__last_session__")])).toBe("w1");
    expect(preselectWorkspace(null, [ws("w1"), ws("__last_session__")])).toBe("__last_session__");
    expect(preselectWorkspace(null, [])).toBe("");
  });

  it("takes switches and form fields from a workspace's connectors", () => {
    const list = workspaceConnectors(ws("a", JSON.stringify({ connectors: [{ id: "streaming", enabled: true, endpoint: "http://s" }] })));
    expect(workspaceConnectors(ws("b", "{nope"))).toBeNull();
    const out = applyWorkspaceChoice(list!, { zuv: { ...empty, apiKey: "k" }, streaming: { ...empty, wsUrl: "ws://old" } });
    expect(out.switches).toEqual({ zuv: false, streaming: true });
    expect(out.forms).toEqual({ zuv: { apiKey: "k", endpoint: "", wsUrl: "" }, streaming: { apiKey: "", endpoint: "http://s", wsUrl: "ws://old" } });
  });

  it.each([
    [{}, {}, "noConnectors"],
    [{ zuv: true }, { zuv: { ...empty, apiKey: "   " } }, "fillSettings"],
    [{ zuv: true }, { zuv: { ...empty, apiKey: "k" } }, null],
    [{ streaming: true }, { streaming: empty }, "fillSettings"],
    [{ streaming: true, zuv: false }, { streaming: { ...empty, endpoint: "http://x" } }, null],
  ])("start with %j and %j: %s", (switches, forms, want) => {
    expect(startBlocker(switches, forms)).toBe(want);
  });

  it("shows the key badge only while no key is known", () => {
    expect(missingKey("zuv", { id: "zuv", enabled: true }, { ...empty, apiKey: " " })).toBe(true);
    expect(missingKey("zuv", { id: "zuv", enabled: true, apiKey: "k" }, empty)).toBe(false);
    expect(missingKey("streaming", undefined, empty)).toBe(false);
  });

  it("builds five steps for two connectors; progress counts halves", () => {
    const steps = buildSteps(["ZUV", "Сервер"], (k) => ({ "startup.connecting": "Connecting to", "startup.loadingSymbols": "Loading symbols", "startup.ready": "Ready" })[k] ?? k);
    expect(steps.map((s) => s.label)).toEqual(["Connecting to ZUV…", "Loading symbols (ZUV)…", "Connecting to Сервер…", "Loading symbols (Сервер)…", "Ready"]);
    expect(steps.every((s) => s.status === "pending")).toBe(true);
    expect(progressAfter(0, "done", 5)).toBe(0.2);
    expect(progressAfter(1, "active", 5)).toBe(0.3);
    expect(progressAfter(4, "done", 5)).toBe(1);
  });

  it("preloads each exchange and symbol once, only with a streaming endpoint", () => {
    const tabs = [
      { ...defaultTab("a"), exchange: "binance", interval: "1h", historyDays: 5 },
      { ...defaultTab("b"), exchange: "binance", interval: "5m" },
      { ...defaultTab("c"), exchange: "binance", type: "profiles-tab" as const, symbol: "ETHUSDT" },
      { ...defaultTab("d") },
    ];
    const config = { ...defaultConfig(), tabs, connectors: [{ id: "streaming", enabled: true, endpoint: "http://s" }] };
    expect(preloadItems(config)).toEqual([{ serverUrl: "http://s", exchange: "binance", symbol: "BTCUSDT", tf: "1h", days: 5 }]);
    expect(preloadItems({ ...config, connectors: [{ id: "streaming", enabled: true }] })).toEqual([]);
  });
});

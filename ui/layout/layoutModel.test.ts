import { describe, expect, it, vi } from "vitest";
import { configWith, tabWith } from "../config/fixtures";
import type { DockNode, DockPane, DockSplit } from "../config/schema";
import {
  childWidthCss,
  horizontalDragShares,
  migrateOffInactive,
  minTreeWidth,
  priorityChildIndex,
  startHorizontalDrag,
  tabsById,
  verticalDragShares,
  windowSteps,
  type ConnectorStatus,
} from "./layoutModel";

const tabs = tabsById([
  tabWith({ id: "c1", type: "chart", presetId: "x" }),
  tabWith({ id: "c2", type: "chart", presetId: "x" }),
  tabWith({ id: "hm", type: "chart", presetId: "heatmap" }),
  tabWith({ id: "dom", type: "dom-tab" }),
  tabWith({ id: "cal", type: "economic-calendar-tab" }),
  tabWith({ id: "note", type: "notifications-tab" }),
  tabWith({ id: "tpo", type: "profiles-tab" }),
]);
const pane = (tabIds: string[], activeTabId?: string): DockPane => ({ id: tabIds.join("+"), type: "pane", tabIds, activeTabId });
const split = (direction: "horizontal" | "vertical", children: DockNode[], sizes = children.map(() => 1 / children.length)): DockSplit => ({
  id: "s",
  type: "split",
  direction,
  children,
  sizes,
});

describe("minimum widths", () => {
  it.each<[string, DockNode, number]>([
    ["chart shown", pane(["c1", "dom"], "c1"), 1350],
    ["order book shown", pane(["c1", "dom"], "dom"), 430],
    ["no shown tab: the first", pane(["cal", "c1"]), 350],
    ["unknown tab counts as chart", pane(["gone"]), 1350],
    ["heatmap chart", pane(["hm"]), 800],
    ["two charts side by side", split("horizontal", [pane(["c1"]), pane(["c2"])]), 2704],
    ["chart over calendar", split("vertical", [pane(["c1"]), pane(["cal"])]), 1350],
    ["three side by side", split("horizontal", [pane(["note"]), pane(["cal"]), pane(["tpo"])]), 430 + 350 + 750 + 8],
  ])("%s", (_, node, want) => expect(minTreeWidth(node, tabs)).toBe(want));

  it.each<[string, DockSplit, number]>([
    ["a chart pane", split("horizontal", [pane(["cal"]), pane(["c1"])]), 1],
    ["a split holding a chart", split("horizontal", [pane(["cal"]), split("vertical", [pane(["note"]), pane(["c2"])]), pane(["tpo"])]), 1],
    ["else the widest need", split("horizontal", [pane(["cal"]), pane(["tpo"]), pane(["note"])]), 1],
  ])("the priority child is %s", (_, s, want) => expect(priorityChildIndex(s, tabs)).toBe(want));
});

describe("splitter moves", () => {
  // calendar 500 | notifications 500 | chart 1500 (the priority child)
  const three = split("horizontal", [pane(["cal"]), pane(["note"]), pane(["c1"])], [0.2, 0.2, 0.6]);
  const drag = startHorizontalDrag(three, 2500 + 8);

  it.each<[string, number, number[] | null]>([
    ["within the minimums", 50, [550, 450, 1500]],
    ["the right neighbour stops at its minimum", 200, [570, 430, 1500]],
    ["the left neighbour stops at its minimum", -300, [350, 650, 1500]],
  ])("%s", (_, d, widths) => {
    const got = horizontalDragShares(three, drag, 0, d, tabs);
    expect(got?.map((s) => Math.round(s * 2500))).toEqual(widths);
  });

  it("stops a move towards a chart pane where it would fall under 1350 px", () => {
    const two = split("horizontal", [pane(["cal"]), pane(["c1"])], [0.25, 0.75]);
    const d2 = startHorizontalDrag(two, 2004);
    expect(horizontalDragShares(two, d2, 0, 100, tabs)?.map((s) => Math.round(s * 2000))).toEqual([600, 1400]);
    expect(horizontalDragShares(two, d2, 0, 300, tabs)?.map((s) => Math.round(s * 2000))).toEqual([650, 1350]);
    // the pair cannot hold both minimums at all
    const narrow = startHorizontalDrag(two, 1500);
    expect(horizontalDragShares(two, narrow, 0, 10, tabs)).toBeNull();
  });

  it("ignores a move that leaves the priority child under its minimum", () => {
    // chart 1000 (already under its minimum) | calendar 500 | notifications 500
    const squeezed = split("horizontal", [pane(["c1"]), pane(["cal"]), pane(["note"])], [0.5, 0.25, 0.25]);
    expect(horizontalDragShares(squeezed, startHorizontalDrag(squeezed, 2008), 1, 10, tabs)).toBeNull();
    const roomy = startHorizontalDrag(squeezed, 3008);
    expect(horizontalDragShares(squeezed, roomy, 1, 10, tabs)?.map((s) => Math.round(s * 3000))).toEqual([1500, 760, 740]);
  });

  it.each<[number[], number, number[] | null]>([
    [[0.5, 0.5], 0.2, [0.7, 0.3]],
    [[0.5, 0.5], 0.6, [0.9, 0.1]],
    [[0.5, 0.5], -0.6, [0.1, 0.9]],
    [[0.3, 0.1, 0.6], -0.5, [0.1, 0.3, 0.6]],
    [[0.1, 0.09, 0.81], 0.01, null],
  ])("vertical %j moved by %f", (sizes, delta, want) => {
    const got = verticalDragShares(sizes, 0, delta);
    if (want === null) expect(got).toBeNull();
    else got?.forEach((v, i) => expect(v).toBeCloseTo(want[i]));
  });

  it("fixes non-priority widths in pixels once measured, in percent before", () => {
    expect(childWidthCss(1, 4, 2, 1004)).toBe("250px");
    expect(childWidthCss(1, 3, 3, 0)).toBe("calc(33.33% - 2.7px)");
  });
});

describe("window steps", () => {
  const facts = (width: number, height: number, monitorWidth: number | null = 1920) => ({ maximized: false, fullscreen: false, monitorWidth, outer: { width, height } });

  it.each<[string, number, ReturnType<typeof facts>, unknown[]]>([
    ["large enough", 1350, facts(1600, 900), [{ kind: "setMinSize", width: 1350, height: 500 }]],
    ["too narrow", 1354, facts(1300, 400), [{ kind: "setMinSize", width: 1354, height: 500 }, { kind: "setSize", width: 1354, height: 500 }]],
    ["wider than the monitor", 2704, facts(1600, 900), [{ kind: "setMinSize", width: 1920, height: 500 }, { kind: "maximize" }]],
    ["no monitor reported", 2704, facts(1600, 900, null), [{ kind: "setMinSize", width: 2704, height: 500 }, { kind: "setSize", width: 2704, height: 900 }]],
  ])("%s", (_, width, f, want) => expect(windowSteps(width, f)).toEqual(want));

  it("does nothing to a maximised or full-screen window", () => {
    expect(windowSteps(5000, { ...facts(100, 100), maximized: true })).toEqual([]);
    expect(windowSteps(5000, { ...facts(100, 100), fullscreen: true })).toEqual([]);
  });
});

describe("tabs off connectors that stopped working", () => {
  const status = (id: string, enabled: boolean, connected: boolean, failed = false): ConnectorStatus => ({ id, enabled, connected, failed });
  const config = configWith({
    tabs: [
      tabWith({ id: "z", connectorId: "zuv", exchange: "bybitf", chartVisibleRange: { x: {}, y: {} }, symbol: "btc/usd" }),
      tabWith({ id: "s", connectorId: "streaming", exchange: "binancef" }),
      tabWith({ id: "none" }),
    ],
  });

  it.each<[string, ConnectorStatus[], Record<string, string | undefined>]>([
    ["zuv switched off", [status("zuv", false, false), status("streaming", true, true)], { z: "streaming", s: "streaming" }],
    ["zuv failed its check", [status("zuv", true, false, true), status("streaming", true, true)], { z: "streaming", s: "streaming" }],
    ["zuv still connecting", [status("zuv", true, false), status("streaming", true, true)], { z: "zuv", s: "streaming" }],
    ["both connected", [status("zuv", true, true), status("streaming", true, true)], { z: "zuv", s: "streaming" }],
  ])("%s", (_, connectors, want) => {
    const log = vi.fn();
    const next = migrateOffInactive(config, connectors, log);
    expect(Object.fromEntries(next.tabs.filter((t) => t.id !== "none").map((t) => [t.id, t.connectorId]))).toEqual(want);
    expect(next.tabs.find((t) => t.id === "none")).toBe(config.tabs[2]);
    if (want.z === "zuv") expect(next).toBe(config);
    else {
      const moved = next.tabs[0];
      expect(moved).not.toHaveProperty("exchange");
      expect(moved).not.toHaveProperty("chartVisibleRange");
      expect(moved.symbol).toBe("btc/usd");
      expect(log).toHaveBeenCalledWith("[DockableLayout] migrate tab z: zuv → streaming");
    }
  });

  it("changes nothing while no connector is active", () => {
    expect(migrateOffInactive(config, [status("zuv", false, false), status("streaming", true, false, true)])).toBe(config);
  });
});

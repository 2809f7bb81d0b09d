import { describe, expect, it } from "vitest";
import type { DockNode, DockPane, DockSplit } from "../config/schema";
import {
  activateTab,
  addTabToPane,
  collectTabIds,
  createPane,
  dropZoneAt,
  findPane,
  insertTabAfter,
  moveTabToZone,
  newDockId,
  nodeAtPath,
  normalizeSizes,
  removeNodeAtPath,
  removeTabFromPane,
  reorderTab,
  replaceAtPath,
  setSplitSizes,
  syncDockTree,
  type DropZone,
} from "./dockTree";

const pane = (id: string, tabIds: string[], activeTabId = tabIds[0]): DockPane =>
  activeTabId === undefined ? { id, type: "pane", tabIds } : { id, type: "pane", tabIds, activeTabId };
const split = (id: string, direction: "horizontal" | "vertical", children: DockNode[], sizes: number[]): DockSplit => ({
  id,
  type: "split",
  direction,
  children,
  sizes,
});

// A: [a1 a2] | ( B: [b1] / C: [c1 c2] ), shares 0.6 / 0.4 and 0.25 / 0.75
const tree = (): DockSplit =>
  split("root", "horizontal", [pane("A", ["a1", "a2"]), split("right", "vertical", [pane("B", ["b1"]), pane("C", ["c1", "c2"], "c2")], [0.25, 0.75])], [0.6, 0.4]);

/** The tree without its generated ids, for comparing shapes. */
function shape(n: DockNode): unknown {
  if (n.type === "pane") return { tabs: n.tabIds, active: n.activeTabId };
  return { dir: n.direction, sizes: n.sizes, children: n.children.map(shape) };
}

describe("ids and lookups", () => {
  it("makes distinct ids of the dock-{ms}-{n} form and panes whose first tab is shown", () => {
    const a = newDockId();
    const b = newDockId();
    expect(a).toMatch(/^dock-\d+-[0-9a-z]+$/);
    expect(a).not.toBe(b);
    expect(createPane(["x", "y"])).toMatchObject({ type: "pane", tabIds: ["x", "y"], activeTabId: "x" });
    expect(createPane([])).not.toHaveProperty("activeTabId");
  });

  it("walks paths and lists tabs depth first", () => {
    const t = tree();
    expect(collectTabIds(t)).toEqual(["a1", "a2", "b1", "c1", "c2"]);
    expect((nodeAtPath(t, [1, 1]) as DockPane).id).toBe("C");
    expect(nodeAtPath(t, [0, 0])).toBeNull();
    expect(nodeAtPath(t, [5])).toBeNull();
    expect(findPane(t, "C")?.path).toEqual([1, 1]);
    const p = pane("Z", ["z"]);
    expect(replaceAtPath(t, [], p)).toBe(p);
    expect(replaceAtPath(t, [0, 3], p)).toBe(t);
  });
});

describe("edits that do not apply return the same object", () => {
  const t = tree();
  it.each<[string, (n: DockNode) => DockNode]>([
    ["activate a tab the pane lacks", (n) => activateTab(n, "A", "b1")],
    ["activate the shown tab", (n) => activateTab(n, "A", "a1")],
    ["activate in an unknown pane", (n) => activateTab(n, "Q", "a1")],
    ["reorder onto itself", (n) => reorderTab(n, "A", "a1", "a1", "after")],
    ["reorder across panes", (n) => reorderTab(n, "A", "a1", "b1", "before")],
    ["insert after a missing tab", (n) => insertTabAfter(n, "A", "zz", "new")],
    ["add through a path to a split", (n) => addTabToPane(n, [1], "x")],
    ["add the shown tab again", (n) => addTabToPane(n, [0], "a1")],
    ["remove a tab the pane lacks", (n) => removeTabFromPane(n, "A", "c1")],
    ["remove at the root path", (n) => removeNodeAtPath(n, [])],
    ["set sizes through a path to a pane", (n) => setSplitSizes(n, [0], [1, 2])],
    ["drop on an unknown pane", (n) => moveTabToZone(n, "Q", "a1", "left")],
  ])("%s", (_, op) => expect(op(t)).toBe(t));
});

describe("edits", () => {
  it("reorders within a pane without changing the shown tab", () => {
    const t = split("s", "horizontal", [pane("A", ["a", "b", "c"], "b")], [1]);
    expect(shape(reorderTab(t, "A", "a", "c", "after"))).toMatchObject({ children: [{ tabs: ["b", "c", "a"], active: "b" }] });
    expect(shape(reorderTab(t, "A", "c", "a", "before"))).toMatchObject({ children: [{ tabs: ["c", "a", "b"], active: "b" }] });
  });

  it("inserts a copy after its source and shows it; keeps untouched subtrees shared", () => {
    const t = tree();
    const next = insertTabAfter(t, "A", "a1", "copy") as DockSplit;
    expect(shape(next.children[0])).toEqual({ tabs: ["a1", "copy", "a2"], active: "copy" });
    expect(next.children[1]).toBe(t.children[1]);
  });

  it("removing the shown tab shows the first remaining one", () => {
    const next = removeTabFromPane(tree(), "C", "c2") as DockSplit;
    expect(shape((next.children[1] as DockSplit).children[1])).toEqual({ tabs: ["c1"], active: "c1" });
  });

  it("an emptied pane leaves its split, whose others keep their proportions; the last child keeps share 1", () => {
    const three = split("s", "horizontal", [pane("A", ["a"]), pane("B", ["b"]), pane("C", ["c"])], [0.2, 0.3, 0.5]);
    const two = removeTabFromPane(three, "A", "a") as DockSplit;
    expect(two.id).toBe("s");
    expect(two.sizes[0]).toBeCloseTo(0.375);
    expect(two.sizes[1]).toBeCloseTo(0.625);
    const nested = split("outer", "vertical", [pane("X", ["x"]), split("inner", "horizontal", [pane("A", ["a"]), pane("B", ["b"])], [0.5, 0.5])], [0.5, 0.5]);
    const one = removeTabFromPane(nested, "A", "a");
    expect(shape(one)).toEqual({ dir: "vertical", sizes: [0.5, 0.5], children: [{ tabs: ["x"], active: "x" }, { dir: "horizontal", sizes: [1], children: [{ tabs: ["b"], active: "b" }] }] });
    expect(shape(removeTabFromPane(one, "B", "b"))).toEqual({ dir: "vertical", sizes: [1], children: [{ tabs: ["x"], active: "x" }] });
  });

  it("never removes the root pane", () => {
    const root = pane("R", ["only"]);
    expect(removeTabFromPane(root, "R", "only")).toBe(root);
  });
});

describe("normalizeSizes", () => {
  it.each<[unknown[], number, number[]]>([
    [[0, -1, NaN], 3, [1 / 3, 1 / 3, 1 / 3]],
    [[2], 3, [0.5, 0.25, 0.25]],
    [[1, 3, 9], 2, [0.25, 0.75]],
    [["x", Infinity, 1], 3, [0, 0, 1]],
    [[], 0, []],
  ])("%j for %i children", (sizes, n, want) => {
    const got = normalizeSizes(sizes, n);
    expect(got).toHaveLength(want.length);
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i]));
  });

  it("is what setSplitSizes stores", () => {
    expect((setSplitSizes(tree(), [1], [3, 1]) as DockSplit).children[1]).toMatchObject({ sizes: [0.75, 0.25] });
  });
});

describe("moveTabToZone", () => {
  it("centre of its own pane only shows it; centre of another appends and shows it there, the emptied pane goes", () => {
    const t = tree();
    expect(shape((moveTabToZone(t, "A", "a2", "center") as DockSplit).children[0])).toEqual({ tabs: ["a1", "a2"], active: "a2" });
    const moved = moveTabToZone(t, "C", "b1", "center");
    expect(shape(moved)).toEqual({
      dir: "horizontal",
      sizes: [0.6, 0.4],
      children: [{ tabs: ["a1", "a2"], active: "a1" }, { dir: "vertical", sizes: [1], children: [{ tabs: ["c1", "c2", "b1"], active: "b1" }] }],
    });
  });

  it.each<[DropZone, string, [string, string]]>([
    ["left", "horizontal", ["new", "C"]],
    ["right", "horizontal", ["C", "new"]],
    ["top", "vertical", ["new", "C"]],
    ["bottom", "vertical", ["C", "new"]],
  ])("a side drop (%s) nests a new %s split in the target's place, the parent's shares unchanged", (zone, dir, order) => {
    const t = tree();
    const next = moveTabToZone(t, "C", "a2", zone) as DockSplit;
    expect(next.sizes).toEqual([0.6, 0.4]);
    const right = next.children[1] as DockSplit;
    expect(right.sizes).toEqual([0.25, 0.75]);
    const nested = right.children[1] as DockSplit;
    expect(nested).toMatchObject({ type: "split", direction: dir, sizes: [0.5, 0.5] });
    const ids = nested.children.map((c) => (c.id === "C" ? "C" : "new"));
    expect(ids).toEqual(order);
    const fresh = nested.children.find((c) => c.id !== "C") as DockPane;
    expect(fresh).toMatchObject({ tabIds: ["a2"], activeTabId: "a2" });
    expect(fresh.id).toMatch(/^dock-/);
  });

  it("a left drop inside a horizontal split nests a horizontal split too", () => {
    const t = split("s", "horizontal", [pane("A", ["a", "x"]), pane("B", ["b"])], [0.3, 0.7]);
    const next = moveTabToZone(t, "B", "x", "left") as DockSplit;
    expect(next.sizes).toEqual([0.3, 0.7]);
    expect(next.children[1]).toMatchObject({ type: "split", direction: "horizontal", sizes: [0.5, 0.5] });
  });

  it("the only tab of a non-root pane dropped on its own side docks along the whole workspace", () => {
    const t = tree();
    const next = moveTabToZone(t, "B", "b1", "top") as DockSplit;
    expect(next).toMatchObject({ type: "split", direction: "vertical", sizes: [0.5, 0.5] });
    expect(next.children[0]).toMatchObject({ tabIds: ["b1"] });
    expect(shape(next.children[1])).toEqual({
      dir: "horizontal",
      sizes: [0.6, 0.4],
      children: [{ tabs: ["a1", "a2"], active: "a1" }, { dir: "vertical", sizes: [1], children: [{ tabs: ["c1", "c2"], active: "c2" }] }],
    });
  });

  it("the only tab of the root pane dropped on its side changes nothing", () => {
    const root = pane("R", ["only"]);
    for (const zone of ["left", "right", "top", "bottom"] as const) expect(moveTabToZone(root, "R", "only", zone)).toBe(root);
  });
});

describe("syncDockTree", () => {
  it("drops stale tabs (collapsing emptied panes) and appends new ones unshown to the first pane", () => {
    const next = syncDockTree(tree(), ["a1", "a2", "c1", "c2", "n1", "n2"]);
    expect(shape(next)).toEqual({
      dir: "horizontal",
      sizes: [0.6, 0.4],
      children: [{ tabs: ["a1", "a2", "n1", "n2"], active: "a1" }, { dir: "vertical", sizes: [1], children: [{ tabs: ["c1", "c2"], active: "c2" }] }],
    });
  });

  it("gives a pane without a shown tab the first new one; the same tree when nothing changes", () => {
    const empty = pane("R", [], undefined);
    expect(syncDockTree(empty, ["x", "y"])).toMatchObject({ tabIds: ["x", "y"], activeTabId: "x" });
    const t = tree();
    expect(syncDockTree(t, ["c2", "a1", "b1", "a2", "c1"])).toBe(t);
  });
});

describe("dropZoneAt", () => {
  it.each<[number, number, DropZone]>([
    [0.1, 0.1, "top"],
    [0.1, 0.5, "left"],
    [0.28, 0.72, "center"],
    [0.72, 0.28, "center"],
    [0.9, 0.9, "bottom"],
    [0.9, 0.5, "right"],
    [0.5, 0.73, "bottom"],
    [0.27, 0.5, "left"],
  ])("(%f, %f) is %s", (x, y, zone) => expect(dropZoneAt(x, y)).toBe(zone));
});

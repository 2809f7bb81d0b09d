// The dock tree: splits that divide the working area side by side or stacked, and
// panes that hold a row of tabs of which one is shown. Every operation here is pure:
// it takes a tree and answers a new one that shares the untouched subtrees, or the
// very same object when it does not apply (an id that names nothing, a path that runs
// into a pane or past the children). Nothing here fails.

import type { DockDirection, DockNode, DockPane, DockSplit } from "../config/schema";

export type { DockDirection, DockNode, DockPane, DockSplit };

/** Child indexes from the root to a node; the root's path is empty. */
export type DockPath = readonly number[];
export type DropZone = "top" | "bottom" | "left" | "right" | "center";
export type DropSide = Exclude<DropZone, "center">;
export type ReorderSide = "before" | "after";

export interface Located<T extends DockNode = DockPane> {
  path: number[];
  node: T;
}

let counter = 0;

/** "dock-{ms}-{n}", n counting up in base 36 from the interface's start. */
export function newDockId(): string {
  return `dock-${Date.now()}-${(counter++).toString(36)}`;
}

export function isPane(node: DockNode | null | undefined): node is DockPane {
  return node?.type === "pane";
}

export function createPane(tabIds: readonly string[]): DockPane {
  const pane: DockPane = { id: newDockId(), type: "pane", tabIds: [...tabIds] };
  if (tabIds.length > 0) pane.activeTabId = tabIds[0];
  return pane;
}

function findFirst(root: DockNode, test: (p: DockPane) => boolean, path: number[] = []): Located | null {
  if (isPane(root)) return test(root) ? { path, node: root } : null;
  for (let i = 0; i < root.children.length; i++) {
    const hit = findFirst(root.children[i], test, [...path, i]);
    if (hit) return hit;
  }
  return null;
}

export function findPane(root: DockNode, paneId: string): Located | null {
  return findFirst(root, (p) => p.id === paneId);
}

export function findPaneOfTab(root: DockNode, tabId: string): Located | null {
  return findFirst(root, (p) => p.tabIds.includes(tabId));
}

export function firstPane(root: DockNode): Located | null {
  return findFirst(root, () => true);
}

export function listPanes(root: DockNode): DockPane[] {
  if (isPane(root)) return [root];
  return root.children.flatMap(listPanes);
}

export function collectTabIds(root: DockNode): string[] {
  return listPanes(root).flatMap((p) => p.tabIds);
}

export function nodeAtPath(root: DockNode, path: DockPath): DockNode | null {
  let node: DockNode = root;
  for (const i of path) {
    if (isPane(node) || i < 0 || i >= node.children.length) return null;
    node = node.children[i];
  }
  return node;
}

export function replaceAtPath(root: DockNode, path: DockPath, node: DockNode): DockNode {
  if (path.length === 0) return node;
  if (isPane(root)) return root;
  const [i, ...rest] = path;
  if (i < 0 || i >= root.children.length) return root;
  const child = replaceAtPath(root.children[i], rest, node);
  if (child === root.children[i]) return root;
  const children = root.children.slice();
  children[i] = child;
  return { ...root, children };
}

function withPane(root: DockNode, paneId: string, edit: (p: DockPane) => DockPane): DockNode {
  const hit = findPane(root, paneId);
  if (!hit) return root;
  const next = edit(hit.node);
  return next === hit.node ? root : replaceAtPath(root, hit.path, next);
}

export function activateTab(root: DockNode, paneId: string, tabId: string): DockNode {
  return withPane(root, paneId, (p) => (p.tabIds.includes(tabId) && p.activeTabId !== tabId ? { ...p, activeTabId: tabId } : p));
}

/** Moves `movedId` before or after `targetId` within one pane; the shown tab stays. */
export function reorderTab(root: DockNode, paneId: string, movedId: string, targetId: string, side: ReorderSide): DockNode {
  return withPane(root, paneId, (p) => {
    if (movedId === targetId || !p.tabIds.includes(movedId) || !p.tabIds.includes(targetId)) return p;
    const rest = p.tabIds.filter((id) => id !== movedId);
    const at = rest.indexOf(targetId) + (side === "after" ? 1 : 0);
    rest.splice(at, 0, movedId);
    return { ...p, tabIds: rest };
  });
}

/** Puts `newId` right after `existingId` and shows it. */
export function insertTabAfter(root: DockNode, paneId: string, existingId: string, newId: string): DockNode {
  return withPane(root, paneId, (p) => {
    const at = p.tabIds.indexOf(existingId);
    if (at < 0) return p;
    const tabIds = p.tabIds.filter((id) => id !== newId);
    tabIds.splice(tabIds.indexOf(existingId) + 1, 0, newId);
    return { ...p, tabIds, activeTabId: newId };
  });
}

/** Appends the tab (its place stays when the pane already holds it) and shows it. */
export function addTabToPane(root: DockNode, path: DockPath, tabId: string): DockNode {
  const node = nodeAtPath(root, path);
  if (!isPane(node)) return root;
  const tabIds = node.tabIds.includes(tabId) ? node.tabIds : [...node.tabIds, tabId];
  if (tabIds === node.tabIds && node.activeTabId === tabId) return root;
  return replaceAtPath(root, path, { ...node, tabIds, activeTabId: tabId });
}

/** Takes the tab out of the pane; an emptied pane leaves the tree, unless it is the root. */
export function removeTabFromPane(root: DockNode, paneId: string, tabId: string): DockNode {
  const hit = findPane(root, paneId);
  if (!hit || !hit.node.tabIds.includes(tabId)) return root;
  const pane = hit.node;
  const tabIds = pane.tabIds.filter((id) => id !== tabId);
  if (tabIds.length > 0) {
    const next: DockPane = { ...pane, tabIds };
    if (pane.activeTabId === tabId) next.activeTabId = tabIds[0];
    return replaceAtPath(root, hit.path, next);
  }
  return removeNodeAtPath(root, hit.path);
}

/** Takes a node out of its parent split; a split left empty goes too, the others keep their proportions. */
export function removeNodeAtPath(root: DockNode, path: DockPath): DockNode {
  if (path.length === 0) return root;
  const parentPath = path.slice(0, -1);
  const parent = nodeAtPath(root, parentPath);
  const index = path[path.length - 1];
  if (!parent || isPane(parent) || index < 0 || index >= parent.children.length) return root;
  const children = parent.children.filter((_, i) => i !== index);
  if (children.length === 0) return removeNodeAtPath(root, parentPath);
  const kept = parent.sizes.filter((_, i) => i !== index).slice(0, children.length);
  while (kept.length < children.length) kept.push(0);
  const sum = kept.reduce((a, b) => a + b, 0);
  const sizes = kept.map((s) => s / (sum === 0 ? 1 : sum));
  return replaceAtPath(root, parentPath, { ...parent, children, sizes });
}

/** n shares summing to 1: entries that are not finite and positive count 0, missing ones 1. */
export function normalizeSizes(sizes: readonly unknown[], n: number): number[] {
  const out = sizes.slice(0, Math.max(0, n)).map((v) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0));
  while (out.length < n) out.push(1);
  const total = out.reduce((a, b) => a + b, 0);
  if (total <= 0) return out.map(() => 1 / Math.max(1, n));
  return out.map((v) => v / total);
}

export function setSplitSizes(root: DockNode, path: DockPath, sizes: readonly unknown[]): DockNode {
  const node = nodeAtPath(root, path);
  if (!node || isPane(node)) return root;
  return replaceAtPath(root, path, { ...node, sizes: normalizeSizes(sizes, node.children.length) });
}

const directionOf = (zone: DropSide): DockDirection => (zone === "left" || zone === "right" ? "horizontal" : "vertical");
const paneFirst = (zone: DropSide) => zone === "left" || zone === "top";

function splitOf(pane: DockPane, other: DockNode, zone: DropSide): DockSplit {
  return {
    id: newDockId(),
    type: "split",
    direction: directionOf(zone),
    children: paneFirst(zone) ? [pane, other] : [other, pane],
    sizes: [0.5, 0.5],
  };
}

/** A new split of the pane and the whole root, halved, the pane on the zone's side. */
export function wrapRoot(root: DockNode, pane: DockPane, zone: DropZone): DockNode {
  return splitOf(pane, root, zone === "center" ? "right" : zone);
}

/** The drop of a tab onto a zone of a pane. */
export function moveTabToZone(root: DockNode, targetPaneId: string, tabId: string, zone: DropZone): DockNode {
  const target = findPane(root, targetPaneId);
  if (!target) return root;
  if (zone !== "center" && target.path.length === 0 && target.node.tabIds.length === 1 && target.node.tabIds[0] === tabId)
    return root;
  if (zone === "center") {
    let tree = root;
    const source = findPaneOfTab(tree, tabId);
    if (source && source.node.id !== targetPaneId) tree = removeTabFromPane(tree, source.node.id, tabId);
    const again = findPane(tree, targetPaneId);
    return again ? addTabToPane(tree, again.path, tabId) : tree;
  }
  let tree = root;
  const source = findPaneOfTab(tree, tabId);
  if (source) tree = removeTabFromPane(tree, source.node.id, tabId);
  const pane: DockPane = { id: newDockId(), type: "pane", tabIds: [tabId], activeTabId: tabId };
  const again = findPane(tree, targetPaneId);
  if (again) return replaceAtPath(tree, again.path, splitOf(pane, again.node, zone));
  return wrapRoot(tree, pane, zone);
}

/** The tree reconciled with the tab list: stale ids leave, new ones join the first pane unshown. */
export function syncDockTree(root: DockNode, tabIds: readonly string[]): DockNode {
  const inTree = collectTabIds(root);
  const wanted = new Set(tabIds);
  const present = new Set(inTree);
  let tree = root;
  for (const id of inTree) {
    if (wanted.has(id)) continue;
    const hit = findPaneOfTab(tree, id);
    if (hit) tree = removeTabFromPane(tree, hit.node.id, id);
  }
  const added = tabIds.filter((id, i) => !present.has(id) && tabIds.indexOf(id) === i);
  if (added.length === 0) return tree;
  const first = firstPane(tree);
  if (!first) return tree;
  const pane = first.node;
  const next: DockPane = { ...pane, tabIds: [...pane.tabIds, ...added.filter((id) => !pane.tabIds.includes(id))] };
  if (pane.activeTabId === undefined) next.activeTabId = added[0];
  return replaceAtPath(tree, first.path, next);
}

const EDGE = 0.28;

/** The zone under a point given as fractions of the pane's width and height; corners belong to top and bottom. */
export function dropZoneAt(x: number, y: number): DropZone {
  if (x >= EDGE && x <= 1 - EDGE && y >= EDGE && y <= 1 - EDGE) return "center";
  if (y < EDGE) return "top";
  if (y > 1 - EDGE) return "bottom";
  if (x < EDGE) return "left";
  if (x > 1 - EDGE) return "right";
  return "center";
}

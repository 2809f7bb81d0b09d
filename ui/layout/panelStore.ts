// Which tab each side panel of the working area is open for: the chart settings, the
// indicators, the alerts, the drawing tools and the TPO settings panel, at most one
// tab each, and the pane whose theme bar is open. The root makes one store and hands
// it down with the working area; a pane opens and closes its panels here and reads
// the targets with usePanelTarget, so that a change renders only the panes that read
// the changed panel. The store also carries the price a chart hands to the alerts
// panel and the iceberg marks each tab's order-book panel reports for its chart.

import { useCallback, useSyncExternalStore } from "react";

export const PANEL_KINDS = ["settings", "indicators", "alerts", "drawing", "tpo", "themeBar"] as const;
export type PanelKind = (typeof PANEL_KINDS)[number];
export type PanelTargets = Readonly<Record<PanelKind, string | null>>;

/** A price and condition that a chart hands to the alerts panel. */
export interface AlertPrefill {
  price: number;
  condition: string;
}

export interface MarkLike {
  side: string;
  price: number;
}

export interface PanelStore {
  /** The current targets; a new object after every change, the same one otherwise. */
  targets(): PanelTargets;
  /** Opens the panel of `kind` for `tabId` (moving it from another tab); the alerts panel takes its prefill. */
  open(kind: PanelKind, tabId: string, prefill?: AlertPrefill | null): void;
  close(kind: PanelKind): void;
  /** The alerts panel's prefill, null when it opened without one. */
  alertPrefill(): AlertPrefill | null;
  /** The iceberg marks a tab's order-book panel reported last; the same list until they change. */
  icebergs(tabId: string): readonly MarkLike[];
  setIcebergs(tabId: string, marks: readonly MarkLike[]): void;
  /** Calls `listener` after every change; answers the function that stops it. */
  subscribe(listener: () => void): () => void;
}

const CLOSED: PanelTargets = { settings: null, indicators: null, alerts: null, drawing: null, tpo: null, themeBar: null };
const NO_MARKS: readonly MarkLike[] = [];

const sameMarks = (a: readonly MarkLike[], b: readonly MarkLike[]) => a.length === b.length && a.every((m, i) => m.side === b[i].side && m.price === b[i].price);

export function createPanelStore(): PanelStore {
  let targets = CLOSED;
  let prefill: AlertPrefill | null = null;
  const marks = new Map<string, readonly MarkLike[]>();
  const listeners = new Set<() => void>();
  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const set = (kind: PanelKind, tabId: string | null, nextPrefill: AlertPrefill | null = null) => {
    const prefillChanged = kind === "alerts" && (prefill?.price !== nextPrefill?.price || prefill?.condition !== nextPrefill?.condition);
    if (targets[kind] === tabId && !prefillChanged) return;
    if (kind === "alerts") prefill = nextPrefill;
    if (targets[kind] !== tabId) targets = { ...targets, [kind]: tabId };
    notify();
  };
  return {
    targets: () => targets,
    open: (kind, tabId, p) => set(kind, tabId, p && Number.isFinite(p.price) ? { price: p.price, condition: p.condition || "above" } : null),
    close: (kind) => set(kind, null),
    alertPrefill: () => prefill,
    icebergs: (tabId) => marks.get(tabId) ?? NO_MARKS,
    setIcebergs(tabId, next) {
      const cur = marks.get(tabId) ?? NO_MARKS;
      if (sameMarks(cur, next)) return;
      if (next.length === 0) marks.delete(tabId);
      else marks.set(tabId, next.slice());
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The tab that the panel of `kind` is open for, or null; re-renders only when that changes. */
export function usePanelTarget(store: PanelStore, kind: PanelKind): string | null {
  const read = useCallback(() => store.targets()[kind], [store, kind]);
  return useSyncExternalStore(store.subscribe, read, read);
}

export function useAlertPrefill(store: PanelStore): AlertPrefill | null {
  return useSyncExternalStore(store.subscribe, store.alertPrefill, store.alertPrefill);
}

export function useIcebergMarks(store: PanelStore, tabId: string): readonly MarkLike[] {
  const read = useCallback(() => store.icebergs(tabId), [store, tabId]);
  return useSyncExternalStore(store.subscribe, read, read);
}

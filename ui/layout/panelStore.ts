// Which tab each side panel of the working area is open for: the chart settings, the
// indicators, the alerts and the drawing tools panel, at most one tab each. The root
// makes one store and hands it down with the working area; a pane opens and closes
// its panels here and reads the targets with usePanelTarget, so that a change
// renders only the panes that read the changed panel.

import { useCallback, useSyncExternalStore } from "react";

export const PANEL_KINDS = ["settings", "indicators", "alerts", "drawing"] as const;
export type PanelKind = (typeof PANEL_KINDS)[number];
export type PanelTargets = Readonly<Record<PanelKind, string | null>>;

export interface PanelStore {
  /** The current targets; a new object after every change, the same one otherwise. */
  targets(): PanelTargets;
  /** Opens the panel of `kind` for `tabId` (moving it from another tab). */
  open(kind: PanelKind, tabId: string): void;
  close(kind: PanelKind): void;
  /** Calls `listener` after every change; answers the function that stops it. */
  subscribe(listener: () => void): () => void;
}

const CLOSED: PanelTargets = { settings: null, indicators: null, alerts: null, drawing: null };

export function createPanelStore(): PanelStore {
  let targets = CLOSED;
  const listeners = new Set<() => void>();
  const set = (kind: PanelKind, tabId: string | null) => {
    if (targets[kind] === tabId) return;
    targets = { ...targets, [kind]: tabId };
    for (const l of [...listeners]) l();
  };
  return {
    targets: () => targets,
    open: (kind, tabId) => set(kind, tabId),
    close: (kind) => set(kind, null),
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

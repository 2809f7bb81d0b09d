// Preloading every chart symbol's history on the streaming server after the start:
// once per run for the root's list, then one symbol at a time on demand. The
// backend reports each pair's progress through `preload-progress`.

import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { hasBackend, invoke, listen } from "../../platform/bridge/bridge";
import { preloadKey, type PreloadItem } from "./startupModel";

export type PreloadStatus = "pending" | "loading" | "done" | "error";
export type PreloadState = Record<string, PreloadStatus>;
type Mark = (key: string, status: PreloadStatus) => void;
type Send = (item: PreloadItem) => Promise<unknown>;

export const isPreloadingOf = (state: PreloadState) => Object.values(state).some((s) => s === "pending" || s === "loading");

export const sendPreload: Send = (item) =>
  invoke("preload_symbol", { serverUrl: item.serverUrl, exchange: item.exchange, symbol: item.symbol, tf: item.tf || "15m", days: item.days ?? 3 });

/** Preloads one item; a failure is logged and marks the pair "error". */
export async function preloadOne(item: PreloadItem, send: Send, mark: Mark): Promise<void> {
  try {
    await send(item);
  } catch (e) {
    console.warn("Preload failed for " + item.symbol + ":", e);
    mark(preloadKey(item), "error");
  }
}

/** Marks every pair pending, then preloads the items one after another. */
export async function preloadAll(items: PreloadItem[], send: Send, mark: Mark): Promise<void> {
  for (const item of items) mark(preloadKey(item), "pending");
  for (const item of items) await preloadOne(item, send, mark);
}

/** A `preload-progress` payload as a pair key and status, or null when it is not one. */
export function progressOf(payload: unknown): [string, PreloadStatus] | null {
  if (!payload || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  const ok = ["pending", "loading", "done", "error"].includes(p.status as string);
  if (typeof p.exchange !== "string" || typeof p.symbol !== "string" || !ok) return null;
  return [preloadKey({ exchange: p.exchange, symbol: p.symbol }), p.status as PreloadStatus];
}

export interface PreloadValue {
  preloadState: PreloadState;
  isPreloading: boolean;
  preloadSymbol: (item: PreloadItem) => void;
}

export function usePreload(items: PreloadItem[], send: Send = sendPreload): PreloadValue {
  const [preloadState, setState] = useState<PreloadState>({});
  const mark = useCallback<Mark>((key, status) => setState((s) => ({ ...s, [key]: status })), []);
  const ran = useRef(false);

  useEffect(() => {
    if (!hasBackend()) return;
    let unlisten: (() => void) | null = null;
    let live = true;
    void listen("preload-progress", (e) => {
      const hit = progressOf(e.payload);
      if (hit) mark(hit[0], hit[1]);
    }).then(
      (u) => (live ? (unlisten = u) : u()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [mark]);

  useEffect(() => {
    if (ran.current || items.length === 0) return;
    ran.current = true;
    void preloadAll(items, send, mark);
  }, [items, send, mark]);

  const preloadSymbol = useCallback(
    (item: PreloadItem) => {
      mark(preloadKey(item), "loading");
      void preloadOne(item, send, mark);
    },
    [send, mark],
  );

  return { preloadState, isPreloading: isPreloadingOf(preloadState), preloadSymbol };
}

const PreloadContext = createContext<PreloadValue>({ preloadState: {}, isPreloading: false, preloadSymbol: () => {} });

export function PreloadProvider({ value, children }: { value: PreloadValue; children?: ReactNode }) {
  return <PreloadContext.Provider value={value}>{children}</PreloadContext.Provider>;
}

export function usePreloadContext(): PreloadValue {
  return useContext(PreloadContext);
}

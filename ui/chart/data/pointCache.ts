// The chart point cache as the shell uses it: the persistence switch, the cache
// scope per workspace, the statistics of the persistent store and the two clear
// actions. The chart data hooks fill the memory map and the pending writes.

export const POINT_CACHE_DB = "zuv-cache";
export const POINT_STORE = "points";
const POINT_KINDS = ["candles", "volumes", "heatmap", "oi", "stats"] as const;

let persistent = true;
let scope = "default";
let db: Promise<IDBDatabase> | null = null;
/** In-memory entries keyed "scope|kind|rest"; the chart data hooks fill it. */
export const memoryPointCache = new Map<string, unknown>();
/** Records waiting to be written to the persistent store. */
export const pendingPointWrites = new Map<string, unknown>();

export function setPointCacheScope(id?: string | null): void {
  const trimmed = typeof id === "string" ? id.trim() : "";
  scope = trimmed || "default";
}

export function pointCacheScope(): string {
  return scope;
}

export function setPointCachePersistence(on: boolean): void {
  persistent = on;
  if (!on && db) {
    const open = db;
    db = null;
    void open.then((d) => d.close(), () => {});
  }
}

function openPointDb(): Promise<IDBDatabase> {
  if (!db) {
    db = new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open(POINT_CACHE_DB, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(POINT_STORE)) req.result.createObjectStore(POINT_STORE);
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    db.catch(() => (db = null));
  }
  return db;
}

function requestDone<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

export interface PointCacheStats {
  entries: number;
  estimatedMB: number;
}

/** {0, 0} while the persistent cache is off or on any failure. */
export async function pointCacheStats(): Promise<PointCacheStats> {
  if (!persistent) return { entries: 0, estimatedMB: 0 };
  try {
    const d = await openPointDb();
    const entries = await requestDone(d.transaction(POINT_STORE, "readonly").objectStore(POINT_STORE).count());
    let estimatedMB = 0;
    try {
      const usage = (await navigator.storage?.estimate?.())?.usage;
      if (typeof usage === "number" && usage > 0) estimatedMB = Math.round((usage / 1_048_576) * 10) / 10;
    } catch {
      estimatedMB = 0;
    }
    return { entries, estimatedMB };
  } catch {
    return { entries: 0, estimatedMB: 0 };
  }
}

/** Drops the in-memory entries of the current scope for every kind. Never fails. */
export function clearPointCacheScope(): void {
  const prefixes = POINT_KINDS.map((k) => `${scope}|${k}|`);
  for (const key of [...memoryPointCache.keys()]) {
    if (prefixes.some((p) => key.startsWith(p))) memoryPointCache.delete(key);
  }
}

/** Drops the pending writes and empties the persistent store; failures are ignored. */
export async function clearPersistentPointCache(): Promise<void> {
  pendingPointWrites.clear();
  try {
    const d = await openPointDb();
    await requestDone(d.transaction(POINT_STORE, "readwrite").objectStore(POINT_STORE).clear());
  } catch {
    // nothing to clear
  }
}

// The point cache's second level: rows kept in the web view's IndexedDB database
// `zuv-cache` across restarts while the persistence switch is on, written in
// batches by a flusher, read back over a key range bounded to the span.
//
// Schema, version 2: store `points` with key path [type, symbol, interval, x] and
// the non-unique index `scope` on [type, symbol, interval]. Profiles made by
// earlier builds hold version 1 with a `points` store without a key path, whose
// records nothing reads; the upgrade replaces that store.

export const POINT_CACHE_DB = "zuv-cache";
export const POINT_CACHE_DB_VERSION = 2;
export const POINT_STORE = "points";
export const SCOPE_INDEX = "scope";
const KEY_PATH = ["type", "symbol", "interval", "x"];

export const ARCHIVE_DB = "archive-clusters";
export const ARCHIVE_STORE = "days";

export const FLUSH_INTERVAL_MS = 30_000;

export type Row = Record<string, unknown>;

/** One row as the database holds it. */
export interface PersistedPoint {
  type: string;
  symbol: string;
  interval: string;
  x: number;
  data: Row;
  at: number;
}

export interface CoveredRange {
  minX: number;
  maxX: number;
}

export interface PersistentRead {
  points: Row[];
  coveredRange: CoveredRange | null;
}

export interface PersistentCacheStats {
  entries: number;
  estimatedMB: number;
}

// ---------------------------------------------------------------------------
// Switch and scope

let persistent = false;
let scope = "default";

/** The cache scope (the workspace in use): trimmed, "default" when absent or empty. */
export function setCacheScope(id?: string | null): void {
  const trimmed = typeof id === "string" ? id.trim() : "";
  scope = trimmed || "default";
}

export function cacheScope(): string {
  return scope;
}

export function isPersistentCacheEnabled(): boolean {
  return persistent;
}

/** Follows the configuration's `persistentCache`; switching off forgets the open database and a failed open. */
export function setPersistentCache(enabled: boolean): void {
  persistent = !!enabled;
  if (!persistent) forgetDb();
}

/** The symbol field of keys and records: the symbol, with "@" and the exchange when one is given. */
export function symbolKey(symbol: string, exchange?: string | null): string {
  return exchange ? `${symbol}@${exchange}` : symbol;
}

// ---------------------------------------------------------------------------
// Opening

let db: Promise<IDBDatabase> | null = null;
let opened: IDBDatabase | null = null;

function forgetDb(): void {
  const d = opened;
  db = null;
  opened = null;
  d?.close();
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error("transaction aborted"));
  });
}

function sameKeyPath(path: string | string[] | null): boolean {
  return Array.isArray(path) && path.length === KEY_PATH.length && path.every((p, i) => p === KEY_PATH[i]);
}

function upgrade(req: IDBOpenDBRequest): void {
  const d = req.result;
  const tx = req.transaction as IDBTransaction;
  if (d.objectStoreNames.contains(POINT_STORE) && !sameKeyPath(tx.objectStore(POINT_STORE).keyPath)) {
    d.deleteObjectStore(POINT_STORE);
  }
  const store = d.objectStoreNames.contains(POINT_STORE)
    ? tx.objectStore(POINT_STORE)
    : d.createObjectStore(POINT_STORE, { keyPath: KEY_PATH });
  if (!store.indexNames.contains(SCOPE_INDEX)) store.createIndex(SCOPE_INDEX, ["type", "symbol", "interval"], { unique: false });
}

/**
 * The open database, opened on first use and kept. A failed open is kept too, so
 * every later use fails until the switch goes off and on again.
 */
export function openPointDb(): Promise<IDBDatabase> {
  if (!db) {
    db = new Promise<IDBDatabase>((resolve, reject) => {
      const req = indexedDB.open(POINT_CACHE_DB, POINT_CACHE_DB_VERSION);
      req.onupgradeneeded = () => upgrade(req);
      req.onsuccess = () => {
        const d = req.result;
        // another page asking for a newer version: let it, and open anew next time
        d.onversionchange = () => {
          if (opened === d) forgetDb();
          else d.close();
        };
        resolve(d);
      };
      req.onerror = () => reject(req.error);
    });
    const mine = db;
    mine.then(
      (d) => {
        if (db === mine) opened = d;
        else d.close();
      },
      () => {},
    );
  }
  return db;
}

// ---------------------------------------------------------------------------
// Reading

const NO_POINTS = (): PersistentRead => ({ points: [], coveredRange: null });

/**
 * The rows of one series whose time key lies in [startMs/1000, endMs/1000], read
 * over a primary-key range bounded to that span. `type` is connector ":" kind; the
 * scope goes in front. Switched off or on any failure: no points.
 */
export async function readPersistentPoints(
  type: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  exchange?: string | null,
): Promise<PersistentRead> {
  if (!persistent) return NO_POINTS();
  try {
    const t = `${scope}:${type}`;
    const s = symbolKey(symbol, exchange);
    const lo = startMs / 1000;
    const hi = endMs / 1000;
    if (!(lo <= hi)) return NO_POINTS();
    const d = await openPointDb();
    const range = IDBKeyRange.bound([t, s, interval, lo], [t, s, interval, hi]);
    const records = (await request(d.transaction(POINT_STORE, "readonly").objectStore(POINT_STORE).getAll(range))) as PersistedPoint[];
    if (records.length === 0) return NO_POINTS();
    return {
      points: records.map((r) => r.data),
      coveredRange: { minX: records[0].x, maxX: records[records.length - 1].x },
    };
  } catch {
    return NO_POINTS();
  }
}

// ---------------------------------------------------------------------------
// Writing

const pending = new Map<string, PersistedPoint>();
let flushing = false;
let flusherStarted = false;
let flushTimer: ReturnType<typeof setInterval> | null = null;
let unloadTarget: EventTarget | null = null;
const onUnload = () => void flushPersistentPoints();

/** Rows waiting for the next flush. */
export function pendingPointCount(): number {
  return pending.size;
}

/**
 * Buffers rows for the database; each must carry `x`, its time key in seconds. A
 * later row under the same key replaces an earlier one. Does nothing while the
 * switch is off.
 */
export function queuePersistentPoints(type: string, symbol: string, interval: string, rows: readonly Row[], exchange?: string | null): void {
  if (!persistent || rows.length === 0) return;
  const t = `${scope}:${type}`;
  const s = symbolKey(symbol, exchange);
  const at = Date.now();
  for (const row of rows) {
    const x = row.x;
    if (typeof x !== "number" || !Number.isFinite(x)) continue;
    pending.set(`${t}\0${s}\0${interval}\0${x}`, { type: t, symbol: s, interval, x, data: row, at });
  }
  startFlusher();
}

function startFlusher(): void {
  if (flusherStarted) return;
  flusherStarted = true;
  flushTimer = setInterval(onUnload, FLUSH_INTERVAL_MS);
  const w = (globalThis as { window?: EventTarget }).window;
  if (w && typeof w.addEventListener === "function") {
    w.addEventListener("beforeunload", onUnload);
    unloadTarget = w;
  }
}

/**
 * Writes everything buffered in one read-write transaction, whatever the switch
 * says now. Does nothing while another flush runs or the buffer is empty; a
 * failure drops the rows of that flush.
 */
export async function flushPersistentPoints(): Promise<void> {
  if (flushing || pending.size === 0) return;
  flushing = true;
  const batch = [...pending.values()];
  pending.clear();
  try {
    const d = await openPointDb();
    const tx = d.transaction(POINT_STORE, "readwrite");
    const done = transactionDone(tx);
    const store = tx.objectStore(POINT_STORE);
    for (const p of batch) store.put(p);
    await done;
  } catch {
    // dropped with the rows of this flush
  } finally {
    flushing = false;
  }
}

// ---------------------------------------------------------------------------
// Statistics and clearing

/** Records in `points` and the origin's storage use; zeros while switched off or on any failure. */
export async function getPersistentCacheStats(): Promise<PersistentCacheStats> {
  if (!persistent) return { entries: 0, estimatedMB: 0 };
  try {
    const d = await openPointDb();
    const entries = await request(d.transaction(POINT_STORE, "readonly").objectStore(POINT_STORE).count());
    let estimatedMB = 0;
    try {
      const usage = (await globalThis.navigator?.storage?.estimate?.())?.usage;
      if (typeof usage === "number" && usage > 0) estimatedMB = Math.round((usage / 1_048_576) * 10) / 10;
    } catch {
      estimatedMB = 0;
    }
    return { entries, estimatedMB };
  } catch {
    return { entries: 0, estimatedMB: 0 };
  }
}

/** Empties the buffer and every scope's records; failures are ignored. */
export async function clearPersistentPoints(): Promise<void> {
  pending.clear();
  try {
    const d = await openPointDb();
    const tx = d.transaction(POINT_STORE, "readwrite");
    const done = transactionDone(tx);
    tx.objectStore(POINT_STORE).clear();
    await done;
  } catch {
    // nothing to clear
  }
}

/** Empties `days` of `archive-clusters`, creating both when missing; failures are ignored. */
export function clearArchiveDays(): Promise<void> {
  return new Promise((resolve) => {
    try {
      const req = indexedDB.open(ARCHIVE_DB, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(ARCHIVE_STORE)) req.result.createObjectStore(ARCHIVE_STORE, { keyPath: "key" });
      };
      req.onerror = () => resolve();
      req.onsuccess = () => {
        const d = req.result;
        const finish = () => {
          d.close();
          resolve();
        };
        try {
          const tx = d.transaction(ARCHIVE_STORE, "readwrite");
          tx.objectStore(ARCHIVE_STORE).clear();
          tx.oncomplete = tx.onerror = tx.onabort = finish;
        } catch {
          finish();
        }
      };
    } catch {
      resolve();
    }
  });
}

/** Back to the state of a fresh page: switch off, default scope, no buffer, no flusher. For tests. */
export function resetPointStore(): void {
  pending.clear();
  flushing = false;
  if (flushTimer !== null) clearInterval(flushTimer);
  flushTimer = null;
  unloadTarget?.removeEventListener("beforeunload", onUnload);
  unloadTarget = null;
  flusherStarted = false;
  persistent = false;
  scope = "default";
  forgetDb();
}

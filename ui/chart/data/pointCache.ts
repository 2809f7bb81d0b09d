// The point cache between the chart's data hooks and the connector commands.
//
// A load asks for the rows of one series (kind, connector, symbol with optional
// exchange, interval) over [startMs, endMs]. A fresh memory entry under exactly
// that span answers at once; otherwise the richest fresh entry that overlaps the
// span (or, with persistence on, the database's rows for the span) is the base,
// and only the missing head and tail are fetched, merged and stored. Identical
// loads in flight share one fetch; every kind but candles goes through the
// connector's spaced request queue; volumes of the streaming connector over a
// long span are fetched in sequential chunks. Entries belong to the cache scope,
// the workspace in use. One instance per page, on the page's single thread.

import { invoke } from "../../platform/bridge/bridge";
import type { SpanFetcher } from "./spanLoader";
import { enqueueConnectorRequest } from "../../connectors/requestQueue";
import { clearTickCache } from "../../connectors/tickSizes";
import {
  cacheScope,
  clearArchiveDays,
  clearPersistentPoints,
  isPersistentCacheEnabled,
  queuePersistentPoints,
  readPersistentPoints,
  resetPointStore,
  symbolKey,
  type Row,
} from "./pointStore";
import { toSeconds, volumeChunkMs } from "./seriesTime";

export {
  getPersistentCacheStats,
  isPersistentCacheEnabled,
  queuePersistentPoints,
  readPersistentPoints,
  setCacheScope,
  setPersistentCache,
  type PersistentCacheStats,
  type PersistentRead,
  type Row,
} from "./pointStore";
export { enqueueConnectorRequest };

export type SeriesKind = "candles" | "volumes" | "heatmap" | "oi" | "stats";

export const CACHE_CLEARED_EVENT = "ordvane-cache-cleared";
export const CLUSTER_INIT_PREFIX = "binance-cluster-init:";

const COMMAND: Record<SeriesKind, string> = {
  candles: "fetch_candles",
  volumes: "fetch_volumes",
  heatmap: "fetch_heatmap",
  oi: "fetch_oi",
  stats: "fetch_stats",
};

const TIME_FIELD: Record<SeriesKind, string> = {
  candles: "open_time",
  volumes: "t",
  heatmap: "t",
  oi: "t",
  stats: "t",
};

/** A row's time key in seconds. */
export function rowTime(kind: SeriesKind, row: Row): number {
  return toSeconds(Number(row[TIME_FIELD[kind]]));
}

/** How long a stored answer stays fresh, by connector. */
export function cacheTtlMs(connector: string): number {
  return connector === "streaming" ? 300_000 : 60_000;
}

export interface MemoryEntry {
  data: Row[];
  at: number;
}

export interface SeriesRequest {
  kind: SeriesKind;
  connector: string;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  exchange?: string | null;
}

const KINDS: readonly SeriesKind[] = ["candles", "volumes", "heatmap", "oi", "stats"];
const memory = Object.fromEntries(KINDS.map((k) => [k, new Map<string, MemoryEntry>()])) as Record<SeriesKind, Map<string, MemoryEntry>>;
const inFlight = Object.fromEntries(KINDS.map((k) => [k, new Map<string, Promise<Row[]>>()])) as Record<SeriesKind, Map<string, Promise<Row[]>>>;

function seriesPrefix(r: Omit<SeriesRequest, "startMs" | "endMs">): string {
  return `${cacheScope()}|${r.connector}:${r.kind}|${symbolKey(r.symbol, r.exchange)}|${r.interval}|`;
}

/** scope|connector:kind|symbol[@exchange]|interval|floor(startMs)|floor(endMs) */
export function memoryKey(r: SeriesRequest): string {
  return `${seriesPrefix(r)}${Math.floor(r.startMs)}|${Math.floor(r.endMs)}`;
}

const isFresh = (e: MemoryEntry, connector: string) => Date.now() - e.at < cacheTtlMs(connector);

interface Overlap {
  key: string;
  entry: MemoryEntry;
  start: number;
  end: number;
}

/**
 * The fresh, non-empty entry of the same series whose span overlaps the request's
 * (touching counts) with the most rows; the first met among equals. Expired
 * entries of the series met on the way are dropped.
 */
export function findOverlappingEntry(r: SeriesRequest): Overlap | null {
  const prefix = seriesPrefix(r);
  const map = memory[r.kind];
  let best: Overlap | null = null;
  const expired: string[] = [];
  for (const [key, entry] of map) {
    if (!key.startsWith(prefix)) continue;
    if (!isFresh(entry, r.connector)) {
      expired.push(key);
      continue;
    }
    if (entry.data.length === 0) continue;
    const rest = key.slice(prefix.length).split("|");
    if (rest.length !== 2) continue;
    const start = Number(rest[0]);
    const end = Number(rest[1]);
    if (!(end >= r.startMs && start <= r.endMs)) continue;
    if (!best || entry.data.length > best.entry.data.length) best = { key, entry, start, end };
  }
  for (const key of expired) map.delete(key);
  return best;
}

function store(kind: SeriesKind, key: string, data: Row[]): void {
  memory[kind].set(key, { data, at: Date.now() });
}

function withTimeKeys(kind: SeriesKind, rows: readonly Row[]): Row[] {
  return rows.map((row) => ({ ...row, x: rowTime(kind, row) }));
}

// ---------------------------------------------------------------------------
// Fetching

const asRows = (answer: unknown): Row[] => (Array.isArray(answer) ? (answer as Row[]) : []);

function invokeSeries(r: SeriesRequest, startMs: number, endMs: number): Promise<Row[]> {
  const args = {
    connector: r.connector,
    symbol: r.symbol,
    interval: r.interval,
    startMs: Math.floor(startMs),
    endMs: Math.floor(endMs),
    cacheBust: null,
    exchange: r.exchange ? r.exchange : null,
  };
  const call = () => invoke<unknown>(COMMAND[r.kind], args).then(asRows);
  return r.kind === "candles" ? call() : enqueueConnectorRequest(r.connector, call);
}

/**
 * One fetch of [startMs, endMs]. Streaming volumes longer than one chunk go as
 * sequential chunks, each through the queue; a time seen in an earlier chunk is
 * skipped, and a failing chunk fails the whole fetch.
 */
export async function fetchSeries(r: SeriesRequest, startMs: number, endMs: number): Promise<Row[]> {
  if (r.kind !== "volumes" || r.connector !== "streaming") return invokeSeries(r, startMs, endMs);
  const chunk = volumeChunkMs(r.interval);
  if (!(endMs - startMs > chunk)) return invokeSeries(r, startMs, endMs);
  const out: Row[] = [];
  const seen = new Set<number>();
  for (let a = startMs; a < endMs; ) {
    const b = Math.min(a + chunk, endMs);
    for (const row of await invokeSeries(r, a, b)) {
      const t = rowTime("volumes", row);
      if (seen.has(t)) continue;
      seen.add(t);
      out.push(row);
    }
    a = b;
  }
  return out;
}

async function fetchAndStore(r: SeriesRequest, key: string): Promise<Row[]> {
  const rows = await fetchSeries(r, r.startMs, r.endMs);
  store(r.kind, key, rows);
  if (isPersistentCacheEnabled() && rows.length > 0) {
    queuePersistentPoints(`${r.connector}:${r.kind}`, r.symbol, r.interval, withTimeKeys(r.kind, rows), r.exchange);
  }
  return rows;
}

async function gapFill(r: SeriesRequest, key: string): Promise<Row[]> {
  let base: Row[] | null = null;
  let baseStart = 0;
  let baseEnd = 0;
  let oldKey: string | null = null;
  const over = findOverlappingEntry(r);
  if (over) {
    base = over.entry.data;
    baseStart = over.start;
    baseEnd = over.end;
    oldKey = over.key;
  } else if (isPersistentCacheEnabled()) {
    const read = await readPersistentPoints(`${r.connector}:${r.kind}`, r.symbol, r.interval, r.startMs, r.endMs, r.exchange);
    if (read.points.length > 0 && read.coveredRange) {
      base = read.points;
      baseStart = read.coveredRange.minX * 1000;
      baseEnd = read.coveredRange.maxX * 1000;
    }
  }
  if (r.kind === "oi") {
    if (!base) console.debug("[OI-cache] no base data → full fetch", { startMs: r.startMs, endMs: r.endMs });
    else console.debug("[OI-cache] base found", { baseLen: base.length, baseMinMs: baseStart, baseMaxMs: baseEnd, requestStartMs: r.startMs, requestEndMs: r.endMs });
  }
  if (!base) return fetchAndStore(r, key);

  const needHead = r.startMs < baseStart - 1000;
  const needTail = r.endMs > baseEnd + 1000;
  const replaceOld = () => {
    if (oldKey !== null && oldKey !== key) memory[r.kind].delete(oldKey);
  };
  if (!needHead && !needTail) {
    const lo = r.startMs / 1000 - 1;
    const hi = r.endMs / 1000 + 1;
    const rows = base.filter((row) => {
      const t = rowTime(r.kind, row);
      return t >= lo && t <= hi;
    });
    store(r.kind, key, rows);
    replaceOld();
    return rows;
  }

  const fetched: Row[] = [];
  if (needHead) fetched.push(...(await fetchSeries(r, r.startMs, baseStart)));
  if (needTail) fetched.push(...(await fetchSeries(r, baseEnd, r.endMs)));
  const byTime = new Map<number, Row>();
  for (const row of base) byTime.set(rowTime(r.kind, row), row);
  for (const row of fetched) byTime.set(rowTime(r.kind, row), row);
  const merged = [...byTime.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
  store(r.kind, key, merged);
  replaceOld();
  if (isPersistentCacheEnabled() && fetched.length > 0) {
    queuePersistentPoints(`${r.connector}:${r.kind}`, r.symbol, r.interval, withTimeKeys(r.kind, fetched), r.exchange);
  }
  return merged;
}

/**
 * The rows of one series over a span. Any non-zero cacheBust fetches the whole
 * span afresh (it is never sent on). A fresh hit answers the stored array itself:
 * callers treat it as read-only.
 */
export function loadSeries(r: SeriesRequest, cacheBust?: number | null): Promise<Row[]> {
  const key = memoryKey(r);
  if (!cacheBust) {
    const hit = memory[r.kind].get(key);
    if (hit && isFresh(hit, r.connector)) return Promise.resolve(hit.data);
  }
  const running = inFlight[r.kind].get(key);
  if (running) return running;
  const load = (cacheBust ? fetchAndStore(r, key) : gapFill(r, key)).finally(() => {
    if (inFlight[r.kind].get(key) === load) inFlight[r.kind].delete(key);
  });
  inFlight[r.kind].set(key, load);
  return load;
}


const loaderOf =
  (kind: SeriesKind): SpanFetcher =>
  (connector, symbol, interval, startMs, endMs, cacheBust, exchange) =>
    loadSeries({ kind, connector, symbol, interval, startMs, endMs, exchange }, cacheBust);

export const fetchCandlesCached = loaderOf("candles");
export const fetchVolumesCached = loaderOf("volumes");
export const fetchHeatmapCached = loaderOf("heatmap");
export const fetchOiCached = loaderOf("oi");
export const fetchStatsCached = loaderOf("stats");

// ---------------------------------------------------------------------------
// Direct access for the cluster volume loader

/** From memory only: the fresh entry under the exact span (empty or not), else the best overlapping one, else null. */
export function peekCachedVolumes(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  exchange?: string | null,
): Row[] | null {
  const r: SeriesRequest = { kind: "volumes", connector, symbol, interval, startMs, endMs, exchange };
  const hit = memory.volumes.get(memoryKey(r));
  if (hit && isFresh(hit, connector)) return hit.data;
  return findOverlappingEntry(r)?.entry.data ?? null;
}

/** Stores rows as the volumes entry of exactly [startMs, endMs], stored now. */
export function storeCachedVolumes(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  rows: Row[],
  exchange?: string | null,
): void {
  store("volumes", memoryKey({ kind: "volumes", connector, symbol, interval, startMs, endMs, exchange }), rows);
}

// ---------------------------------------------------------------------------
// Clearing

interface EnumerableStore {
  readonly length: number;
  key(i: number): string | null;
  removeItem(key: string): void;
}

function removeClusterInitKeys(): void {
  const ls = (globalThis as { localStorage?: EnumerableStore }).localStorage;
  if (!ls) return;
  const doomed: string[] = [];
  for (let i = 0; i < ls.length; i++) {
    const k = ls.key(i);
    if (k && k.startsWith(CLUSTER_INIT_PREFIX)) doomed.push(k);
  }
  for (const k of doomed) ls.removeItem(k);
}

/**
 * Empties the caches, in this order: the current scope's memory entries (other
 * scopes and loads in flight stay), the tick sizes, the write buffer and every
 * scope's database records, the archive days, the cluster-init keys of local
 * storage; then raises `ordvane-cache-cleared` on the window. A storage that
 * cannot be enumerated rejects before the event.
 */
export async function clearAllCaches(): Promise<void> {
  const prefix = `${cacheScope()}|`;
  for (const kind of KINDS) {
    const map = memory[kind];
    for (const key of [...map.keys()]) if (key.startsWith(prefix)) map.delete(key);
  }
  clearTickCache();
  await clearPersistentPoints();
  await clearArchiveDays();
  removeClusterInitKeys();
  (globalThis as { window?: EventTarget }).window?.dispatchEvent(new Event(CACHE_CLEARED_EVENT));
}

/** Every memory entry, load in flight and database state forgotten. For tests. */
export function resetPointCache(): void {
  for (const kind of KINDS) {
    memory[kind].clear();
    inFlight[kind].clear();
  }
  resetPointStore();
}

/** The memory keys of one kind in insertion order. For tests. */
export function memoryKeys(kind: SeriesKind): string[] {
  return [...memory[kind].keys()];
}

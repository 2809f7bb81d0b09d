import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../platform/bridge/bridge.fake";
import { resetConnectorQueues } from "../../connectors/requestQueue";
import { getCachedTickSize, primeTickCache } from "../../connectors/tickSizes";
import {
  CACHE_CLEARED_EVENT,
  cacheTtlMs,
  clearAllCaches,
  fetchCandlesCached,
  fetchHeatmapCached,
  fetchOiCached,
  fetchStatsCached,
  fetchVolumesCached,
  findOverlappingEntry,
  getPersistentCacheStats,
  memoryKey,
  memoryKeys,
  peekCachedVolumes,
  queuePersistentPoints,
  readPersistentPoints,
  resetPointCache,
  rowTime,
  setCacheScope,
  setPersistentCache,
  storeCachedVolumes,
} from "./pointCache";
import { flushPersistentPoints, pendingPointCount, POINT_STORE } from "./pointStore";
import { memoryStorage } from "../../platform/memoryStorage";

const MIN = 60_000;
const DAY = 86_400_000;
const T0 = 1_699_999_980_000; // a whole minute

let fake: FakeBridge;

/** One candle per minute in [startMs, endMs], as the backend answers. */
function candleRows(startMs: number, endMs: number) {
  const out = [];
  for (let t = Math.ceil(startMs / MIN) * MIN; t <= endMs; t += MIN) out.push({ open_time: t / 1000, close: t / MIN });
  return out;
}
const volumeRows = (startMs: number, endMs: number) => candleRows(startMs, endMs).map((c) => ({ t: c.open_time, p: [1], b: [1], s: [0], pg: 0 }));

function scriptSeries() {
  fake.handle("fetch_candles", (a) => candleRows(a.startMs, a.endMs));
  for (const cmd of ["fetch_volumes", "fetch_heatmap", "fetch_oi", "fetch_stats"]) fake.handle(cmd, (a) => volumeRows(a.startMs, a.endMs));
}
const spans = (cmd: string) => fake.calls(cmd).map((c) => [(c.args as any).startMs, (c.args as any).endMs]);

async function deleteDb(name: string) {
  await new Promise<void>((resolve) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = req.onerror = req.onblocked = () => resolve();
  });
}

beforeEach(async () => {
  resetPointCache();
  resetConnectorQueues();
  await deleteDb("zuv-cache");
  await deleteDb("archive-clusters");
  fake = installFakeBridge();
  scriptSeries();
});
afterEach(() => {
  resetPointCache();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("keys and time", () => {
  it("joins scope, connector:kind, symbol@exchange, interval and the floored span", () => {
    setCacheScope("  ws1 ");
    expect(memoryKey({ kind: "candles", connector: "streaming", symbol: "BTCUSDT", interval: "15m", startMs: 10.7, endMs: 20.2, exchange: "binancef" })).toBe(
      "ws1|streaming:candles|BTCUSDT@binancef|15m|10|20",
    );
    setCacheScope("   ");
    expect(memoryKey({ kind: "oi", connector: "zuv", symbol: "ETHUSDT", interval: "1h", startMs: 1, endMs: 2, exchange: "" })).toBe("default|zuv:oi|ETHUSDT|1h|1|2");
  });

  it.each([
    ["candles", { open_time: 1_700_000_000 }, 1_700_000_000],
    ["candles", { open_time: 1_700_000_000_999 }, 1_700_000_000],
    ["volumes", { t: 999_999_999_999 }, 999_999_999_999],
    ["stats", { t: 1e12 }, 1e9],
  ] as const)("%s row %j has time key %d", (kind, row, want) => {
    expect(rowTime(kind, row)).toBe(want);
  });

  it.each([
    ["zuv", 60_000],
    ["streaming", 300_000],
    ["other", 60_000],
  ])("entries of %s stay fresh for %d ms", (connector, ttl) => expect(cacheTtlMs(connector)).toBe(ttl));
});

describe("loading", () => {
  it("answers a fresh exact hit with the stored array and refetches once it is stale", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"], now: T0 });
    const a = await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0 - 10 * MIN, T0);
    const b = await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0 - 10 * MIN, T0);
    expect(b).toBe(a);
    expect(fake.calls("fetch_candles")).toHaveLength(1);
    expect(fake.calls("fetch_candles")[0].args).toEqual({
      connector: "streaming", symbol: "BTCUSDT", interval: "1m", startMs: T0 - 10 * MIN, endMs: T0, cacheBust: null, exchange: null,
    });
    vi.setSystemTime(T0 + 300_000);
    await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0 - 10 * MIN, T0);
    expect(fake.calls("fetch_candles")).toHaveLength(2);
  });

  it("caches an empty answer, which is never a base", async () => {
    fake.answer("fetch_candles", null);
    expect(await fetchCandlesCached("zuv", "X", "1m", T0, T0 + 5 * MIN)).toEqual([]);
    expect(await fetchCandlesCached("zuv", "X", "1m", T0, T0 + 5 * MIN)).toEqual([]);
    expect(fake.calls("fetch_candles")).toHaveLength(1);
    await fetchCandlesCached("zuv", "X", "1m", T0, T0 + 6 * MIN);
    expect(spans("fetch_candles")[1]).toEqual([T0, T0 + 6 * MIN]);
  });

  it("cuts a span inside a fresh entry without a fetch and replaces the wider entry", async () => {
    await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0, T0 + 60 * MIN);
    const rows = await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0 + 10 * MIN, T0 + 20 * MIN);
    expect(fake.calls("fetch_candles")).toHaveLength(1);
    // the span plus and minus one second
    expect(rows.map((r) => r.open_time)).toEqual(candleRows(T0 + 10 * MIN, T0 + 20 * MIN).map((r) => r.open_time));
    expect(memoryKeys("candles")).toEqual([`default|streaming:candles|BTCUSDT|1m|${T0 + 10 * MIN}|${T0 + 20 * MIN}`]);
    // the wider span now needs its head and tail again
    await fetchCandlesCached("streaming", "BTCUSDT", "1m", T0, T0 + 60 * MIN);
    expect(spans("fetch_candles").slice(1)).toEqual([
      [T0, T0 + 10 * MIN],
      [T0 + 20 * MIN, T0 + 60 * MIN],
    ]);
  });

  it.each([
    ["a tail only", T0, T0 + 40 * MIN, [[T0 + 30 * MIN, T0 + 40 * MIN]]],
    ["a head then a tail", T0 - 10 * MIN, T0 + 40 * MIN, [[T0 - 10 * MIN, T0], [T0 + 30 * MIN, T0 + 40 * MIN]]],
    ["nothing within one second", T0 - 1000, T0 + 30 * MIN + 1000, []],
    ["a head just beyond one second", T0 - 1001, T0 + 30 * MIN, [[T0 - 1001, T0]]],
  ])("extending a cached span fetches %s", async (_name, start, end, want) => {
    await fetchVolumesCached("streaming", "BTCUSDT", "1m", T0, T0 + 30 * MIN);
    fake.log.length = 0;
    await fetchVolumesCached("streaming", "BTCUSDT", "1m", start, end);
    expect(spans("fetch_volumes")).toEqual(want);
  });

  it("merges base and fetched rows by time, the fetched row winning, sorted and not cut", async () => {
    fake.answer("fetch_oi", [{ t: 100, v: "base" }, { t: 200, v: "base" }, { t: 300, v: "base" }]);
    await fetchOiCached("streaming", "S", "1m", 150_000, 250_000);
    fake.handle("fetch_oi", (a) => (a.startMs < 150_000 ? [{ t: 50, v: "head" }] : [{ t: 300, v: "tail" }, { t: 400, v: "tail" }]));
    const rows = await fetchOiCached("streaming", "S", "1m", 0, 350_000);
    expect(rows).toEqual([{ t: 50, v: "head" }, { t: 100, v: "base" }, { t: 200, v: "base" }, { t: 300, v: "tail" }, { t: 400, v: "tail" }]);
  });

  it("chooses the overlapping entry with the most rows, the first among equals", async () => {
    const r = { kind: "stats" as const, connector: "streaming", symbol: "S", interval: "1m" };
    await fetchStatsCached("streaming", "S", "1m", T0, T0 + 5 * MIN);
    await fetchStatsCached("streaming", "S", "1m", T0 + 20 * MIN, T0 + 25 * MIN);
    await fetchStatsCached("streaming", "S", "1m", T0 + 40 * MIN, T0 + 50 * MIN);
    expect(findOverlappingEntry({ ...r, startMs: T0, endMs: T0 + 60 * MIN })?.start).toBe(T0 + 40 * MIN);
    expect(findOverlappingEntry({ ...r, startMs: T0 + 5 * MIN, endMs: T0 + 20 * MIN })?.start).toBe(T0); // touching counts
    expect(findOverlappingEntry({ ...r, startMs: T0 + 6 * MIN, endMs: T0 + 19 * MIN })).toBeNull();
    expect(findOverlappingEntry({ ...r, symbol: "S2", startMs: T0, endMs: T0 + 60 * MIN })).toBeNull();
    expect(findOverlappingEntry({ ...r, interval: "5m", startMs: T0, endMs: T0 + 60 * MIN })).toBeNull();
  });

  it("shares one fetch between identical loads, a forced one included", async () => {
    let release!: () => void;
    fake.handle("fetch_heatmap", (a) => new Promise((r) => (release = () => r(volumeRows(a.startMs, a.endMs)))));
    const a = fetchHeatmapCached("streaming", "S", "1m", T0, T0 + MIN);
    const b = fetchHeatmapCached("streaming", "S", "1m", T0, T0 + MIN);
    const c = fetchHeatmapCached("streaming", "S", "1m", T0, T0 + MIN, Date.now());
    await vi.waitFor(() => expect(fake.calls("fetch_heatmap")).toHaveLength(1));
    release();
    const [ra, rb, rc] = await Promise.all([a, b, c]);
    expect(rb).toBe(ra);
    expect(rc).toBe(ra);
    // after the load, a forced one fetches the whole span again
    fake.answer("fetch_heatmap", []);
    await fetchHeatmapCached("streaming", "S", "1m", T0, T0 + MIN, 1);
    expect(fake.calls("fetch_heatmap")).toHaveLength(2);
  });

  it("rejects with the command's text, stores nothing and keeps the base", async () => {
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + 10 * MIN);
    fake.fail("fetch_candles", "Unknown connector: streaming");
    await expect(fetchCandlesCached("streaming", "S", "1m", T0, T0 + 20 * MIN)).rejects.toBe("Unknown connector: streaming");
    expect(memoryKeys("candles")).toEqual([`default|streaming:candles|S|1m|${T0}|${T0 + 10 * MIN}`]);
  });

  it("keeps scopes apart", async () => {
    setCacheScope("a");
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + MIN);
    setCacheScope("b");
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + MIN);
    expect(fake.calls("fetch_candles")).toHaveLength(2);
  });
});

describe("connector queue", () => {
  it("runs non-candle requests of zuv one after another, 1500 ms apart; candles do not wait", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"], now: T0 });
    const started: [string, number][] = [];
    for (const cmd of ["fetch_volumes", "fetch_oi", "fetch_stats", "fetch_candles"]) {
      fake.handle(cmd, () => {
        started.push([cmd, Date.now() - T0]);
        return new Promise((r) => setTimeout(() => r([]), 100));
      });
    }
    const loads = [
      fetchVolumesCached("zuv", "S", "1m", T0, T0 + MIN),
      fetchOiCached("zuv", "S", "1m", T0, T0 + MIN),
      fetchStatsCached("zuv", "S", "1m", T0, T0 + MIN),
      fetchCandlesCached("zuv", "S", "1m", T0, T0 + MIN),
    ];
    await vi.advanceTimersByTimeAsync(10_000);
    await Promise.all(loads);
    expect(started).toEqual([
      ["fetch_volumes", 0],
      ["fetch_candles", 0],
      ["fetch_oi", 1600],
      ["fetch_stats", 3200],
    ]);
  });
});

describe("streaming volume chunks", () => {
  it.each([
    ["1m", 1],
    ["3m", 2],
    ["5m", 4],
    ["15m", 6],
    ["30m", 13],
    ["1h", 29],
    ["2h", 59],
    ["4h", 89],
    ["1w", 179],
    ["30s", 1],
    ["1M", 1],
    ["hourly", 6],
  ])("interval %s fetches chunks of %d days", async (interval, days) => {
    fake.answer("fetch_volumes", []);
    await fetchVolumesCached("streaming", "S", interval, T0, T0 + 2 * days * DAY);
    expect(spans("fetch_volumes")).toEqual([
      [T0, T0 + days * DAY],
      [T0 + days * DAY, T0 + 2 * days * DAY],
    ]);
  });

  it("fetches 10 days of 1m as ten sequential chunks, a border row once", async () => {
    let running = 0;
    fake.handle("fetch_volumes", async (a) => {
      expect(running++).toBe(0);
      await Promise.resolve();
      running--;
      return [{ t: a.startMs / 1000 }, { t: a.endMs / 1000 }];
    });
    const rows = await fetchVolumesCached("streaming", "S", "1m", T0, T0 + 10 * DAY);
    expect(fake.calls("fetch_volumes")).toHaveLength(10);
    expect(rows.map((r) => r.t)).toEqual(Array.from({ length: 11 }, (_, i) => (T0 + i * DAY) / 1000));
  });

  it("a span of one chunk is one request, other connectors are never chunked, and a failing chunk fails the load", async () => {
    fake.answer("fetch_volumes", []);
    await fetchVolumesCached("streaming", "S", "1m", T0, T0 + DAY);
    await fetchVolumesCached("other", "S", "1m", T0, T0 + 5 * DAY);
    expect(fake.calls("fetch_volumes")).toHaveLength(2);
    fake.handle("fetch_volumes", (a) => {
      if (a.startMs > T0) throw "chunk 2 failed";
      return [{ t: 1 }];
    });
    await expect(fetchVolumesCached("streaming", "S2", "1m", T0, T0 + 3 * DAY)).rejects.toBe("chunk 2 failed");
    expect(memoryKeys("volumes").some((k) => k.includes("|S2|"))).toBe(false);
  });
});

describe("volume shortcut", () => {
  it("peeks the exact fresh entry, else the best overlapping one whole, else null", async () => {
    storeCachedVolumes("zuv", "S", "1m", T0, T0 + 10 * MIN, [], "binancef");
    expect(peekCachedVolumes("zuv", "S", "1m", T0, T0 + 10 * MIN, "binancef")).toEqual([]);
    const rows = [{ t: 1 }, { t: 2 }];
    storeCachedVolumes("zuv", "S", "1m", T0 + 20 * MIN, T0 + 30 * MIN, rows, "binancef");
    expect(peekCachedVolumes("zuv", "S", "1m", T0 + 5 * MIN, T0 + 25 * MIN, "binancef")).toBe(rows);
    expect(peekCachedVolumes("zuv", "S", "1m", T0 + 40 * MIN, T0 + 50 * MIN, "binancef")).toBeNull();
    expect(peekCachedVolumes("zuv", "S", "1m", T0 + 5 * MIN, T0 + 25 * MIN)).toBeNull();
  });
});

describe("database level", () => {
  it("stores fetched rows with their time key and reads back only the span", async () => {
    setPersistentCache(true);
    setCacheScope("ws");
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + 10 * MIN, undefined, "binancef");
    expect(pendingPointCount()).toBe(11);
    await flushPersistentPoints();
    const read = await readPersistentPoints("streaming:candles", "S", "1m", T0 + 2 * MIN, T0 + 4 * MIN, "binancef");
    expect(read.points.map((p) => p.x)).toEqual([T0 / 1000 + 120, T0 / 1000 + 180, T0 / 1000 + 240]);
    expect(read.points[0]).toMatchObject({ open_time: T0 / 1000 + 120 });
    expect(read.coveredRange).toEqual({ minX: T0 / 1000 + 120, maxX: T0 / 1000 + 240 });
    // another scope, exchange or kind sees nothing
    expect((await readPersistentPoints("streaming:candles", "S", "1m", T0, T0 + 10 * MIN)).points).toEqual([]);
    expect((await readPersistentPoints("streaming:oi", "S", "1m", T0, T0 + 10 * MIN, "binancef")).points).toEqual([]);
    setCacheScope("other");
    expect((await readPersistentPoints("streaming:candles", "S", "1m", T0, T0 + 10 * MIN, "binancef")).coveredRange).toBeNull();
  });

  it("takes the database's rows as the base of a load and fetches only what they miss", async () => {
    setPersistentCache(true);
    queuePersistentPoints("streaming:candles", "S", "1m", candleRows(T0, T0 + 10 * MIN).map((r) => ({ ...r, x: r.open_time })));
    await flushPersistentPoints();
    const rows = await fetchCandlesCached("streaming", "S", "1m", T0, T0 + 15 * MIN);
    expect(spans("fetch_candles")).toEqual([[T0 + 10 * MIN, T0 + 15 * MIN]]);
    expect(rows).toHaveLength(16);
    // only the fetched rows are queued
    expect(pendingPointCount()).toBe(6);
  });

  it("does nothing switched off, yet writes rows buffered before the switch went off", async () => {
    setPersistentCache(true);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1 }]);
    setPersistentCache(false);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 2, x: 2 }]);
    expect(pendingPointCount()).toBe(1);
    await flushPersistentPoints();
    expect(await readPersistentPoints("zuv:oi", "S", "1m", 0, 10_000)).toEqual({ points: [], coveredRange: null });
    expect(await getPersistentCacheStats()).toEqual({ entries: 0, estimatedMB: 0 });
    setPersistentCache(true);
    expect((await readPersistentPoints("zuv:oi", "S", "1m", 0, 10_000)).points).toEqual([{ t: 1, x: 1 }]);
    expect((await getPersistentCacheStats()).entries).toBe(1);
  });

  it("flushes every 30 s, the later of two rows under one key winning", async () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"], now: T0 });
    setPersistentCache(true);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1, v: "old" }]);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1, v: "new" }, { t: 2, x: 2 }]);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(pendingPointCount()).toBe(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(pendingPointCount()).toBe(0);
    vi.useRealTimers();
    await vi.waitFor(async () => expect((await getPersistentCacheStats()).entries).toBe(2));
    expect((await readPersistentPoints("zuv:oi", "S", "1m", 0, 1000)).points).toEqual([{ t: 1, x: 1, v: "new" }]);
  });

  it("upgrades a version-1 database of the earlier build to the keyed schema", async () => {
    await new Promise<void>((resolve, reject) => {
      const req = indexedDB.open("zuv-cache", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("points").put({ any: 1 }, "k");
      req.onsuccess = () => {
        req.result.close();
        resolve();
      };
      req.onerror = () => reject(req.error);
    });
    setPersistentCache(true);
    expect((await getPersistentCacheStats()).entries).toBe(0);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 5, x: 5 }]);
    await flushPersistentPoints();
    const d = await new Promise<IDBDatabase>((resolve) => {
      const req = indexedDB.open("zuv-cache");
      req.onsuccess = () => resolve(req.result);
    });
    const store = d.transaction(POINT_STORE).objectStore(POINT_STORE);
    expect(d.version).toBe(2);
    expect(store.keyPath).toEqual(["type", "symbol", "interval", "x"]);
    expect([...store.indexNames]).toEqual(["scope"]);
    expect(store.index("scope").keyPath).toEqual(["type", "symbol", "interval"]);
    expect(store.index("scope").unique).toBe(false);
    d.close();
  });

  it("remembers a failed open until the switch goes off and on", async () => {
    const real = globalThis.indexedDB;
    vi.stubGlobal("indexedDB", { open: () => { throw new Error("no database"); } });
    setPersistentCache(true);
    await expect(getPersistentCacheStats()).resolves.toEqual({ entries: 0, estimatedMB: 0 });
    vi.stubGlobal("indexedDB", real);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1 }]);
    await flushPersistentPoints();
    expect((await getPersistentCacheStats()).entries).toBe(0); // still the failed open
    setPersistentCache(false);
    setPersistentCache(true);
    expect((await getPersistentCacheStats()).entries).toBe(0); // that flush's rows were dropped
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1 }]);
    await flushPersistentPoints();
    expect((await getPersistentCacheStats()).entries).toBe(1);
  });
});

describe("clearAllCaches", () => {
  it("clears the scope's memory, tick sizes, every scope's records, the archive and the init keys, then raises the event", async () => {
    const win = new EventTarget();
    vi.stubGlobal("window", win);
    vi.stubGlobal("localStorage", memoryStorage());
    setPersistentCache(true);
    setCacheScope("ws1");
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1 }]);
    setCacheScope("ws2");
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 1, x: 1 }]);
    await flushPersistentPoints();
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + MIN);
    setCacheScope("ws1");
    await fetchCandlesCached("streaming", "S", "1m", T0, T0 + MIN);
    await fetchOiCached("streaming", "S", "1m", T0, T0 + MIN);
    queuePersistentPoints("zuv:oi", "S", "1m", [{ t: 9, x: 9 }]);
    await new Promise<void>((resolve) => {
      const req = indexedDB.open("archive-clusters", 1);
      req.onupgradeneeded = () => req.result.createObjectStore("days", { keyPath: "key" }).put({ key: "d1" });
      req.onsuccess = () => {
        req.result.close();
        resolve();
      };
    });
    localStorage.setItem("binance-cluster-init:BTCUSDT", "1");
    localStorage.setItem("binance-cluster-init:ETHUSDT", "1");
    localStorage.setItem("ordvaneConfig", "{}");
    primeTickCache([{ ticker: "BTCUSDT", connectorId: "zuv", displayName: "BTCUSDT", baseTick: 0.5, category: "crypto-futures" }]);

    const seen: string[] = [];
    win.addEventListener(CACHE_CLEARED_EVENT, async () => {
      seen.push(`event ${(await getPersistentCacheStats()).entries} ${localStorage.length}`);
    });
    await clearAllCaches();
    await vi.waitFor(() => expect(seen).toEqual(["event 0 1"]));

    expect(memoryKeys("candles")).toEqual([`ws2|streaming:candles|S|1m|${T0}|${T0 + MIN}`]);
    expect(memoryKeys("oi")).toEqual([]);
    expect(pendingPointCount()).toBe(0);
    expect(getCachedTickSize("zuv", "BTCUSDT")).toBeUndefined();
    expect(localStorage.getItem("ordvaneConfig")).toBe("{}");
    const days = await new Promise<number>((resolve) => {
      const req = indexedDB.open("archive-clusters", 1);
      req.onsuccess = () => {
        const c = req.result.transaction("days").objectStore("days").count();
        c.onsuccess = () => {
          req.result.close();
          resolve(c.result);
        };
      };
    });
    expect(days).toBe(0);
  });

  it("stores the rows of a load that ends after the clear", async () => {
    vi.stubGlobal("window", new EventTarget());
    let release!: () => void;
    fake.handle("fetch_candles", () => new Promise((r) => (release = () => r([{ open_time: 1 }]))));
    const load = fetchCandlesCached("streaming", "S", "1m", T0, T0 + MIN);
    await vi.waitFor(() => expect(fake.calls("fetch_candles")).toHaveLength(1));
    await clearAllCaches();
    release();
    await load;
    expect(memoryKeys("candles")).toHaveLength(1);
  });
});
